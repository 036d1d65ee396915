#!/usr/bin/python
# -*- coding: utf-8 -*-
# SPDX-License-Identifier: GPL-3.0-or-later
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: card_backup
short_description: Every setting of a site's UPS network cards, as backup files
description:
  - One C(parvolink-cli backup) run over the site's cards reads each card's configuration and
    SNMPv3 users and returns a file per card, named by its MAC address, that
    C(parvolink-cli config set --from) reads; a card never gives its keys back.
  - The files last kept are given as I(previous), and each card is then C(new), C(changed) (with
    the fields) or C(unchanged), and only the files that changed come back, so that the
    controller writes and commits only those.
  - A card that does not answer keeps its last file and fails the task, named.
version_added: "2.1.0"
author: Parvolink developers (@parvolink)
extends_documentation_fragment:
  - parvolink.ups.card
  - parvolink.ups.card.reads
options:
  previous:
    description: The site's files as last kept, by file name (C(00-C0-B7-33-64-02.conf)).
    type: dict
    default: {}
"""

EXAMPLES = r"""
- name: Back up the site's cards against the files kept on the controller
  parvolink.ups.card_backup:
    lan: 192.168.1.0/24
    password: "{{ parvolink_password }}"
    previous: "{{ kept }}"
  register: backup
"""

RETURN = r"""
files:
  description: Each file that is new or changed, by its name, with its whole text.
  returned: always
  type: dict
summary:
  description: One line per card that is new or changed, its fields named, for a commit.
  returned: always
  type: list
  elements: str
cards:
  description: Each card's outcome, in the order of their addresses.
  returned: always
  type: list
  elements: dict
  contains:
    card:
      description: The card's address.
      type: str
    mac:
      description: The card's MAC address, when it answered.
      type: str
    result:
      description: C(new), C(changed), C(unchanged), or parvolink-cli's result for a card that
        was not read, such as C(no-response).
      type: str
    changed:
      description: Whether the card's file changed.
      type: bool
    failed:
      description: Whether the card could not be read.
      type: bool
    message:
      description: What parvolink-cli said of the card.
      type: str
    changes:
      description: Each field changed since the file last kept, with its value before and after.
      type: list
      elements: dict
"""

import os
import re
import shutil
import tempfile

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.parvolink.ups.plugins.module_utils.parvolink import (
    SITE_ARGS, Site, diff_of)

_FILE = re.compile(r"^[0-9A-F]{2}(-[0-9A-F]{2}){5}\.conf$")
KEPT = ("new", "changed", "unchanged")


def summary_line(record):
    """A card that is new or changed, for a commit message."""
    name = "%s (%s)" % (record.get("card"), record.get("mac-address", ""))
    if record.get("result") == "new":
        return name + ": new"
    return name + ": " + ", ".join(
        "%s %s -> %s" % (c["field"], c["before"] or "(none)", c["after"] or "(none)")
        for c in record.get("changes") or [])


def main():
    module = AnsibleModule(argument_spec=dict(SITE_ARGS, previous=dict(type="dict", default={})),
                           supports_check_mode=True)
    site = Site(module)
    work = tempfile.mkdtemp(prefix="parvolink-backup-")
    try:
        for name, text in module.params["previous"].items():
            if not _FILE.match(name):
                module.fail_json(msg="previous: %r is not a backup file's name" % name)
            with open(os.path.join(work, name), "w") as kept:
                kept.write(text)
        rc, records = site.run(["backup", work])
        files = {}
        for record in records:
            if record.get("result") in ("new", "changed"):
                with open(record["file"]) as written:
                    files[os.path.basename(record["file"])] = written.read()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    cards = [dict(card=r.get("card"), mac=r.get("mac-address", ""), result=r.get("result"),
                  changed=r.get("result") in ("new", "changed"),
                  failed=r.get("result") not in KEPT, message=r.get("message", ""),
                  changes=r.get("changes") or []) for r in records]
    result = dict(changed=bool(files), files=files, cards=cards,
                  summary=[summary_line(r) for r in records if r.get("result") in ("new", "changed")],
                  diff=diff_of([r for r in records if r.get("result") == "changed"]))
    failed = [c for c in cards if c["failed"]]
    if failed:
        module.fail_json(msg="; ".join("%s: %s: %s" % (c["card"], c["result"], c["message"])
                                       for c in failed), rc=rc, **result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
