// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <algorithm>
#include <iostream>

#include "app/Version.h"
#include "app/cli/ExitCodes.h"
#include "app/cli/TerminalText.h"
#include "core/devices/Accounts.h"
#include "core/devices/DeviceList.h"

namespace parvolink::cli {
namespace {

// The head of the overview that HelpOverview prints, before the list of commands.
constexpr const char* kAbout =
    "usage: parvolink-cli COMMAND [OPTIONS] [ARGUMENTS]\n"
    "\n"
    "Works on the network management cards of UPS units, as the Parvolink window does.\n";

// The tail of the overview, printed after the list of commands. It holds the rules that every
// command shares.
constexpr const char* kConventions =
    "CARD is a card's IPv4 address; --all-discovered takes every card a discover finds.\n"
    "The card's password comes from PARVOLINK_PASSWORD, --password-file or a prompt;\n"
    "--accounts FILE gives each card its own.\n"
    "SNMP passwords from PARVOLINK_AUTH_PASSWORD and PARVOLINK_PRIV_PASSWORD or files.\n"
    "'parvolink-cli COMMAND --help' describes a command's options.\n"
    "Writes go to every card or to none: each card is checked first (--keep-going writes\n"
    "the cards that pass). A card already as asked is \"unchanged\" and not written;\n"
    "--check shows what a write would change and writes nothing.\n"
    "Exit codes: 0 done, 1 a card refused, answered \"Error\" or was written only in part\n"
    "(\"partial\"), 2 bad usage or input, 3 no response, 4 a local fault (a file that cannot\n"
    "be read), 5 audit found something at or above --fail-on; 130, 143 or 129 after SIGINT,\n"
    "SIGTERM or SIGHUP.\n";

// Thrown by Parse once a command's help is printed, so that ParseCommandLine ends with kDone
// without taking any options or cards. It carries nothing.
struct HelpShown {};

// Prints one line on standard error, prefixed with the program's name and, when one is given, the
// command's words. The line is passed through TerminalLine. It returns the code so that a caller
// can return it as the exit code, which is bad input unless another is given.
int Usage(const std::string& command, const std::string& line, int code = exitcode::kBadInput) {
    std::cerr << "parvolink-cli" << (command.empty() ? "" : " " + command) << ": "
              << TerminalLine(line) << "\n";
    return code;
}

// "a, b or c".
std::string Listed(const std::vector<std::string>& names) {
    // Example: {"table", "json", "csv"} gives "table, json or csv", one name gives that name
    // alone, and an empty list gives an empty text.
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    }
    return text;
}

// The overview's lines for the commands whose words begin with family (all: empty).
std::string CommandLines(const QString& family) {
    // Makes a fresh set of commands on each call, only to read their traits.
    std::string lines;
    for (const auto& command : MakeCommands()) {
        // Keeps only the commands whose first word is family. This relies on every command having
        // at least one word.
        if (!family.isEmpty() && command->traits().words.front() != family) {
            continue;
        }
        // The usage starts as the command's words joined by spaces. After the two-space indent,
        // Padded's width of 24 and its one space, summaries begin at column 27. That is the same
        // 27 spaces a usage of 24 or more characters is followed by on its next line.
        std::string usage = Text(command->traits().words.join(' '));
        const CommandTraits& traits = command->traits();
        // The synopsis, when set, is shown in place of the arguments. When both are empty, the
        // usage is the words alone.
        const char* synopsis = traits.synopsis != nullptr ? traits.synopsis : traits.arguments;
        if (*synopsis != '\0') {
            usage += std::string(" ") + synopsis;
        }
        // A long usage puts its summary under it, in the summaries' column.
        lines += "  " +
                 (usage.size() < 24 ? Padded(usage, 24) : usage + "\n" + std::string(27, ' ')) +
                 command->traits().summary + "\n";
    }
    return lines;
}

// The second words of the commands of family ("get", "set"...).
std::vector<std::string> Members(const QString& family) {
    // Follows MakeCommands' order. The result is empty when no command of two or more words begins
    // with family, and ParseCommandLine uses that to tell a family's word from an unknown word.
    std::vector<std::string> members;
    for (const auto& command : MakeCommands()) {
        if (command->traits().words.size() > 1 && command->traits().words.front() == family) {
            members.push_back(Text(command->traits().words.at(1)));
        }
    }
    return members;
}

// Matches exactly and case-sensitively against this command's own formats only, so a format that
// only other commands offer is refused here. The names are collected in the traits' order for the
// error message.
Format ParseFormat(const QString& text, const Command& command) {
    std::vector<std::string> names;
    for (const auto& [format, name] : command.traits().formats) {
        if (text == name) {
            return format;
        }
        names.emplace_back(name);
    }
    throw UsageError{"--format takes " + Listed(names) + ", not \"" + Text(text) + "\""};
}

// Turns one positional argument into an address. Anything that ParseStrictAddress refuses becomes
// a usage error that shows the text as given and an example address.
Ipv4Address Card(const QString& text) {
    const auto address = ParseStrictAddress(Text(text));
    // No card answers at the address of no host or of every host.
    if (!address || *address == Ipv4Address{0, 0, 0, 0} ||
        *address == Ipv4Address{255, 255, 255, 255}) {
        throw UsageError{"\"" + Text(text) + "\" is not a card's address (such as 192.168.1.10)"};
    }
    return *address;
}

// The options every command shares, as far as it takes them.
void AddSharedOptions(QCommandLineParser& parser, const Command& command) {
    // The names of the command's formats, for the --format help line. Its default, "table", is
    // what TakeSharedOptions parses when the option is not given.
    std::vector<std::string> formats;
    for (const auto& format : command.traits().formats) {
        formats.emplace_back(format.second);
    }
    parser.addOptions({
        {"format", QString::fromStdString("Output as " + Listed(formats) + " (default table)."),
         "FORMAT", "table"},
        {"lan", "The network to search, such as 192.168.1.0/24.", "ADDRESS/PREFIX"},
        {"interface", "Search the network of this interface.", "NAME"},
        {"large-sweep", "Discover a network larger than a /16 (it takes hours)."},
        {"output",
         "Write the output to FILE instead, replaced whole once it is complete (a "
         "temporary file renamed), as node_exporter's textfile collector needs.",
         "FILE"},
    });
    // A command that takes no cards gets only the options above. Everything below concerns cards.
    if (!command.traits().takesCards) {
        return;
    }
    if (command.traits().needsCardPassword) {
        parser.addOptions({
            {"account", "The cards' administrator account (default admin).", "NAME", "admin"},
            {"password-file", "Read the password from the first line of FILE.", "FILE"},
            {"accounts",
             "Each card's account and password from FILE: lines of CARD ACCOUNT PASSWORD, CARD "
             "an address, a MAC address or * (the first line naming a card wins). Readable by "
             "its owner only.",
             "FILE"},
        });
    }
    // A command on one card named takes no other: nothing of many cards is offered to it.
    const bool many = !command.traits().oneCard;
    // Kept as text because it appears both in the help line and as the option's default value.
    const QString parallel = QString::number(command.traits().defaultParallel);
    if (many) {
        parser.addOptions({
            {"parallel", "Work on at most N cards at once (default " + parallel + ").", "N",
             parallel},
            {"all-discovered", "Work on every card a discover finds."},
        });
    }
    if (command.traits().writes) {
        // Writes go to every card or to none, unless the user asks for the rest anyway.
        if (many) {
            // --keep-going concerns other cards, so a command on one card is not offered it.
            // --check is still offered to every command that writes.
            parser.addOption({"keep-going",
                              "Write the cards that pass their checks even when others do not "
                              "(by default nothing is written unless every card passes)."});
        }
        parser.addOption({"check",
                          "Identify, read and check every card, print what would change, and "
                          "write nothing."});
    }
}

// Its conditions mirror AddSharedOptions, so it reads only the options that were added for this
// command. Anything it does not set keeps CliOptions' defaults: for example, check and keepGoing
// stay false for a command that does not write.
void TakeSharedOptions(const QCommandLineParser& parser, const Command& command,
                       CliOptions& options) {
    // An option of one value given twice would keep only the last: say so instead.
    for (const QString& name : parser.optionNames()) {
        // Strips a leading "--" if there is one, because Repeatable takes the long name. For
        // example, "--format json --format csv" gives two values and is refused.
        const QString plain = name.startsWith("--") ? name.mid(2) : name;
        if (command.Repeatable(plain)) {
            continue;
        }
        if (parser.values(plain).size() > 1) {
            throw UsageError{"--" + Text(plain) + " is given more than once"};
        }
    }
    options.format = ParseFormat(parser.value("format"), command);
    // The two ways of choosing the network to search exclude each other. When neither is given,
    // lan stays empty and interfaceName stays empty.
    if (parser.isSet("lan") && parser.isSet("interface")) {
        throw UsageError{"give --lan or --interface, not both"};
    }
    if (parser.isSet("lan")) {
        // ParseNetwork gives no value for text it cannot read, and that becomes a usage error
        // showing the text as given.
        options.lan = ParseNetwork(Text(parser.value("lan")));
        if (!options.lan) {
            throw UsageError{"--lan takes a network such as 192.168.1.0/24, not \"" +
                             Text(parser.value("lan")) + "\""};
        }
    }
    options.interfaceName = Text(parser.value("interface"));
    options.largeSweep = parser.isSet("large-sweep");
    options.outputFile = Text(parser.value("output"));
    if (!command.traits().takesCards) {
        return;
    }
    if (command.traits().needsCardPassword) {
        // Refused when it has more than devices::kAccountLength characters. It defaults to "admin"
        // through the option's default value.
        options.account = Limited(parser.value("account"), devices::kAccountLength, "--account");
        options.passwordFile = Text(parser.value("password-file"));
        options.accountsFile = Text(parser.value("accounts"));
    }
    options.check = command.traits().writes && parser.isSet("check");
    // A command on one card works on exactly one, so parallel is fixed at 1. allDiscovered and
    // keepGoing keep their defaults because their options were never added.
    if (command.traits().oneCard) {
        options.parallel = 1;
        return;
    }
    // Must lie between 1 and the command's mostParallel. Number throws a usage error otherwise.
    options.parallel = Number(parser, "parallel", 1, command.traits().mostParallel);
    options.allDiscovered = parser.isSet("all-discovered");
    options.keepGoing = command.traits().writes && parser.isSet("keep-going");
}

// The steps run in order: options are added, the arguments are parsed, help is handled, shared
// options are taken, then the command's own Take removes the positional arguments that are not
// cards. Whatever is left is read as cards.
ParsedCommand Parse(std::unique_ptr<Command> command, const QStringList& rest) {
    QCommandLineParser parser;
    parser.setApplicationDescription(command->traits().description);
    parser.addHelpOption();
    AddSharedOptions(parser, *command);
    command->AddOptions(parser);
    // CARD is listed in the help only for a command whose arguments text is not empty.
    if (*command->traits().arguments != '\0') {
        parser.addPositionalArgument("CARD",
                                     "A card's IPv4 address, such as 192.168.1.10, or its MAC "
                                     "address (with ':', '-' or nothing between the bytes), "
                                     "which a discover finds.",
                                     command->traits().arguments);
    }
    // Used as the parser's program name, so that help and error texts name the command rather than
    // a path.
    const QString name = "parvolink-cli " + command->traits().words.join(' ');
    // Fails on unknown options or a missing value. Qt's error text becomes the usage line.
    if (!parser.parse(QStringList{name} + rest)) {
        throw UsageError{Text(parser.errorText())};
    }
    if (parser.isSet("help")) {
        // Qt names the program by the path it was started from.
        QString help = parser.helpText();
        help.replace(QCoreApplication::arguments().value(0), name);
        std::cout << Text(help);
        throw HelpShown{};
    }
    ParsedCommand parsed;
    // Shared options come before the command's own Take. Take sees positional before any of it is
    // read as cards.
    TakeSharedOptions(parser, *command, parsed.options);
    QStringList positional = parser.positionalArguments();
    command->Take(parser, positional);
    if (command->traits().takesCards) {
        for (const QString& card : positional) {
            // A word goes into macs when MacDigits finds digits in it and it is not a strict IPv4
            // address. Every other word must be a card's address, or Card throws.
            std::string digits = MacDigits(Text(card));
            if (!digits.empty() && !ParseStrictAddress(Text(card))) {
                parsed.options.macs.emplace_back(Text(card), std::move(digits));
                continue;
            }
            const Ipv4Address address = Card(card);
            std::vector<Ipv4Address>& cards = parsed.options.cards;
            // Repeated addresses are dropped and the first order is kept. MAC names are not
            // checked for repeats here.
            if (std::find(cards.begin(), cards.end(), address) == cards.end()) {
                cards.push_back(address);
            }
        }
        // --all-discovered alone is enough, since the discover supplies the cards.
        if (parsed.options.cards.empty() && parsed.options.macs.empty() &&
            !parsed.options.allDiscovered) {
            throw UsageError{"name at least one card, or give --all-discovered"};
        }
        // Counts addresses and MAC addresses together. For example, one address plus one MAC
        // address is two cards and is refused.
        if (command->traits().oneCard &&
            (parsed.options.cards.size() + parsed.options.macs.size() != 1 ||
             parsed.options.allDiscovered)) {
            throw UsageError{Text(command->traits().words.join(' ')) + " takes one card"};
        }
    }
    parsed.command = std::move(command);
    return parsed;
}

// A word that names a family of commands ("config", "snmpv3"), not a command by itself.
int FamilyOnly(const QStringList& words) {
    // Reached only when no command's full words match the start of the arguments but the first
    // word begins some commands.
    const QString family = words.front();
    // Help for the family is recognised only as its second word.
    const bool help = words.size() > 1 && (words.at(1) == "--help" || words.at(1) == "-h");
    if (help) {
        std::cout << "usage: parvolink-cli " << Text(family)
                  << " SUBCOMMAND [OPTIONS] [ARGUMENTS]\n"
                  << "\nsubcommands:\n"
                  << CommandLines(family) << "\n'parvolink-cli " << Text(family)
                  << " SUBCOMMAND --help' describes a subcommand's options.\n";
        return exitcode::kDone;
    }
    // Anything else after a family's word is bad usage, and the message lists the family's
    // members.
    return Usage("", "\"" + Text(words.join(' ')) + "\": " + Text(family) + " takes " +
                         Listed(Members(family)));
}

}  // namespace

