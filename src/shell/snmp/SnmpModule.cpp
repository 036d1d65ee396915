// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/snmp/SnmpModule.h"

// Exported with C linkage and default visibility so that dlsym finds it by the plain name
// kVerifyEntry; its parameters must match VerifyEntry exactly.
extern "C" __attribute__((visibility("default"))) void parvolink_verify_user_just_written(
    const std::vector<std::string>& addresses, const parvolink::snmp::Credentials& credentials,
    const parvolink::snmp::ClientOptions& options, const std::atomic<bool>* stop,
    std::vector<parvolink::snmp::Answer>& answers) {
    answers = parvolink::snmp::VerifyUserJustWritten(addresses, credentials, options, stop);
}
