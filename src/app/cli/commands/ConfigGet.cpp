// SPDX-License-Identifier: GPL-3.0-or-later
// config get: each card's configuration, by field name.
#include <algorithm>

#include "app/cli/TerminalText.h"
#include "app/cli/commands/Commands.h"
#include "app/cli/commands/Named.h"
#include "core/config/ConfigurationFields.h"
#include "core/fleet/SettingsText.h"

namespace parvolink::cli::commands {
namespace {

class ConfigGet : public Named {
public:
    ConfigGet()
        : Named({"config", "get"}, "CARD...", "print each card's configuration",
                "Reads each card's configuration and prints it by field name.") {
        // The heading holds every field name any card may have, in the order Describe later fills
        // the CSV row, so rows from cards with different fields line up under one heading.
        for (const std::string_view name : fleet::ConfigurationFieldNames()) {
            traits_.heading.emplace_back(name);
        }
        // The NAME=VALUE lines config set --from reads, as a backup holds them.
        traits_.formats.emplace_back(Format::Conf, "conf");
    }
    fleet::Job Job() const override { return Operation::ReadConfiguration; }
    void Take(const QCommandLineParser&, QStringList&) override {}

    Record Describe(const fleet::CardTask& task) const override {
        Record record = Command::Describe(task);
        // A card whose read did not end Done gets only the base record: no configuration, table
        // block, CSV cells or conf text.
        if (task.result() != fleet::Result::Done) {
            return record;
        }
        // Only the fields this card's version and model allow are read out, so the list can be
        // shorter than the heading.
        const auto fields = fleet::ReadConfigurationFields(
            task.configuration(), GatesFor(task.card().version, task.card().model));
        QJsonObject configuration;
        std::string block = FormatDottedAddress(task.address()) + "\n";
        for (const fleet::NamedValue& field : fields) {
            // A numeric field goes into the JSON as an integer, converted with std::stoi; every
            // other field stays a string.
            configuration[Latin1(field.name)] =
                field.number ? QJsonValue(std::stoi(field.value)) : QJsonValue(Latin1(field.value));
            // Names padded to 21 columns line the values up in the table block beneath the card's
            // address.
            block += "  " + Padded(field.name, 21) + ForTerminal(field.value) + "\n";
        }
        record.json["version"] = Latin1(task.card().version);
        record.json["configuration"] = configuration;
        // Every column of the heading, empty for a field this card does not have.
        for (const std::string_view name : fleet::ConfigurationFieldNames()) {
            // A linear search per heading name: a field this card lacks leaves an empty cell, so
            // each card's row has as many cells as the heading has names.
            const auto it =
                std::find_if(fields.begin(), fields.end(),
                             [&](const fleet::NamedValue& f) { return f.name == name; });
            record.csv.front().push_back(it == fields.end() ? "" : it->value);
        }
        record.table = block;
        // The conf text opens with a comment naming the card's address, then the card's settings
        // lines.
        record.conf = "# " + FormatDottedAddress(task.address()) + "\n" +
                      fleet::SettingsLines(task.card(), task.configuration());
        return record;
    }
};

}  // namespace

std::unique_ptr<Command> MakeConfigGet() {
    return std::make_unique<ConfigGet>();
}

}  // namespace parvolink::cli::commands
