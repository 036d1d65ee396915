# -*- coding: utf-8 -*-
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the modules share: one parvolink-cli run over a site's cards, and what its records mean.

Every exchange with a card is parvolink-cli's; nothing here speaks to a card. A module runs on
a site's host, builds one command line for the site's cards, hands the passwords over in the
environment or in an accounts file readable by its owner only (never in argv), and reads one
JSON record per card.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import re
import tempfile

# The options every site module takes.
SITE_ARGS = dict(
    lan=dict(type="str"),
    cards=dict(type="list", elements="str", default=[]),
    models=dict(type="list", elements="str", default=[]),
    versions=dict(type="list", elements="str", default=[]),
    account=dict(type="str", default="admin"),
    password=dict(type="str", no_log=True),
    card_passwords=dict(type="dict", default={}, no_log=True),
    cli=dict(type="path", default="parvolink-cli"),
)

_NUMBER = re.compile(r"^[ \t]*\+?([0-9]*\.?[0-9]*)")
_ADDRESS = re.compile(r"^[0-9]{1,3}(\.[0-9]{1,3}){3}$")


def read_version(text):
    """A version as the window reads it: the leading number, or when that is 0 the number after
    the first character, so "V2.01" and "2.01" are both 2.01."""
    text = str(text)

    def number(part):
        match = _NUMBER.match(part)
        try:
            return float(match.group(1)) if match and match.group(1) not in ("", ".") else 0.0
        except ValueError:
            return 0.0

    return number(text) or number(text[1:])


def older(have, wanted):
    """True when the card's version have is older than wanted."""
    return read_version(have) < read_version(wanted)


def mac_digits(text):
    """Twelve upper-case hex digits of a MAC address written with ':', '-' or nothing between
    its bytes, in any case; None when text is not one."""
    digits = re.sub(r"[:-]", "", str(text)).upper()
    return digits if re.match(r"^[0-9A-F]{12}$", digits) else None


def address_order(address):
    """A sort key that puts .2 before .10."""
    parts = str(address).split(".")
    return [int(part) if part.isdigit() else 0 for part in parts] if len(parts) == 4 else [999]


def is_changed(record):
    """A write that changed the card, or with --check would: done, with changes."""
    return record.get("result") == "done" and bool(record.get("changes"))


def is_failure(record):
    return record.get("result") not in ("done", "unchanged")


# An audit's severities, the least first.
SEVERITIES = ["info", "low", "medium", "high"]


def findings_at_or_above(findings, least):
    """An audit's findings of severity least or above; one of a severity not known is kept, as
    an audit does not drop what it cannot rank."""
    floor = SEVERITIES.index(least)
    return [f for f in findings
            if f.get("severity") not in SEVERITIES or SEVERITIES.index(f["severity"]) >= floor]


def diff_of(records):
    """Each changed card's fields before and after, as Ansible shows a list of diffs."""
    diffs = []
    for record in records:
        changes = record.get("changes") or []
        if not changes:
            continue
        name = record.get("card", "?")
        diffs.append(dict(before_header=name, after_header=name,
                          before=dict((c["field"], c["before"]) for c in changes),
                          after=dict((c["field"], c["after"]) for c in changes)))
    return diffs


def failure_message(record):
    """One line: the card, its result and what it said."""
    text = "%s: %s" % (record.get("card", "?"), record.get("result", "?"))
    if record.get("message"):
        text += ": " + record["message"]
    return text


def card_result(record):
    """What a module returns of one card."""
    return dict(card=record.get("card"), mac=record.get("mac-address", ""),
                result=record.get("result"), changed=is_changed(record),
                failed=is_failure(record), message=record.get("message", ""),
                changes=record.get("changes") or [])


def cli_environment(password=None, auth_password=None, priv_password=None):
    """The passwords, where parvolink-cli reads them: never on its command line."""
    env = {"LC_ALL": "C.UTF-8"}
    for name, value in (("PARVOLINK_PASSWORD", password),
                        ("PARVOLINK_AUTH_PASSWORD", auth_password),
                        ("PARVOLINK_PRIV_PASSWORD", priv_password)):
        if value is not None:
            env[name] = value
    return env


def accounts_text(account, password, card_passwords):
    """An accounts file's lines: each card's own password by its MAC address, then the site's
    password for every other card. Raises ValueError naming a key that is not a MAC address or
    a password that cannot be a line's (never the password itself)."""
    lines = []
    for mac, own in sorted(card_passwords.items()):
        digits = mac_digits(mac)
        if digits is None:
            raise ValueError("card_passwords: %r is not a MAC address" % mac)
        lines.append((digits, own))
    if password is not None:
        lines.append(("*", password))
    text = ""
    for card, secret in lines:
        secret = str(secret)
        if not secret or secret != secret.strip() or "\n" in secret or "\r" in secret:
            raise ValueError("the password for %s is empty, has a line break or blanks at an end"
                             % card)
        text += "%s %s %s\n" % (card, account, secret)
    return text


