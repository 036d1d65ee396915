#!/usr/bin/python
# -*- coding: utf-8 -*-
# SPDX-License-Identifier: GPL-3.0-or-later
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: card_config
short_description: Sets fields of the configuration of a site's UPS network cards
description:
  - One C(parvolink-cli config set) run over the site's cards reads each card's configuration,
    changes only the fields given, checks them as the window's configuration dialog does, and
    writes them.
  - A card that already has every value is left alone (no write is sent). Changed when any card
    changed; in check mode nothing is written and the diff shows each card's change.
  - Writes go to every card or to none, as C(parvolink-cli) writes them; with I(keep_going) the
    cards that pass their checks are written all the same.
version_added: "2.0.0"
author: Parvolink developers (@parvolink)
extends_documentation_fragment:
  - parvolink.ups.card
  - parvolink.ups.card.writes
options:
  settings:
    description:
      - Field names and values, as C(parvolink-cli config set) takes them, such as
        C(sntp-server-1), C(host-name), C(http-port), C(time-zone).
    type: dict
    required: true
  keep_going:
    description: Write the cards that pass their checks even when others do not.
    type: bool
    default: false
"""

EXAMPLES = r"""
- name: The SNTP server on every card of the site
  parvolink.ups.card_config:
    lan: 192.168.1.0/24
    password: "{{ parvolink_password }}"
    card_passwords: "{{ parvolink_card_passwords | default({}) }}"
    settings:
      sntp-server-1: 192.168.1.1
      time-source: sntp
"""

RETURN = r"""
cards:
  description: Each card's outcome, in the order of their addresses.
  returned: always
  type: list
  elements: dict
  contains:
    card:
      description: The card's address (or the MAC address named, for a card not found).
      type: str
    mac:
      description: The card's MAC address, when it answered.
      type: str
    result:
      description: parvolink-cli's result, such as C(done), C(unchanged), C(refused), C(held-back).
      type: str
    changed:
      description: Whether the card changed (or in check mode would).
      type: bool
    failed:
      description: Whether the card failed.
      type: bool
    message:
      description: What parvolink-cli said of the card.
      type: str
    changes:
      description: Each field changed, with its value before and after.
      type: list
      elements: dict
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.parvolink.ups.plugins.module_utils.parvolink import (
    SITE_ARGS, Site, exit_with_records)


def setting_text(value):
    """A value as the command line takes it: yes/no as Ansible writes booleans become the card's
    enabled/disabled."""
    if isinstance(value, bool):
        return "enabled" if value else "disabled"
    return str(value)


def main():
    arguments = dict(SITE_ARGS, settings=dict(type="dict", required=True),
                     keep_going=dict(type="bool", default=False))
    module = AnsibleModule(argument_spec=arguments, supports_check_mode=True)
    p = module.params
    if not p["settings"]:
        module.fail_json(msg="settings: give at least one field")
    site = Site(module)
    words = ["config", "set"]
    words += ["%s=%s" % (name, setting_text(value)) for name, value in sorted(p["settings"].items())]
    if module.check_mode:
        words.append("--check")
    if p["keep_going"]:
        words.append("--keep-going")
    dummy, records = site.run(words)
    exit_with_records(module, records)


if __name__ == "__main__":
    main()
