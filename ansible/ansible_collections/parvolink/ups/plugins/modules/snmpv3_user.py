#!/usr/bin/python
# -*- coding: utf-8 -*-
# SPDX-License-Identifier: GPL-3.0-or-later
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: snmpv3_user
short_description: An SNMPv3 user on a site's UPS network cards, verified on each card's agent
description:
  - I(state=present) writes the user to its row of every card of the site with one
    C(parvolink-cli snmpv3 set) run, keys derived from its passwords as the window derives them.
    A card never gives its keys back, so each card's agent is asked first, and a row with the
    same name and level whose user already answers with these passwords is left alone.
  - With I(verify) each user written is proved with an authenticated SNMP GET; a card whose agent
    does not take it fails, the reason named.
  - I(state=absent) is satisfied where no row holds the user. A card cannot remove one user (its
    protocol writes a user, or resets them all). With I(reset=true) every user of each card that
    holds this one is reset to the card's defaults, otherwise such a card fails saying so.
version_added: "2.0.0"
author: Parvolink developers (@parvolink)
extends_documentation_fragment:
  - parvolink.ups.card
  - parvolink.ups.card.writes
options:
  index:
    description: The user's row, 0 to 7.
    type: int
    required: true
  name:
    description: The user's name, at most 8 characters.
    type: str
    required: true
  level:
    description: The user's security level.
    type: str
    choices: [noAuthNoPriv, authNoPriv, authPriv]
    default: authPriv
  auth_password:
    description: The authentication password (8 to 16 characters), for authNoPriv and authPriv.
    type: str
  priv_password:
    description: The privacy password (8 to 16 characters), for authPriv.
    type: str
  state:
    description: Whether the user is on the cards.
    type: str
    choices: [present, absent]
    default: present
  verify:
    description: Prove each user written over SNMP before the task is done.
    type: bool
    default: true
  reset:
    description: With I(state=absent), reset every user of a card that holds this one.
    type: bool
    default: false
"""

EXAMPLES = r"""
- name: The monitoring user on every card of the site
  parvolink.ups.snmpv3_user:
    lan: 192.168.1.0/24
    password: "{{ parvolink_password }}"
    card_passwords: "{{ parvolink_card_passwords | default({}) }}"
    index: 1
    name: monitor
    level: authPriv
    auth_password: "{{ snmp_auth_password }}"
    priv_password: "{{ snmp_priv_password }}"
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
    SITE_ARGS, Site, exit_with_records, is_failure)


def present(module, site):
    p = module.params
    words = ["snmpv3", "set", "--index", str(p["index"]), "--user", p["name"],
             "--level", p["level"]]
    if module.check_mode:
        words.append("--check")
    elif p["verify"]:
        words.append("--verify")
    return site.run(words, auth_password=p["auth_password"],
                    priv_password=p["priv_password"])[1]


def absent(module, site):
    p = module.params
    listings = site.run(["snmpv3", "list"])[1]
    records, holding = [], {}
    for listing in listings:
        held = [user["index"] for user in listing.get("users", []) if user.get("user") == p["name"]]
        if is_failure(listing):
            records.append(listing)
        elif not held:
            records.append(dict(listing, result="unchanged", changes=[]))
        elif not p["reset"]:
            records.append(dict(listing, result="refused", changes=[], message=(
                "user %s is in row %s; a card cannot remove one user: reset=true resets every "
                "user" % (p["name"], held[0]))))
        else:
            holding[listing["card"]] = held
    if holding:
        words = ["snmpv3", "reset"] + (["--check"] if module.check_mode else [])
        for record in site.run_on(words + sorted(holding), sorted(holding))[1]:
            record["changes"] = [dict(field="user-%d-name" % i, before=p["name"], after="")
                                 for i in holding.get(record.get("card"), [])]
            records.append(record)
    return records


def main():
    arguments = dict(SITE_ARGS,
                     index=dict(type="int", required=True),
                     name=dict(type="str", required=True),
                     level=dict(type="str", default="authPriv",
                                choices=["noAuthNoPriv", "authNoPriv", "authPriv"]),
                     auth_password=dict(type="str", no_log=True),
                     priv_password=dict(type="str", no_log=True),
                     state=dict(type="str", default="present", choices=["present", "absent"]),
                     verify=dict(type="bool", default=True),
                     reset=dict(type="bool", default=False))
    module = AnsibleModule(
        argument_spec=arguments, supports_check_mode=True,
        required_if=[("level", "authNoPriv", ("auth_password",)),
                     ("level", "authPriv", ("auth_password", "priv_password"))])
    if not 0 <= module.params["index"] <= 7:
        module.fail_json(msg="index: a row from 0 to 7")
    site = Site(module)
    records = (present if module.params["state"] == "present" else absent)(module, site)
    exit_with_records(module, records)


if __name__ == "__main__":
    main()
