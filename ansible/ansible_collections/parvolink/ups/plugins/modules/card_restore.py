#!/usr/bin/python
# -*- coding: utf-8 -*-
# SPDX-License-Identifier: GPL-3.0-or-later
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: card_restore
short_description: A backup's settings put on one UPS network card, the replacement of another
description:
  - One C(parvolink-cli restore) run puts a backup file's settings (M(parvolink.ups.card_backup))
    on the one card named in I(cards), with every check C(config set) makes, then its SNMPv3
    context and users, written with I(auth_password) and I(priv_password); a user whose
    passwords are not given is listed in the card's changes as not written.
  - The card keeps its own address unless I(with_address), which moves it to the backup's and
    waits for it there.
version_added: "2.1.0"
author: Parvolink developers (@parvolink)
extends_documentation_fragment:
  - parvolink.ups.card
  - parvolink.ups.card.writes
options:
  backup:
    description: The backup file's whole text.
    type: str
    required: true
  with_address:
    description: Move the card to the backup's address, and wait for it to answer there.
    type: bool
    default: false
  address_timeout:
    description: With I(with_address), the seconds to wait for the card at its new address.
    type: int
    default: 120
  auth_password:
    description: The SNMPv3 users' authentication password.
    type: str
  priv_password:
    description: The SNMPv3 users' privacy password.
    type: str
"""

EXAMPLES = r"""
- name: The dead card's settings on its replacement, at the dead card's address
  parvolink.ups.card_restore:
    lan: 192.168.1.0/24
    cards: [192.168.1.250]
    password: "{{ parvolink_password }}"
    backup: "{{ lookup('ansible.builtin.file', 'backups/site-a/00-C0-B7-33-64-02.conf') }}"
    with_address: true
    auth_password: "{{ snmp_auth_password }}"
    priv_password: "{{ snmp_priv_password }}"
"""

RETURN = r"""
cards:
  description: The card's outcome.
  returned: always
  type: list
  elements: dict
  contains:
    card:
      description: The card's address, as named.
      type: str
    mac:
      description: The card's MAC address, when it answered.
      type: str
    result:
      description: parvolink-cli's result, such as C(done), C(unchanged), C(partial), C(refused).
      type: str
    changed:
      description: Whether anything was written to the card (or in check mode would be).
      type: bool
    failed:
      description: Whether the card failed.
      type: bool
    message:
      description: What parvolink-cli said of the card.
      type: str
    changes:
      description: Each setting changed, with its value before and after; one not written
        (a setting the card lacks, a user whose passwords were not given) has its reason in
        C(not-written).
      type: list
      elements: dict
    not_written:
      description: What the restore left unwritten, each a C(field) and its C(reason); the
        card's result is then C(partial), which warns and does not fail the task.
      type: list
      elements: dict
"""

import os
import tempfile

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.parvolink.ups.plugins.module_utils.parvolink import (
    SITE_ARGS, Site, card_result, diff_of, failure_message, is_failure)


def writes(record):
    """Whether the restore wrote the card, or with --check would: a change that parvolink-cli
    does not mark as not written."""
    return record.get("result") in ("done", "partial") and any(
        not c.get("not-written") for c in record.get("changes") or [])


def not_written(record):
    """What the restore left unwritten, and why, as parvolink-cli typed it."""
    return [dict(field=c.get("field"), reason=c["not-written"])
            for c in record.get("changes") or [] if c.get("not-written")]


def main():
    module = AnsibleModule(
        argument_spec=dict(SITE_ARGS, backup=dict(type="str", required=True),
                           with_address=dict(type="bool", default=False),
                           address_timeout=dict(type="int", default=120),
                           auth_password=dict(type="str", no_log=True),
                           priv_password=dict(type="str", no_log=True)),
        supports_check_mode=True)
    p = module.params
    if len(p["cards"]) != 1 or p["models"] or p["versions"]:
        module.fail_json(msg="cards: name the one card to restore")
    site = Site(module)
    descriptor, path = tempfile.mkstemp(prefix="parvolink-restore-", suffix=".conf")
    module.add_cleanup_file(path)
    with os.fdopen(descriptor, "w") as backup:
        backup.write(p["backup"] if p["backup"].endswith("\n") else p["backup"] + "\n")
    words = ["restore", path, "--address-timeout", str(p["address_timeout"])]
    if p["with_address"]:
        words.append("--with-address")
    if module.check_mode:
        words.append("--check")
    records = site.run(words, auth_password=p["auth_password"],
                       priv_password=p["priv_password"])[1]
    # A partial restore (a setting the card lacks, users without passwords) is not a failure:
    # each card says what it left unwritten, and the task warns of it.
    cards = [dict(card_result(r), changed=writes(r), failed=is_failure(r) and
                  r.get("result") != "partial", not_written=not_written(r)) for r in records]
    result = dict(changed=any(c["changed"] for c in cards), cards=cards)
    if module._diff:
        result["diff"] = diff_of(records)
    for card in cards:
        if card["not_written"]:
            module.warn("%s: left unwritten: %s" % (card["card"], ", ".join(
                "%s (%s)" % (n["field"], n["reason"]) for n in card["not_written"])))
    failed = [failure_message(r) for r in records
              if is_failure(r) and r.get("result") != "partial"]
    if failed:
        module.fail_json(msg="; ".join(failed), **result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