std::string HelpOverview() {
    return std::string(kAbout) + "\ncommands:\n" + CommandLines("") + "\n" + kConventions;
}

std::variant<ParsedCommand, int> ParseCommandLine(const QStringList& arguments) {
    // The first argument is the program's path and is skipped.
    const QStringList words = arguments.mid(1);
    if (words.isEmpty()) {
        // With no arguments, the overview goes to standard error and the exit code is bad input.
        std::cerr << HelpOverview();
        return exitcode::kBadInput;
    }
    if (words.front() == "--help" || words.front() == "-h" || words.front() == "help") {
        std::cout << HelpOverview();
        return exitcode::kDone;
    }
    if (words.front() == "--version") {
        std::cout << "parvolink-cli " << kVersion << "\n";
        return exitcode::kDone;
    }
    // The first command whose words begin the arguments wins, in MakeCommands' order. A word list
    // shorter than a command's words never equals them, so "config" alone matches no two-word
    // command.
    for (auto& command : MakeCommands()) {
        const QStringList own = command->traits().words;
        if (words.mid(0, own.size()) == own) {
            try {
                return Parse(std::move(command), words.mid(own.size()));
            } catch (const UsageError& error) {
                // The command's words prefix the line. The code is the one the error carries, 2 by
                // default.
                return Usage(Text(own.join(' ')), error.line, error.code);
            } catch (const HelpShown&) {
                return exitcode::kDone;
            }
        }
    }
    // The first word names a family rather than a command.
    if (!Members(words.front()).empty()) {
        return FamilyOnly(words);
    }
    return Usage("", "unknown command \"" + Text(words.front()) + "\" (see parvolink-cli --help)");
}

}  // namespace parvolink::cli
