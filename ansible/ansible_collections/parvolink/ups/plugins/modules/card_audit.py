#!/usr/bin/python
# -*- coding: utf-8 -*-
# SPDX-License-Identifier: GPL-3.0-or-later
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: card_audit
short_description: What on a site's UPS network cards an administrator should change
description:
  - One C(parvolink-cli audit) run over the site's cards reads each card and its SNMP agent and
    writes nothing; each card's findings come back with a stable id, a severity and a sentence
    to act on.
  - A card that cannot be read is a finding of its own (C(card-unreadable)), never skipped; an
    audit cut short is C(audit-incomplete).
  - Fails when any card has a finding at or above I(fail_on), naming the cards and findings.
version_added: "2.0.0"
author: Parvolink developers (@parvolink)
extends_documentation_fragment:
  - parvolink.ups.card
  - parvolink.ups.card.reads
options:
  min_version:
    description: A finding for firmware older than this version.
    type: str
  max_clock_drift:
    description:
      - A finding for a clock more than this off the site host's, the card's time zone taken
        into account; seconds, or with C(s), C(m), C(h) or C(d).
    type: str
    default: 5m
  fail_on:
    description:
      - The least severity that fails the task; C(never) returns the findings without failing.
    type: str
    choices: [info, low, medium, high, never]
    default: high
"""

EXAMPLES = r"""
- name: Audit every card of the site; fail on a finding of medium or above
  parvolink.ups.card_audit:
    lan: 192.168.1.0/24
    password: "{{ parvolink_password }}"
    card_passwords: "{{ parvolink_card_passwords | default({}) }}"
    min_version: "2.40"
    fail_on: medium
"""

RETURN = r"""
findings:
  description: Each card's findings, the most severe first, by the card's address.
  returned: always
  type: dict
  sample: {"192.168.1.20": [{"id": "telnet-enabled", "severity": "high", "text": "..."}]}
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
    SEVERITIES, SITE_ARGS, Site, card_result, findings_at_or_above)

# parvolink-cli audit's exit codes: nothing at --fail-on, and a finding at or above it.
NOTHING_TO_FAIL = 0
FINDINGS = 5


def main():
    arguments = dict(SITE_ARGS,
                     min_version=dict(type="str"),
                     max_clock_drift=dict(type="str", default="5m"),
                     fail_on=dict(type="str", default="high", choices=SEVERITIES + ["never"]))
    module = AnsibleModule(argument_spec=arguments, supports_check_mode=True)
    p = module.params
    site = Site(module)
    words = ["audit", "--max-clock-drift", p["max_clock_drift"],
             "--fail-on", "high" if p["fail_on"] == "never" else p["fail_on"]]
    if p["min_version"]:
        words += ["--min-version", p["min_version"]]
    rc, records = site.run(words)
    findings = dict((r.get("card"), r.get("findings") or []) for r in records)
    # An audit that reads and writes nothing: a card's findings are not its failure.
    cards = [dict(card_result(r), failed=False) for r in records]
    result = dict(changed=False, findings=findings, cards=cards)
    if rc not in (NOTHING_TO_FAIL, FINDINGS):
        module.fail_json(msg="parvolink-cli audit exited with %d" % rc, rc=rc, **result)
    if rc == FINDINGS and p["fail_on"] != "never":
        named = []
        for card, found in sorted(findings.items()):
            worst = findings_at_or_above(found, p["fail_on"])
            if worst:
                named.append("%s: %s" % (card, ", ".join(
                    "%s (%s)" % (f.get("id"), f.get("severity")) for f in worst)))
        module.fail_json(msg="; ".join(named), rc=rc, **result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
