// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/Command.h"

#include <QJsonArray>
#include <array>

#include "app/cli/ExitCodes.h"
#include "app/cli/Secrets.h"
#include "app/cli/TerminalText.h"
#include "core/config/UsmConfiguration.h"

namespace parvolink::cli {

// One result in each output form: JSON, a CSV row, a table line whose card and result columns are
// padded by Padded to 15 and 11 characters, and a commented config line.
Record CardRecord(const std::string& card, const std::string& result, const std::string& message) {
    Record record;
    record.json = {
        {"card", Latin1(card)}, {"result", Latin1(result)}, {"message", Latin1(message)}};
    record.csv = {{card, result, message}};
    record.table = Padded(ForTerminal(card), 15) + Padded(result, 11) + ForTerminal(message) + "\n";
    // A card that gave no settings is a comment: the text stays config set --from input.
    record.conf = "# " + ForTerminal(card) + ": " + result +
                  (message.empty() ? "" : ": " + ForTerminal(message)) + "\n";
    return record;
}

Record Command::Describe(const fleet::CardTask& task) const {
    Record record = CardRecord(FormatDottedAddress(task.address()), std::string(task.resultName()),
                               task.message());
    // The MAC address is added to JSON only when the card gave one.
    if (!task.card().macAddress.empty()) {
        record.json["mac-address"] = Latin1(task.card().macAddress);
    }
    // Commands that do not write stop at the card's result line; only writing commands list
    // changes.
    if (!traits_.writes) {
        return record;
    }
    // What a write changed, or would change, field by field.
    QJsonArray changes;
    for (const fleet::Change& change : task.changes()) {
        QJsonObject object{{"field", Latin1(change.field)},
                           {"before", Latin1(change.before)},
                           {"after", Latin1(change.after)}};
        if (!change.notWritten.empty()) {
            object["not-written"] = Latin1(change.notWritten);  // why, for scripts to read
        }
        changes.append(object);
        // Each change also becomes an indented table line after the card's line, shown as before
        // -> after.
        record.table += std::string(17, ' ') + ForTerminal(change.field) + ": " +
                        ForTerminal(change.before) + " -> " + ForTerminal(change.after) + "\n";
    }
    record.json["changes"] = changes;
    // written is whether a write was sent, so a change can be listed while written is false.
    record.json["written"] = task.sentWrite();
    if (task.heldBy()) {
        record.json["held-by"] = Latin1(FormatDottedAddress(*task.heldBy()));
    }
    return record;
}

std::string Text(const QString& text) {
    // The text is in the local 8-bit encoding, the same form the files and options are read in.
    return text.toLocal8Bit().toStdString();
}

std::string CardText(const QByteArray& raw) {
    const QString decoded = QString::fromUtf8(raw);
    // The raw bytes count as UTF-8 when decoding gives no replacement character, or when the raw
    // text itself already holds that character's UTF-8 bytes. A lone byte 0xE9 is not valid UTF-8,
    // so it is returned unchanged; UTF-8 text is converted to Latin-1.
    const bool utf8 =
        !decoded.contains(QChar::ReplacementCharacter) || raw.contains("\xEF\xBF\xBD");
    return utf8 ? decoded.toLatin1().toStdString() : raw.toStdString();
}

int Number(const QCommandLineParser& parser, const QString& name, int low, int high) {
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    // Text that is not a number, or a value outside low to high inclusive, throws a usage error;
    // for example "0" with a low of 1.
    if (!ok || value < low || value > high) {
        throw UsageError{"--" + name.toStdString() + " takes a number from " + std::to_string(low) +
                         " to " + std::to_string(high)};
    }
    return value;
}

std::string Limited(const QString& text, std::size_t limit, const std::string& name) {
    const std::string value = Text(text);
    // The limit counts bytes of the local 8-bit encoding, not characters as typed.
    if (value.size() > limit) {
        throw UsageError{name + ": at most " + std::to_string(limit) + " characters"};
    }
    return value;
}

int Level(const QString& text) {
    const QString level = text.toLower();
    const std::array<QString, 3> names = {"noauthnopriv", "authnopriv", "authpriv"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Names match without regard to case, and the digits "0", "1" and "2" stand for the same
        // levels; the result is the index, 0 to 2.
        if (level == names[i] || level == QString::number(i)) {
            return static_cast<int>(i);
        }
    }
    throw UsageError{"--level takes noAuthNoPriv, authNoPriv or authPriv"};
}

QList<QCommandLineOption> PasswordFileOptions() {
    return {
        {"auth-password-file",
         "Read the authentication password from FILE "
         "(else PARVOLINK_AUTH_PASSWORD, else a prompt).",
         "FILE"},
        {"priv-password-file",
         "Read the privacy password from FILE (else PARVOLINK_PRIV_PASSWORD, else a prompt).",
         "FILE"},
    };
}

UserPasswordFiles TakePasswordFiles(const QCommandLineParser& parser) {
    return {Text(parser.value("auth-password-file")), Text(parser.value("priv-password-file"))};
}

std::optional<Fault> ReadUserPasswords(int level, const std::string& owner,
                                       const UserPasswordFiles& files, bool checkLength,
                                       std::string& auth, std::string& priv) {
    std::string error;
    int code = exitcode::kBadInput;
    const auto read = [&](const std::string& what, const std::string& file,
                          const std::string& option, const std::string& variable,
                          std::string& into) {
        const auto text = ReadSecret(
            {what, file, option, variable, "The " + what + " for " + owner + ": "}, error, code);
        // The length check runs only on a password that was read; a short one sets the code to bad
        // input and fails the read.
        if (text && checkLength && text->size() < usm::kShortestPassword) {
            code = exitcode::kBadInput;
            // The keys are derived from passwords of 8 characters or more.
            error = "the " + what + " has fewer than " + std::to_string(usm::kShortestPassword) +
                    " characters";
            return false;
        }
        // On failure the target is set to an empty string.
        into = text.value_or("");
        return text.has_value();
    };
    // The authentication password is read only at AuthNoPriv or above, and the privacy password
    // only at AuthPriv; the first failure returns at once with its code and error.
    if (level >= AuthNoPriv && !read("authentication password", files.auth, "--auth-password-file",
                                     "PARVOLINK_AUTH_PASSWORD", auth)) {
        return Fault{code, error};
    }
    if (level >= AuthPriv && !read("privacy password", files.priv, "--priv-password-file",
                                   "PARVOLINK_PRIV_PASSWORD", priv)) {
        return Fault{code, error};
    }
    return std::nullopt;
}

QString Latin1(const std::string& text) {
    // The explicit size keeps any embedded NUL bytes, and each byte becomes one character.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Padded(const std::string& text, int width) {
    // At least one space always follows the text: "abc" at width 5 gets three spaces (6
    // characters), and text of 5 or more characters gets just one.
    return text.size() >= static_cast<std::size_t>(width)
               ? text + " "
               : text + std::string(static_cast<std::size_t>(width) - text.size() + 1, ' ');
}

}  // namespace parvolink::cli
