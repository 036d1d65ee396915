// SPDX-License-Identifier: GPL-3.0-or-later
// status: each card's UPS read over SNMP, with the UPS MIB of RFC 1628.
#include <QCommandLineParser>
#include <QJsonArray>
#include <map>

#include "app/cli/ExitCodes.h"
#include "app/cli/SmallFile.h"
#include "app/cli/SnmpStage.h"
#include "app/cli/TerminalText.h"
#include "app/cli/commands/Commands.h"
#include "app/cli/commands/SnmpReading.h"
#include "core/snmp/CardLabels.h"

namespace parvolink::cli::commands {
namespace {

using snmp::ReadingText;

// A reading in JSON: a name or text (SNMP texts are bytes; the UPS MIB's are ASCII, others are
// taken as Latin-1), else its number, with its tenths.
QJsonValue JsonOf(const snmp::UpsReading& reading) {
    if (reading.text) {
        return Latin1(*reading.text);
    }
    if (reading.decimals == 1) {
        return static_cast<double>(*reading.number) / 10;
    }
    return static_cast<qint64>(*reading.number);
}

// A line's reading's key without its table's name: "volts" of "input-volts".
std::string LineKey(const std::string& key) {
    for (const std::string prefix : {"input-", "output-"}) {
        if (key.starts_with(prefix)) {
            return key.substr(prefix.size());
        }
    }
    return key;
}

// A labels file names a card in a line of some 100 bytes: a thousand fleets' worth.
constexpr std::size_t kMostCardLabelsBytes = 1 << 20;

class Status : public SnmpReading {
public:
    Status()
        : SnmpReading({"status"}, true, "read each UPS's status over SNMP",
                      "Reads each card's UPS over SNMP (the UPS MIB of RFC 1628): battery, "
                      "charge, time left, voltages, load and alarms.") {
        traits_.formats.emplace_back(Format::Prometheus, "prometheus");
        traits_.heading.emplace_back("mac-address");
        for (const std::string& key : snmp::UpsReadingKeys()) {
            traits_.heading.push_back(key);
        }
        traits_.heading.emplace_back("alarms");
    }
    // Every card's agent is asked: a UPS of another make, or a card that does not say who it
    // is, is read all the same.
    std::vector<std::unique_ptr<Stage>> Stages() override {
        return AskEveryAgent(
            SnmpQuestion::Kind::UpsStatus,
            {.answered = [this](fleet::CardTask& task,
                                const snmp::Answer& answer) { Answered(task, answer); },
             .exitCode = [this](int worst,
                                Format format) { return ExitCode(worst, format, anyAnswered_); }});
    }
    bool Repeatable(const QString& option) const override { return option == "label"; }
    void AddOptions(QCommandLineParser& parser) const override {
        SnmpReading::AddOptions(parser);
        parser.addOption({"label",
                          "Add the label KEY=VALUE to every Prometheus series (repeatable): a "
                          "site, a room.",
                          "KEY=VALUE"});
        parser.addOption({"card-labels",
                          "Add each card's own labels to its Prometheus series from FILE: lines "
                          "of ADDRESS KEY=VALUE... (a name, a site; a value with blanks in "
                          "double quotes).",
                          "FILE"});
    }
    void Take(const QCommandLineParser& parser, QStringList& positional) override {
        SnmpReading::Take(parser, positional);
        for (const QString& label : parser.values("label")) {
            const std::string text = Text(label);
            const std::size_t equals = text.find('=');
            const std::string name = text.substr(0, equals);
            if (equals == std::string::npos || !snmp::IsFreeLabelName(name)) {
                throw UsageError{
                    "--label takes KEY=VALUE, KEY a label name of letters, digits "
                    "and _ other than address, mac, reason, state and source, not \"" +
                    ForTerminal(text) + "\""};
            }
            labels_.emplace_back(name, text.substr(equals + 1));
        }
        cardLabelsFile_ = Text(parser.value("card-labels"));
    }
    std::optional<Fault> CheckInput() override {
        if (cardLabelsFile_.empty()) {
            return std::nullopt;
        }
        std::string error;
        int code = exitcode::kBadInput;
        const auto text = ReadSmallFile(cardLabelsFile_, kMostCardLabelsBytes, error, &code);
        if (!text) {
            return Fault{code, error};
        }
        auto labels = snmp::CardLabels::Parse(*text, error);
        if (!labels) {
            return Fault{exitcode::kBadInput, cardLabelsFile_ + ": " + error};
        }
        cardLabels_ = std::move(*labels);
        return std::nullopt;
    }
    snmp::Labels MetricLabels() const override { return labels_; }
    // The Prometheus text is whole and says which cards answered (parvolink_ups_snmp_up): a
    // textfile job that writes it should keep it, so a card that did not answer ends the run
    // well. Not when none answered: the whole site, or the credentials, failed, and the job
    // must say so. Local faults and bad usage still end it badly.
    static int ExitCode(int worst, Format format, bool anyAnswered) {
        const bool cardsOnly = worst == exitcode::kRefused || worst == exitcode::kNoResponse;
        return format == Format::Prometheus && cardsOnly && anyAnswered ? exitcode::kDone : worst;
    }
    void Answered(fleet::CardTask& task, const snmp::Answer& answer) {
        auto [result, message] = Verdict(answer);
        if (result == fleet::Result::Done && !answer.errorStatus.empty()) {
            // An answer that is an error (SNMPv1's noSuchName, say) carries no readings.
            result = fleet::Result::Refused;
        }
        task.Fail(result, message);
        anyAnswered_ = anyAnswered_ || result == fleet::Result::Done;
        readings_[task.address()] = snmp::ReadUpsStatus(answer.values);
    }

