// SPDX-License-Identifier: GPL-3.0-or-later
// restore: a backup's settings put on one card, a replacement, with every check config set
// makes. The card keeps its own address unless --with-address moves it to the backup's; its
// SNMPv3 users are written from the backup's names and levels with the passwords snmpv3 set
// takes.
#include <QCommandLineParser>
#include <QRegularExpression>
#include <cstdlib>
#include <map>

#include "app/cli/ExitCodes.h"
#include "app/cli/Secrets.h"
#include "app/cli/SmallFile.h"
#include "app/cli/TerminalText.h"
#include "app/cli/commands/Commands.h"
#include "app/cli/commands/Named.h"
#include "base/SecretsInMemory.h"
#include "core/config/ConfigurationFields.h"
#include "core/fleet/SettingsText.h"

namespace parvolink::cli::commands {
namespace {

// A backup is a few kilobytes.
constexpr std::size_t kLargestBackup = 64 * 1024;
constexpr int kDefaultAddressSeconds = 120;

class Restore : public Named {
public:
    Restore()
        : Named({"restore"}, "FILE CARD", "put a backup's settings on a card",
                "Puts the settings of a backup file (parvolink-cli backup) on CARD, a card that "
                "replaces the one backed up: its configuration, checked as config set checks "
                "it, then its SNMPv3 context and users, each user written with the passwords "
                "snmpv3 set takes (one without them is listed, not written). The card keeps its "
                "own address unless --with-address.") {
        traits_.writes = true;
        traits_.oneCard = true;
    }
    fleet::Job Job() const override { return job_; }
    void AddOptions(QCommandLineParser& parser) const override {
        parser.addOptions({
            {"with-address",
             "Move the card to the backup's address too, and wait for it to answer there."},
            {"address-timeout",
             "With --with-address, wait at most SECONDS for the card at its new address "
             "(default 120).",
             "SECONDS", QString::number(kDefaultAddressSeconds)},
            {"user-passwords",
             "Each SNMPv3 user's own passwords from FILE: lines of USER AUTH [PRIV] (# starts "
             "a comment), readable by its owner only. A user without a line is listed, not "
             "written.",
             "FILE"},
        });
        parser.addOptions(PasswordFileOptions());
    }
    void Take(const QCommandLineParser& parser, QStringList& positional) override {
        if (positional.isEmpty()) {
            throw UsageError{"name the backup file"};
        }
        file_ = Text(positional.takeFirst());
        job_.withAddress = parser.isSet("with-address");
        job_.confirmSeconds = Number(parser, "address-timeout", 10, 3600);
        files_ = TakePasswordFiles(parser);
        userPasswords_ = Text(parser.value("user-passwords"));
        if (!userPasswords_.empty() && (!files_.auth.empty() || !files_.priv.empty())) {
            throw UsageError{"give --user-passwords or the password files, not both"};
        }
    }
    // Read here, not with the options: a pipe may keep it waiting, and a signal must end that
    // wait.
    std::optional<Fault> CheckInput() override {
        std::string error;
        int code = exitcode::kBadInput;
        const auto text = ReadSmallFile(file_, kLargestBackup, error, &code);
        if (!text) {
            return Fault{code, error};
        }
        int number = 0;
        for (const std::string& raw : fleet::TrimmedLines(*text)) {
            ++number;
            if (auto fault = Line(QByteArray::fromStdString(raw), number)) {
                return fault;
            }
        }
        if (job_.changes.empty()) {
            return Fault{exitcode::kBadInput, file_ + ": no settings in it"};
        }
        return std::nullopt;
    }
    // The users' passwords, when they were given; a user whose level needs them is written only
    // with them.
    std::optional<Fault> ReadSecrets(const std::string&) override {
        if (!userPasswords_.empty()) {
            return ReadUserPasswordsFile();
        }
        const bool auth = !files_.auth.empty() || std::getenv("PARVOLINK_AUTH_PASSWORD");
        const bool priv = !files_.priv.empty() || std::getenv("PARVOLINK_PRIV_PASSWORD");
        const int given = !auth ? NoAuthNoPriv : priv ? AuthPriv : AuthNoPriv;
        std::string authPassword;
        std::string privPassword;
        if (given > NoAuthNoPriv) {
            if (auto fault = ReadUserPasswords(given, "the users restored", files_, true,
                                               authPassword, privPassword)) {
                return fault;
            }
        }
        for (fleet::Job::User& user : job_.users) {
            if (user.level <= given) {
                user.authPassword = user.level >= AuthNoPriv ? authPassword : "";
                user.privPassword = user.level >= AuthPriv ? privPassword : "";
            }
        }
        return std::nullopt;
    }

private:
    // --user-passwords: each user its own passwords, by name. A line is named by its number
    // and column when it is wrong, never quoted: its columns are passwords.
    std::optional<Fault> ReadUserPasswordsFile() {
        std::string error;
        int code = exitcode::kBadInput;
        const auto text = ReadSmallFile(
            userPasswords_, {.limit = kLongestSecretFile * 16, .ownerOnly = true}, error, &code);
        if (!text) {
            return Fault{code, "cannot read the users' passwords: " + error};
        }
        KeepSecretsOutOfDumps();
        std::map<std::string, std::pair<std::string, std::string>> passwords;
        int number = 0;
        for (const std::string& line : fleet::TrimmedLines(*text)) {
            ++number;
            if (line.empty() || line.front() == '#') {
                continue;
            }
            const QStringList columns =
                QString::fromUtf8(line).split(QRegularExpression("[ \t]+"), Qt::SkipEmptyParts);
            const std::string where = userPasswords_ + ":" + std::to_string(number) + ": ";
            if (columns.size() < 2 || columns.size() > 3) {
                return Fault{exitcode::kBadInput, where + "give USER AUTH [PRIV]"};
            }
            for (qsizetype column = 1; column < columns.size(); ++column) {
                if (static_cast<std::size_t>(columns[column].toUtf8().size()) <
                    usm::kShortestPassword) {
                    return Fault{exitcode::kBadInput,
                                 where + "the password of column " + std::to_string(column + 1) +
                                     " has fewer than " + std::to_string(usm::kShortestPassword) +
                                     " characters"};
                }
            }
            const std::string user = CardText(columns[0].toUtf8());
            if (!passwords
                     .emplace(user,
                              std::make_pair(columns[1].toUtf8().toStdString(),
                                             columns.size() > 2 ? columns[2].toUtf8().toStdString()
                                                                : std::string()))
                     .second) {
                return Fault{exitcode::kBadInput, where + "its user is given twice"};
            }
        }
        for (fleet::Job::User& user : job_.users) {
            const auto own = passwords.find(user.name);
            if (own != passwords.end()) {
                user.authPassword = user.level >= AuthNoPriv ? own->second.first : "";
                user.privPassword = user.level >= AuthPriv ? own->second.second : "";
            }
        }
        return std::nullopt;
    }