def parse_records(out):
    """The JSON array parvolink-cli printed; None when it printed none."""
    try:
        records = json.loads(out)
    except ValueError:
        return None
    return records if isinstance(records, list) else None


class Site(object):
    """One site's cards as the module's options choose them, and parvolink-cli run on them."""

    def __init__(self, module):
        self.module = module
        self.params = module.params
        self.accounts = None
        self.cards = None
        cli = self.params["cli"]
        self.cli = cli if "/" in cli else module.get_bin_path(cli, required=True)
        for card in self.params["cards"]:
            if not _ADDRESS.match(card) and mac_digits(card) is None:
                module.fail_json(msg="cards: %r is neither an address nor a MAC address" % card)
        if not self.params["lan"] and (not self.params["cards"] or self.filtered()
                                       or any(mac_digits(c) for c in self.params["cards"])):
            module.fail_json(msg="lan: the site's network is needed to discover its cards")

    def filtered(self):
        return bool(self.params["models"] or self.params["versions"])

    def run(self, words, takes_account=True, auth_password=None, priv_password=None):
        """parvolink-cli WORDS on the site's cards; returns (exit code, records). Fails the
        module with parvolink-cli's own line when it printed no JSON, and when the site's
        discover found no card."""
        chosen = self.chosen()
        return self.run_on(list(words) + (chosen or ["--all-discovered"]), chosen,
                           takes_account, auth_password, priv_password)

    def discover(self):
        """Every card of the site's LAN, as parvolink-cli discover lists them."""
        return self.run_on(["discover"], [], takes_account=False)[1]

    def run_on(self, words, chosen, takes_account=True, auth_password=None, priv_password=None):
        p = self.params
        args = [self.cli] + list(words) + ["--format", "json"]
        if p["lan"]:
            args += ["--lan", p["lan"]]
        password = None
        if takes_account:
            if p["card_passwords"]:
                args += ["--accounts", self.accounts_file()]
            else:
                args += ["--account", p["account"]]
                password = p["password"]
        rc, out, err = self.module.run_command(
            args, environ_update=cli_environment(password, auth_password, priv_password))
        records = parse_records(out)
        lines = [line for line in err.splitlines() if line.strip()]
        if records is None:
            self.module.fail_json(msg=lines[-1] if lines else "parvolink-cli exited with %d" % rc,
                                  rc=rc)
        if not records:
            # parvolink-cli's own line says why: no card answered, a file it cannot read...
            why = lines[-1] if lines else "no card answered"
            self.module.fail_json(msg="%s: %s" % (p["lan"] or ", ".join(chosen), why), rc=rc)
        records.sort(key=lambda record: address_order(record.get("card", record.get("ip-address"))))
        return rc, records

    def chosen(self):
        """The cards named, or those the discover finds of the models and versions asked; an
        empty list for every card the discover finds."""
        p = self.params
        if self.cards is None:
            self.cards = self.choose() if self.filtered() else list(p["cards"])
        return self.cards

    def choose(self):
        p = self.params
        found = self.discover()
        named = set(p["cards"])
        macs = set(mac_digits(c) for c in p["cards"] if mac_digits(c))
        wanted = [c["ip-address"] for c in found
                  if (not named or c["ip-address"] in named
                      or mac_digits(c.get("mac-address", "")) in macs)
                  and (not p["models"] or c.get("model") in p["models"])
                  and (not p["versions"]
                       or any(read_version(c.get("version")) == read_version(v)
                              for v in p["versions"]))]
        if not wanted:
            self.module.exit_json(changed=False, cards=[], msg="no card of the models and "
                                  "versions asked")
        return wanted

    def accounts_file(self):
        """The accounts, in a file only the module's user may read, made once for all the runs of
        the task and removed when the module ends, whether it fails or not."""
        if self.accounts is None:
            p = self.params
            try:
                text = accounts_text(p["account"], p["password"], p["card_passwords"])
            except ValueError as error:
                self.module.fail_json(msg=str(error))
            descriptor, self.accounts = tempfile.mkstemp(prefix="parvolink-accounts-")
            self.module.add_cleanup_file(self.accounts)
            with os.fdopen(descriptor, "w") as accounts:
                accounts.write(text)
        return self.accounts


def exit_with_records(module, records):
    """Ends a module that wrote (or with --check would write) a site's cards: changed where any
    card changed, each card's diff when asked, failed naming every card that failed."""
    cards = [card_result(record) for record in records]
    result = dict(changed=any(card["changed"] for card in cards), cards=cards)
    if module._diff:
        result["diff"] = diff_of(records)
    failed = [failure_message(record) for record in records if is_failure(record)]
    if failed:
        summary = "%d of %d cards failed: %s" % (len(failed), len(records), "; ".join(failed))
        module.fail_json(msg=summary, **result)
    module.exit_json(**result)
