// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/commands/SnmpReading.h"

#include "app/cli/ExitCodes.h"
#include "app/cli/Secrets.h"
#include "core/config/UsmConfiguration.h"

namespace parvolink::cli::commands {

// The option's default value is the text of kDefaultSnmpTimeoutMs, so a run without --snmp-timeout
// still reads 1000 from the parser and never an empty value.
QCommandLineOption SnmpTimeoutOption() {
    return {"snmp-timeout",
            "Wait MS milliseconds for the first SNMP answer (default " +
                QString::number(kDefaultSnmpTimeoutMs) +
                "); later waits are learned from the answers, and each of the two retries "
                "waits twice as long as the try before, at most four times MS.",
            "MS", QString::number(kDefaultSnmpTimeoutMs)};
}

// The bounds handed to Number are 10 and kLongestSnmpTimeoutMs, so an accepted timeout lies
// between 10 and 60000 milliseconds.
int TakeSnmpTimeout(const QCommandLineParser& parser) {
    return Number(parser, "snmp-timeout", 10, kLongestSnmpTimeoutMs);
}

// The user, level and timeout options are declared for every reading command; the community
// options are declared only when community_ allows SNMPv1 or v2c.
void SnmpReading::AddOptions(QCommandLineParser& parser) const {
    parser.addOptions({
        {"user", "The SNMPv3 user, at most 8 characters.", "NAME"},
        {"level", "The user's level: noAuthNoPriv, authNoPriv or authPriv.", "LEVEL"},
        SnmpTimeoutOption(),
    });
    // Password file options are declared on both paths, although only the v3 path in Take reads
    // them.
    parser.addOptions(PasswordFileOptions());
    if (community_) {
        parser.addOptions({
            {"community-file",
             "Use SNMPv1 or v2c with the community on the first line of FILE (never on the "
             "command line).",
             "FILE"},
            {"snmp-version", "With --community-file: 1 or 2c (default 2c).", "VERSION", "2c"},
        });
    }
}

// The timeout is taken first because both paths need it; the community path returns early, so it
// leaves the user, level and password files unset.
void SnmpReading::Take(const QCommandLineParser& parser, QStringList&) {
    timeoutMs_ = TakeSnmpTimeout(parser);
    // community_ is tested first because the community options were never declared without it, and
    // QCommandLineParser warns when asked about an option it does not know.
    if (community_ && parser.isSet("community-file")) {
        if (parser.isSet("user")) {
            throw UsageError{"give --user or --community-file, not both"};
        }
        // An unset --snmp-version reads as its default "2c" and so passes the check below.
        const QString version = parser.value("snmp-version");
        if (version != "1" && version != "2c") {
            throw UsageError{"--snmp-version takes 1 or 2c"};
        }
        credentials_.version =
            version == "1" ? snmp::Credentials::Version::V1 : snmp::Credentials::Version::V2c;
        communityFile_ = Text(parser.value("community-file"));
        return;
    }
    if (!parser.isSet("user") || !parser.isSet("level")) {
        throw UsageError{community_ ? "give --user and --level, or --community-file"
                                    : "--user and --level are needed"};
    }
    credentials_.version = snmp::Credentials::Version::V3;
    credentials_.user = Limited(parser.value("user"), usm::kTextLength, "--user");
    credentials_.level = Level(parser.value("level"));
    files_ = TakePasswordFiles(parser);
}

// Any version other than V3 reads a community from communityFile_; V3 reads the passwords of
// credentials_.user, as its level needs.
std::optional<Fault> SnmpReading::ReadSecrets(const std::string&) {
    std::string error;
    if (credentials_.version != snmp::Credentials::Version::V3) {
        // ReadSecret may change code, so a failure returns its own exit code, with kBadInput kept
        // otherwise.
        int code = exitcode::kBadInput;
        const auto community = ReadSecret(
            {"community", communityFile_, "--community-file", "", "", true}, error, code);
        if (!community) {
            return Fault{code, error};
        }
        credentials_.community = *community;
        return std::nullopt;
    }
    if (auto refusal = ReadUserPasswords(credentials_.level, credentials_.user, files_, true,
                                         credentials_.authPassword, credentials_.privPassword)) {
        return refusal;
    }
    return std::nullopt;
}

std::vector<std::unique_ptr<Stage>> SnmpReading::AskEveryAgent(SnmpQuestion::Kind kind,
                                                               ReportPlan plan) const {
    // Whatever the caller set in plan.asked is replaced, so every card's agent is asked.
    plan.asked = [](const fleet::CardTask&) { return true; };
    // The card tasks are kept, with the question running alongside them, and the run ends with
    // that question; then a report is made of the kept tasks.
    return InOrder(CardTasks({.keep = true, .alongside = Ask(kind), .endWithAlongside = true}),
                   ReportKept(std::move(plan)));
}

}  // namespace parvolink::cli::commands
