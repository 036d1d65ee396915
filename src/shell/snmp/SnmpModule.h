// SPDX-License-Identifier: GPL-3.0-or-later
// The window's SNMP: a module of its own, loaded the first time a user is verified, so that the
// window starts without net-snmp's library and what it pulls in (OpenSSL's). The module and
// the window are built together: the entry takes the client's own types.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "shell/snmp/SnmpClient.h"

namespace parvolink::snmp {

// The module's file name, and its one entry: VerifyUserJustWritten.
inline constexpr const char* kSnmpModuleName = "parvolink-snmp.so";
inline constexpr const char* kVerifyEntry = "parvolink_verify_user_just_written";
using VerifyEntry = void (*)(const std::vector<std::string>& addresses,
                             const Credentials& credentials, const ClientOptions& options,
                             const std::atomic<bool>* stop, std::vector<Answer>& answers);

}  // namespace parvolink::snmp
