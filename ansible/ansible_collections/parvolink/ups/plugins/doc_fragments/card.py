# -*- coding: utf-8 -*-
# SPDX-License-Identifier: GPL-3.0-or-later
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    # The options of every module that works on a site's cards.
    DOCUMENTATION = r"""
options:
  lan:
    description:
      - The site's network, such as C(192.168.1.0/24), whose cards a discover finds. Needed
        unless I(cards) names addresses only.
    type: str
  cards:
    description:
      - The cards to work on, each an IPv4 address or a MAC address (with C(:), C(-) or nothing
        between its bytes, in any case). Empty, every card the discover of I(lan) finds.
      - A card named that does not answer, or that the discover does not find, fails the task.
    type: list
    elements: str
    default: []
  models:
    description: Only the cards of these models (a discover first tells each card's model).
    type: list
    elements: str
    default: []
  versions:
    description: Only the cards of these versions (C(V2.40) and C(2.40) are one).
    type: list
    elements: str
    default: []
  account:
    description: The cards' administrator account.
    type: str
    default: admin
  password:
    description: The account's password (from a vault), for every card without one of its own.
    type: str
  card_passwords:
    description:
      - Cards' own passwords (from a vault) by MAC address, in any of the forms I(cards) takes.
        They reach parvolink-cli in an accounts file that only the task's user may read, removed
        when the task ends.
    type: dict
    default: {}
  cli:
    description: The parvolink-cli program on the site's host.
    type: path
    default: parvolink-cli
notes:
  - Runs on a host of the site's LAN (a Discover's broadcast and TFTP do not cross routers), one
    parvolink-cli run for the site's cards together.
"""

    # The attributes of every module that writes to cards.
    WRITES = r"""
attributes:
  check_mode:
    description: Cards are read and checked as in a real run; nothing is written.
    support: full
  diff_mode:
    description: For each card, each field that changes, as the card has it and as it would have it.
    support: full
"""

    # The attributes of every module that only reads.
    READS = r"""
attributes:
  check_mode:
    description: The module only reads; it runs in check mode as it does otherwise.
    support: full
  diff_mode:
    description: Nothing is changed.
    support: none
"""
