#!/usr/bin/python
# -*- coding: utf-8 -*-
# SPDX-License-Identifier: GPL-3.0-or-later
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: card_discover
short_description: Finds the UPS network cards of a site's LAN
description:
  - Runs C(parvolink-cli discover) on the site's host; its broadcast does not cross routers, so
    each site's host finds its own cards.
  - Returns every card that answered, in the order of their addresses. A site where no card
    answers fails, as an empty site is a LAN down, a wrong I(lan) or a host elsewhere.
  - For those who want cards as inventory hosts (groups by model and version), a play can add
    them with C(ansible.builtin.add_host), and no password belongs in their variables.
version_added: "1.0.0"
author: Parvolink developers (@parvolink)
extends_documentation_fragment:
  - parvolink.ups.card.reads
options:
  lan:
    description: The network to search, such as C(192.168.1.0/24).
    type: str
    required: true
  large_sweep:
    description: Allow a network larger than a /16 (its sweep takes hours).
    type: bool
    default: false
  cli:
    description: The parvolink-cli program on the host that runs the task.
    type: path
    default: parvolink-cli
"""

EXAMPLES = r"""
- name: The cards of this site
  parvolink.ups.card_discover:
    lan: 192.168.1.0/24
  register: found
"""

RETURN = r"""
cards:
  description: Each card that answered, as C(parvolink-cli discover) lists it.
  returned: always
  type: list
  elements: dict
  sample: [{"ip-address": "192.168.1.20", "host-name": "ups-1", "version": "2.40",
            "model": "NMC-3", "mac-address": "00-C0-B7-01-02-03", "flash-size": "256K",
            "duplicate-mac": ""}]
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.parvolink.ups.plugins.module_utils.parvolink import Site


def main():
    module = AnsibleModule(
        argument_spec=dict(lan=dict(type="str", required=True),
                           large_sweep=dict(type="bool", default=False),
                           cli=dict(type="path", default="parvolink-cli")),
        supports_check_mode=True)
    module.params.update(cards=[], models=[], versions=[])
    words = ["discover"] + (["--large-sweep"] if module.params["large_sweep"] else [])
    cards = Site(module).run_on(words, [], takes_account=False)[1]
    module.exit_json(changed=False, cards=cards)


if __name__ == "__main__":
    main()
