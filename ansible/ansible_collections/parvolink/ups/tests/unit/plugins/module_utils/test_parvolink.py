# -*- coding: utf-8 -*-
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the modules make of parvolink-cli's records: a change, a failure, a diff, a version."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import os
import stat
import unittest

from ansible_collections.parvolink.ups.plugins.module_utils.parvolink import (
    SITE_ARGS, Site, accounts_text, address_order, card_result, cli_environment, diff_of, failure_message,
    findings_at_or_above, is_changed, is_failure, mac_digits, older, parse_records, read_version)


class VersionTest(unittest.TestCase):
    def test_versions_read_as_the_window_reads_them(self):
        cases = [("2.40", 2.40), ("V2.40", 2.40), (" 2.1", 2.1), ("v2.01b", 2.01), ("", 0.0),
                 ("V", 0.0), ("+3", 3.0), ("x.y", 0.0)]
        for text, number in cases:
            self.assertAlmostEqual(read_version(text), number, msg=text)

    def test_only_an_older_card_is_upgraded(self):
        cases = [("V2.10", "2.40", True), ("2.40", "V2.40", False), ("2.41", "2.40", False),
                 ("2.4", "2.40", False), ("2.1", "2.10", False), ("1.12", "2.0", True)]
        for have, wanted, expected in cases:
            self.assertEqual(older(have, wanted), expected, msg=(have, wanted))


class RecordTest(unittest.TestCase):
    change = {"field": "sntp-server-1", "before": "0.0.0.0", "after": "192.0.2.1"}

    def test_what_counts_as_a_change(self):
        cases = [
            ({"result": "done", "written": True, "changes": [self.change]}, True, False),
            ({"result": "done", "written": False, "changes": [self.change]}, True, False),  # --check
            ({"result": "unchanged", "written": False, "changes": []}, False, False),
            ({"result": "refused", "written": False, "changes": []}, False, True),
            ({"result": "held-back", "written": False, "changes": [self.change]}, False, True),
            ({"result": "no-response"}, False, True),
        ]
        for record, changed, failed in cases:
            self.assertEqual(is_changed(record), changed, msg=record)
            self.assertEqual(is_failure(record), failed, msg=record)

    def test_each_changed_card_has_a_diff_of_its_own(self):
        other = {"field": "host-name", "before": "a", "after": "b"}
        diff = diff_of([{"card": "192.0.2.5", "changes": [self.change, other]},
                        {"card": "192.0.2.6", "changes": []}, {"card": "192.0.2.7"},
                        {"card": "192.0.2.8", "changes": [self.change]}])
        self.assertEqual([d["before_header"] for d in diff], ["192.0.2.5", "192.0.2.8"])
        self.assertEqual(diff[0]["before"], {"sntp-server-1": "0.0.0.0", "host-name": "a"})
        self.assertEqual(diff[0]["after"], {"sntp-server-1": "192.0.2.1", "host-name": "b"})

    def test_a_card_result_says_what_happened_to_it(self):
        record = {"card": "192.0.2.5", "mac-address": "00:C0:B7:01:02:03", "result": "held-back",
                  "message": "not written", "changes": [self.change], "held-by": "192.0.2.4"}
        self.assertEqual(card_result(record), {
            "card": "192.0.2.5", "mac": "00:C0:B7:01:02:03", "result": "held-back",
            "changed": False, "failed": True, "message": "not written",
            "changes": [self.change]})

    def test_a_failure_is_one_line_naming_the_card(self):
        record = {"card": "192.0.2.5", "result": "refused",
                  "message": "Account or Password mismatched."}
        self.assertEqual(failure_message(record),
                         "192.0.2.5: refused: Account or Password mismatched.")

    def test_an_audit_fails_on_the_findings_at_or_above_its_severity(self):
        findings = [{"id": "telnet-enabled", "severity": "high"},
                    {"id": "http-enabled", "severity": "medium"},
                    {"id": "clock-drift", "severity": "low"},
                    {"id": "odd", "severity": "severe"}, {"id": "bare"}]
        cases = [("high", ["telnet-enabled", "odd", "bare"]),
                 ("medium", ["telnet-enabled", "http-enabled", "odd", "bare"]),
                 ("info", ["telnet-enabled", "http-enabled", "clock-drift", "odd", "bare"])]
        for least, ids in cases:
            self.assertEqual([f["id"] for f in findings_at_or_above(findings, least)], ids,
                             msg=least)

    def test_output_that_is_not_a_json_array_is_no_records(self):
        for out in ["", "[", "{}", "parvolink-cli: bad", '"x"']:
            self.assertIsNone(parse_records(out), msg=out)
        self.assertEqual(parse_records('[{"card": "x"}]'), [{"card": "x"}])


