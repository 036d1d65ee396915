#!/usr/bin/python
# -*- coding: utf-8 -*-
# SPDX-License-Identifier: GPL-3.0-or-later
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: firmware
short_description: Upgrades a site's UPS network cards older than a firmware file, in batches
description:
  - One C(parvolink-cli upgrade --only-older) run serves the file over TFTP from the site's host
    to every card of the site older than the file's version, I(batch) cards at a time. The
    cards of a batch fetch together, and each batch comes back running the file's version
    before the next starts.
  - A card that does not come back, or comes back with its old version (silent after the
    transfer and answering again, or answering its old version steadily for a minute), fails
    its batch; the cards of the later batches are then held back, naming it, and the task fails.
  - Changed where a card was older. Across sites the play's own C(serial) and
    C(max_fail_percentage) decide which sites go on.
  - The host needs UDP port 69 (root, or parvolink-cli with its bind helper); one upgrade at a
    time on a host.
version_added: "2.0.0"
author: Parvolink developers (@parvolink)
extends_documentation_fragment:
  - parvolink.ups.card
  - parvolink.ups.card.writes
options:
  file:
    description: The firmware file, on the site's host.
    type: path
    required: true
  batch:
    description: The cards upgraded at a time, 1 to 10.
    type: int
    default: 5
  confirm_timeout:
    description: Seconds to wait for a card to come back with the file's version.
    type: int
    default: 300
"""

EXAMPLES = r"""
- name: Upgrade the site's cards, five at a time, stopping after a failed batch
  parvolink.ups.firmware:
    lan: 192.168.1.0/24
    password: "{{ parvolink_password }}"
    card_passwords: "{{ parvolink_card_passwords | default({}) }}"
    file: /var/tmp/parvolink/nmc-2.40.bin
    batch: 5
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


def main():
    arguments = dict(SITE_ARGS,
                     file=dict(type="path", required=True),
                     batch=dict(type="int", default=5),
                     confirm_timeout=dict(type="int", default=300))
    module = AnsibleModule(argument_spec=arguments, supports_check_mode=True)
    p = module.params
    if not 1 <= p["batch"] <= 10:
        module.fail_json(msg="batch: from 1 to 10 cards (a site's TFTP server serves ten at once)")
    site = Site(module)
    words = ["upgrade", p["file"], "--only-older", "--batch", str(p["batch"]),
             "--confirm-timeout", str(p["confirm_timeout"])]
    if module.check_mode:
        words.append("--check")
    dummy, records = site.run(words)
    exit_with_records(module, records)


if __name__ == "__main__":
    main()