    // One line of the backup: a setting, the context, a user, or a comment.
    std::optional<Fault> Line(const QByteArray& line, int number) {
        const std::string where = file_ + ":" + std::to_string(number) + ": ";
        if (line.isEmpty()) {
            return std::nullopt;
        }
        if (line.startsWith("# snmpv3-context: ")) {
            try {
                Given("snmpv3-context", number);
            } catch (const UsageError& fault) {
                return Fault{exitcode::kBadInput, where + fault.line};
            }
            job_.restoredContext = CardText(line.mid(18));
            return std::nullopt;
        }
        if (line.startsWith("# snmpv3-user-")) {
            // "# snmpv3-user-N: NAME LEVEL", a name of a card's own perhaps with blanks in it.
            const QByteArray rest = line.mid(14);
            const qsizetype colon = rest.indexOf(": ");
            const qsizetype space = rest.lastIndexOf(' ');
            bool isRow = false;
            const int row = rest.left(colon).toInt(&isRow);
            const std::string name =
                CardText(colon < 0 || space <= colon + 2 ? QByteArray()
                                                         : rest.mid(colon + 2, space - colon - 2));
            try {
                if (!isRow || row < 0 || row >= usm::kUsers || name.empty()) {
                    throw UsageError{"not a user's line"};
                }
                if (name.size() > usm::kTextLength) {
                    throw UsageError{"the user has more than 8 characters"};
                }
                // A level the backup could not name ("unknown") is listed, never written.
                const QByteArray level = rest.mid(space + 1);
                Given("snmpv3-user-" + std::to_string(row), number);
                job_.users.push_back(
                    {.index = row,
                     .name = name,
                     .level = level == "unknown" ? kUnknownLevel : Level(QString::fromUtf8(level)),
                     .authPassword = "",
                     .privPassword = ""});
            } catch (const UsageError& fault) {
                return Fault{exitcode::kBadInput, where + fault.line};
            }
            return std::nullopt;
        }
        if (line.startsWith('#')) {
            return std::nullopt;
        }
        std::string error;
        const auto change = fleet::ParseFieldChange(CardText(line), error);
        if (!change) {
            return Fault{exitcode::kBadInput, where + error};
        }
        try {
            Given(change->name, number);
        } catch (const UsageError& fault) {
            return Fault{exitcode::kBadInput, where + fault.line};
        }
        // The card keeps its own address unless it is to take the backup's.
        if (change->name != "ip-address" || job_.withAddress) {
            job_.changes.push_back(*change);
        }
        return std::nullopt;
    }

    // A setting, the context or a user row given twice: which one the card is to have is not
    // for this program to choose.
    void Given(const std::string& key, int number) {
        const auto [earlier, first] = lines_.emplace(key, number);
        if (!first) {
            throw UsageError{key + " is given twice, here and on line " +
                             std::to_string(earlier->second)};
        }
    }

    static constexpr int kUnknownLevel = 3;
    fleet::Job job_{Operation::Restore};
    std::map<std::string, int> lines_;  // the line each key was given on
    std::string file_;
    std::string userPasswords_;
    UserPasswordFiles files_;
};

}  // namespace

std::unique_ptr<Command> MakeRestore() {
    return std::make_unique<Restore>();
}

}  // namespace parvolink::cli::commands