    Record Describe(const fleet::CardTask& task) const override {
        Record record = Command::Describe(task);
        const std::string card = FormatDottedAddress(task.address());
        const std::string& mac = task.card().macAddress;
        const auto asked = readings_.find(task.address());
        if (asked == readings_.end()) {
            // Never asked (a signal came first): it is not up.
            record.metrics = {card,
                              Utf8FromLatin1(mac),
                              snmp::Outcome::NoResponse,
                              {},
                              Utf8FromLatin1(task.message()),
                              cardLabels_.For(task.address())};
            return record;
        }
        const bool done = task.result() == fleet::Result::Done;
        // One rule for every format: the readings of a card that answered without an error.
        const std::vector<snmp::UpsReading> readings =
            done ? asked->second : std::vector<snmp::UpsReading>{};
        record.metrics = {card,
                          Utf8FromLatin1(mac),
                          done ? snmp::Outcome::Answered : snmp::Outcome::NoResponse,
                          readings,
                          Utf8FromLatin1(task.message()),
                          cardLabels_.For(task.address())};
        record.json["mac-address"] = Latin1(mac);
        QJsonObject ups;
        std::map<std::pair<std::string, int>, QJsonObject> lines;  // by table, then line
        QJsonArray alarms;
        std::string alarmNames;
        std::string block = card + "  " + ForTerminal(mac) + "\n";
        record.csv.front().push_back(mac);
        for (const snmp::UpsReading& reading : readings) {
            const std::string text = ReadingText(reading);
            if (reading.key == snmp::kAlarmKey) {
                alarms.append(Latin1(text));
                alarmNames += (alarmNames.empty() ? "" : " ") + text;
                continue;
            }
            if (reading.line > 0) {
                const std::string table = reading.key.starts_with("input-") ? "input" : "output";
                QJsonObject& line = lines[{table, reading.line}];
                line["line"] = reading.line;
                line[Latin1(LineKey(reading.key))] = JsonOf(reading);
                block +=
                    "  " +
                    Padded(table + " " + std::to_string(reading.line) + " " + LineKey(reading.key),
                           19) +
                    ForTerminal(text) + "\n";
                continue;
            }
            if (reading.text || reading.number) {
                ups[Latin1(reading.key)] = JsonOf(reading);
            }
            record.csv.front().push_back(text);
            block += "  " + Padded(reading.key, 19) + ForTerminal(text) + "\n";
        }
        record.csv.front().push_back(alarmNames);
        if (done) {
            for (const auto& [where, line] : lines) {
                const QString key = Latin1(where.first + "-lines");
                QJsonArray table = ups[key].toArray();
                table.append(line);
                ups[key] = table;
            }
            ups["alarms"] = alarms;
            block += "  " + Padded("alarms", 19) + ForTerminal(alarmNames) + "\n";
            record.json["ups"] = ups;
            record.table = block;
        }
        return record;
    }

private:
    std::map<Ipv4Address, std::vector<snmp::UpsReading>> readings_;
    snmp::Labels labels_;
    std::string cardLabelsFile_;
    snmp::CardLabels cardLabels_;
    bool anyAnswered_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeStatus() {
    return std::make_unique<Status>();
}

}  // namespace parvolink::cli::commands