class SiteTest(unittest.TestCase):
    def test_mac_addresses_match_in_any_form(self):
        for text in ["00:C0:B7:12:34:56", "00-c0-b7-12-34-56", "00c0b7123456", "00:c0-B7:12:34:56"]:
            self.assertEqual(mac_digits(text), "00C0B7123456", msg=text)
        for text in ["", "00:C0:B7:12:34", "00:C0:B7:12:34:5G", "00 C0 B7 12 34 56",
                     "192.168.1.20"]:
            self.assertIsNone(mac_digits(text), msg=text)

    def test_addresses_sort_as_numbers(self):
        cards = ["192.0.2.10", "192.0.2.2", "00:C0:B7:12:34:56", "192.0.2.9"]
        self.assertEqual(sorted(cards, key=address_order),
                         ["192.0.2.2", "192.0.2.9", "192.0.2.10", "00:C0:B7:12:34:56"])

    def test_the_accounts_file_names_cards_by_mac_then_every_other_card(self):
        text = accounts_text("admin", "lanterns", {"00:c0:b7:bb:00:03": "b3secret",
                                                   "00-C0-B7-BB-00-02": "b2 secret"})
        self.assertEqual(text, "00C0B7BB0002 admin b2 secret\n00C0B7BB0003 admin b3secret\n"
                               "* admin lanterns\n")
        self.assertEqual(accounts_text("admin", None, {}), "")

    def test_an_accounts_line_that_cannot_be_made_names_no_password(self):
        cases = [({"not-a-mac": "x"}, "lanterns", "not-a-mac"),
                 ({"00C0B7BB0003": "two\nlines"}, "lanterns", "00C0B7BB0003"),
                 ({}, " padded", "*"), ({}, "", "*")]
        for passwords, password, named in cases:
            with self.assertRaises(ValueError) as raised:
                accounts_text("admin", password, passwords)
            self.assertIn(named, str(raised.exception))
            for secret in list(passwords.values()) + [password]:
                if secret.strip():
                    self.assertNotIn(secret.strip(), str(raised.exception))


class Failed(Exception):
    pass


class FakeModule(object):
    """What Site asks of AnsibleModule: parvolink-cli's answer given, and its clean-up kept."""

    def __init__(self, out, **params):
        self.params = dict((name, option.get("default")) for name, option in SITE_ARGS.items())
        self.params.update(cli="/usr/bin/parvolink-cli", **params)
        self.out = out
        self.commands = []
        self.cleanup_files = []

    def add_cleanup_file(self, path):
        self.cleanup_files.append(path)

    def run_command(self, args, environ_update=None):
        at = args.index("--accounts") if "--accounts" in args else None
        accounts = args[at + 1] if at is not None else None
        mode = stat.S_IMODE(os.stat(accounts).st_mode) if accounts else None
        self.commands.append((args, environ_update, accounts, mode))
        return 0, self.out, ""

    def fail_json(self, **result):
        raise Failed(result["msg"])


class AccountsFileTest(unittest.TestCase):
    def test_one_owner_only_file_for_every_run_and_ansible_removes_it_even_on_failure(self):
        module = FakeModule("[]", lan="192.0.2.0/24", password="lanterns",
                            card_passwords={"00-C0-B7-BB-00-02": "b2secret"})
        site = Site(module)
        for words in (["config", "get"], ["snmpv3", "list"]):
            with self.assertRaises(Failed):  # no card answered: the task fails
                site.run(words)
        files = set(command[2] for command in module.commands)
        self.assertEqual(len(files), 1)
        self.assertEqual([command[3] for command in module.commands], [0o600, 0o600])
        self.assertEqual(module.cleanup_files, list(files))
        for args, env, dummy, dummy in module.commands:
            self.assertNotIn("b2secret", " ".join(args))
            self.assertNotIn("PARVOLINK_PASSWORD", env)
        os.remove(module.cleanup_files[0])


class EnvironmentTest(unittest.TestCase):
    def test_passwords_go_to_the_environment_only_when_given(self):
        env = cli_environment(password="p", priv_password="q")
        self.assertEqual(env["PARVOLINK_PASSWORD"], "p")
        self.assertEqual(env["PARVOLINK_PRIV_PASSWORD"], "q")
        self.assertNotIn("PARVOLINK_AUTH_PASSWORD", env)


if __name__ == "__main__":
    unittest.main()
