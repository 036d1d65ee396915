#!/usr/bin/python
# -*- coding: utf-8 -*-
# SPDX-License-Identifier: GPL-3.0-or-later
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: card_facts
short_description: The identity, configuration, SNMPv3 users and UPS status of a site's cards
description:
  - Reads the site's cards with one C(parvolink-cli) run for each thing gathered
    (C(config get), C(snmpv3 list) and, when SNMP credentials are given, C(status)), and
    returns them as the site host's fact C(ups_cards), by each card's address.
  - A card that cannot be read fails the task, named; what the others gave is returned.
version_added: "2.0.0"
author: Parvolink developers (@parvolink)
extends_documentation_fragment:
  - parvolink.ups.card
  - parvolink.ups.card.reads
options:
  gather:
    description: What to read.
    type: list
    elements: str
    choices: [configuration, users, status]
    default: [configuration, users]
  snmp_user:
    description: For C(status), the SNMPv3 user to read the UPS with.
    type: str
  snmp_level:
    description: For C(status), that user's level.
    type: str
    choices: [noAuthNoPriv, authNoPriv, authPriv]
    default: authPriv
  snmp_auth_password:
    description: For C(status), the user's authentication password.
    type: str
  snmp_priv_password:
    description: For C(status), the user's privacy password.
    type: str
attributes:
  facts:
    description: The site's cards as the fact C(ups_cards).
    support: full
"""

EXAMPLES = r"""
- name: Every card's configuration and users
  parvolink.ups.card_facts:
    lan: 192.168.1.0/24
    password: "{{ parvolink_password }}"
- ansible.builtin.debug:
    msg: "{{ ups_cards['192.168.1.20'].configuration['sntp-server-1'] }}"
"""

RETURN = r"""
ansible_facts:
  description: The site's cards, as C(ups_cards).
  returned: always
  type: dict
  contains:
    ups_cards:
      description:
        - Each card by its address, with C(mac-address), C(version), C(model),
          C(configuration), C(engine-id), C(context), C(users) and C(status) as gathered.
      type: dict
      returned: always
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.parvolink.ups.plugins.module_utils.parvolink import (
    SITE_ARGS, Site, failure_message, is_failure)


def main():
    levels = ["noAuthNoPriv", "authNoPriv", "authPriv"]
    arguments = dict(SITE_ARGS,
                     gather=dict(type="list", elements="str", default=["configuration", "users"],
                                 choices=["configuration", "users", "status"]),
                     snmp_user=dict(type="str"),
                     snmp_level=dict(type="str", default="authPriv", choices=levels),
                     snmp_auth_password=dict(type="str", no_log=True),
                     snmp_priv_password=dict(type="str", no_log=True))
    module = AnsibleModule(argument_spec=arguments, supports_check_mode=True)
    p = module.params
    if "status" in p["gather"] and not p["snmp_user"]:
        module.fail_json(msg="gather status needs snmp_user")
    site = Site(module)
    cards, failed = {}, []

    def take(records, keys):
        for record in records:
            card = cards.setdefault(record.get("card"), {})
            if record.get("mac-address"):
                card["mac-address"] = record["mac-address"]
            if is_failure(record):
                failed.append(failure_message(record))
            else:
                card.update((key, record.get(source)) for key, source in keys)

    if "configuration" in p["gather"]:
        keys = [("version", "version"), ("model", "model"), ("configuration", "configuration")]
        take(site.run(["config", "get"])[1], keys)
    if "users" in p["gather"]:
        take(site.run(["snmpv3", "list"])[1], [(k, k) for k in ("engine-id", "context", "users")])
    if "status" in p["gather"]:
        take(site.run(["status", "--user", p["snmp_user"], "--level", p["snmp_level"]],
                      takes_account=False, auth_password=p["snmp_auth_password"],
                      priv_password=p["snmp_priv_password"])[1], [("status", "ups")])
    result = dict(changed=False, ansible_facts=dict(ups_cards=cards))
    if failed:
        module.fail_json(msg="%d cards failed: %s" % (len(failed), "; ".join(failed)), **result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
