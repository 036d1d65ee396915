// SPDX-License-Identifier: GPL-3.0-or-later
// nut-config: ups.conf sections for Network UPS Tools' snmp-ups driver, one per card.
#include "core/snmp/NutConfig.h"

#include <map>

#include "app/cli/SnmpStage.h"
#include "app/cli/TerminalText.h"
#include "app/cli/commands/Commands.h"
#include "app/cli/commands/SnmpReading.h"

namespace parvolink::cli::commands {
namespace {

class NutConfig : public SnmpReading {
public:
    NutConfig()
        : SnmpReading({"nut-config"}, true, "print ups.conf sections for NUT's snmp-ups driver",
                      "Prints ups.conf sections for Network UPS Tools' snmp-ups driver, one per "
                      "agent that answers: named by the card's host name, else by the agent's "
                      "sysName, else by its address.") {
        traits_.formats = {{Format::Table, "table"}};  // ups.conf text is all it prints
    }
    void AddOptions(QCommandLineParser& parser) const override {
        SnmpReading::AddOptions(parser);
        parser.addOption({"include-secrets", "Print the passwords or the community too."});
    }
    void Take(const QCommandLineParser& parser, QStringList& positional) override {
        SnmpReading::Take(parser, positional);
        includeSecrets_ = parser.isSet("include-secrets");
    }
    // Each section is proved before it is printed, as NUT's own scanner lists only the devices
    // that answered with the credentials given: one GET with them of every card's agent, which
    // also says the agent's own name.
    std::vector<std::unique_ptr<Stage>> Stages() override {
        return AskEveryAgent(
            SnmpQuestion::Kind::VerifyUser,
            {.answered = [this](fleet::CardTask& task,
                                const snmp::Answer& answer) { Answered(task, answer); },
             .whole = [this](const std::vector<fleet::CardTask>& cards,
                             std::ostream& errors) { return Whole(cards, errors); }});
    }

private:
    void Answered(fleet::CardTask& task, const snmp::Answer& answer) {
        auto [result, message] = Verdict(answer);
        task.Fail(result, result == fleet::Result::Done ? "" : "not configured: " + message);
        if (result == fleet::Result::Done) {
            proven_[task.address()] = Utf8FromLatin1(snmp::SystemName(answer.values));
        }
    }
    // A section for every agent that answered, named by its card when the card said who it
    // is, else by the agent.
    std::string Whole(const std::vector<fleet::CardTask>& cards, std::ostream& errors) const {
        std::vector<snmp::NutCard> sections;
        for (const fleet::CardTask& task : cards) {
            const std::string card = FormatDottedAddress(task.address());
            const auto proven = proven_.find(task.address());
            if (proven != proven_.end()) {
                sections.push_back({card, Utf8FromLatin1(task.card().hostName),
                                    Utf8FromLatin1(task.card().macAddress), proven->second});
            } else {
                errors << "parvolink-cli: " << card << ": " << ForTerminal(task.message()) << "\n";
            }
        }
        return snmp::NutSections(sections, credentials(), includeSecrets_);
    }

    bool includeSecrets_ = false;
    // The cards whose agents answered the credentials, with the agent's own name.
    std::map<Ipv4Address, std::string> proven_;
};

}  // namespace

std::unique_ptr<Command> MakeNutConfig() {
    return std::make_unique<NutConfig>();
}

}  // namespace parvolink::cli::commands
