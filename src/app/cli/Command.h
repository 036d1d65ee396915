// SPDX-License-Identifier: GPL-3.0-or-later
// A parvolink-cli command: what it is (its help, formats and headings, as data), its own options
// and checks, what every card's task does, its run as a list of stages (what is asked first, the
// cards, what is asked of them after, the report) and its output record. The program keeps only
// what every command shares: the checks and secrets, running the stages, signals and the output.
#pragma once

#include <QCommandLineParser>
#include <QJsonObject>
#include <QStringList>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/fleet/CardTask.h"
#include "core/snmp/SnmpTypes.h"
#include "core/snmp/UpsStatus.h"

namespace parvolink {
class FirmwareServer;
}

namespace parvolink::cli {

enum class Format { Table, Json, Csv, Prometheus, Conf };

// Cards worked on at once: by default, and at most.
constexpr int kDefaultParallel = 8;
constexpr int kMostParallel = 64;

// A usage error: the line to print. A file named that cannot be read is a local fault.
struct UsageError {
    std::string line;
    int code = 2;
};

// A fault found before any card is asked: the exit code and the line to print.
struct Fault {
    int code;
    std::string line;
};

// One output record in every format: the output prints the one asked for.
struct Record {
    QJsonObject json;
    std::vector<std::vector<std::string>> csv;  // rows of card texts
    std::string table;                          // whole lines
    std::string conf;                           // NAME=VALUE lines, or a comment
    std::optional<snmp::CardStatus> metrics;    // Prometheus
};

// A GET of sysObjectID.0 with credentials of a command's own, to see whether the agent answers
// them (audit: the community "public", a user's factory passphrase).
struct Probe {
    snmp::Credentials credentials;
};

// What is asked over SNMP of the cards: before their tasks, alongside them, or after.
struct SnmpQuestion {
    enum class Kind { UpsStatus, VerifyUser, VerifyUserJustWritten };
    Kind kind = Kind::UpsStatus;
    snmp::Credentials credentials;
    int timeoutMs = 1000;
    int retries = 2;  // each waited on longer than the one before (RetryTimer)
};

// What a command is, as data: its help, what it works on, and what it prints.
struct CommandTraits {
    // For the help: the words that name it, what follows them, what the overview shows after
    // the words (when more than the arguments), a line for the overview and its description.
    QStringList words{};
    const char* arguments = "";
    const char* synopsis = nullptr;
    const char* summary = "";
    const char* description = "";
    // Whether it works on cards (every command but discover), writes to them, and needs the
    // cards' password (identifying a card needs none).
    bool takesCards = true;
    bool writes = false;
    bool needsCardPassword = true;
    // It works on one card named (what it writes is one card's alone).
    bool oneCard = false;
    int defaultParallel = kDefaultParallel;
    int mostParallel = kMostParallel;
    std::vector<std::pair<Format, const char*>> formats = {
        {Format::Table, "table"}, {Format::Json, "json"}, {Format::Csv, "csv"}};
    // The output's heading: CSV's columns, and the table's first line (none by default).
    std::vector<std::string> heading = {"card", "result", "message"};
    std::string tableHeading{};
};

class Stage;

class Command {
public:
    explicit Command(CommandTraits traits) : traits_(std::move(traits)) {}
    virtual ~Command() = default;

    const CommandTraits& traits() const { return traits_; }

    // Its own options; then takes them, and the arguments that are not cards out of
    // positional. Take throws UsageError.
    virtual void AddOptions(QCommandLineParser& /*parser*/) const {}
    // Whether the option (its long name) may be given more than once, each time adding to it.
    virtual bool Repeatable(const QString& /*option*/) const { return false; }
    virtual void Take(const QCommandLineParser& parser, QStringList& positional) = 0;

    // Before the cards named are checked: the command's own files. Then, with the cards
    // checked, what it serves them (a TFTP server). Then its own secrets, after the cards'
    // password (read for account, the prompt's name).
    virtual std::optional<Fault> CheckInput() { return std::nullopt; }
    virtual std::optional<Fault> Serve(std::unique_ptr<FirmwareServer>& /*server*/) {
        return std::nullopt;
    }
    virtual std::optional<Fault> ReadSecrets(const std::string& /*account*/) {
        return std::nullopt;
    }

    // What every card's task does.
    virtual fleet::Job Job() const = 0;
    // Its run once the cards are known, in order: what is asked first, the cards, what is
    // asked of them after, the report.
    virtual std::vector<std::unique_ptr<Stage>> Stages() = 0;
    // A card's record, once it has ended.
    virtual Record Describe(const fleet::CardTask& task) const;
    // Labels the command adds to every Prometheus series (status --label).
    virtual snmp::Labels MetricLabels() const { return {}; }
    // The record of a card a discover found, for a command that lists them instead of taking
    // cards.
    virtual std::optional<Record> Found(const DeviceEntry& /*row*/) const { return std::nullopt; }

protected:
    CommandTraits traits_;
};

// Every command, fresh, in the order the help lists them.
std::vector<std::unique_ptr<Command>> MakeCommands();

// A text from the command line as the program handles it (the locale's 8 bits).
std::string Text(const QString& text);
// A value for a card, whose texts are Latin-1 as the window's: what the user wrote in UTF-8 is
// encoded so; bytes that are not UTF-8 are taken as Latin-1 already.
std::string CardText(const QByteArray& raw);
// The option's value as a number from low to high; throws UsageError otherwise.
int Number(const QCommandLineParser& parser, const QString& name, int low, int high);
// The text, when it has at most limit characters; throws UsageError naming it otherwise.
std::string Limited(const QString& text, std::size_t limit, const std::string& name);
// An SNMPv3 level by name or number; throws UsageError otherwise.
int Level(const QString& text);

// Where an SNMPv3 user's passwords come from.
struct UserPasswordFiles {
    std::string auth;
    std::string priv;
};
QList<QCommandLineOption> PasswordFileOptions();
UserPasswordFiles TakePasswordFiles(const QCommandLineParser& parser);
// Reads the SNMPv3 passwords a level needs, for owner (the prompt's name); refuses ones too
// short for keys when checkLength is set. The fault, or nothing when they were read.
std::optional<Fault> ReadUserPasswords(int level, const std::string& owner,
                                       const UserPasswordFiles& files, bool checkLength,
                                       std::string& auth, std::string& priv);

// Card texts are Latin-1, as the window reads them.
QString Latin1(const std::string& text);
// Text padded to width and one space.
std::string Padded(const std::string& text, int width);
// A card's record of card, result and message, in every format.
Record CardRecord(const std::string& card, const std::string& result, const std::string& message);

}  // namespace parvolink::cli
