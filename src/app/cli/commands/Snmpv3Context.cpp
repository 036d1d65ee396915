// SPDX-License-Identifier: GPL-3.0-or-later
// snmpv3 context: the SNMPv3 context name of each card.
#include "app/cli/commands/Commands.h"
#include "app/cli/commands/Named.h"
#include "core/config/UsmConfiguration.h"

namespace parvolink::cli::commands {
namespace {

class Snmpv3Context : public Named {
public:
    Snmpv3Context()
        : Named({"snmpv3", "context"}, "CARD... NAME", "write each card's SNMPv3 context name",
                "Writes the SNMPv3 context name.") {
        traits_.writes = true;
    }
    fleet::Job Job() const override { return job_; }
    // The context name is the last positional word, as in "CARD... NAME"; takeLast removes it, so
    // the words left are the cards. An empty list is a usage error.
    void Take(const QCommandLineParser&, QStringList& positional) override {
        if (positional.isEmpty()) {
            throw UsageError{"name the context"};
        }
        job_.context = Limited(positional.takeLast(), usm::kTextLength, "the context name");
    }

private:
    // job_ starts as a WriteContext job; Take fills in its context and Job hands out that copy.
    fleet::Job job_{Operation::WriteContext};
};

}  // namespace

std::unique_ptr<Command> MakeSnmpv3Context() {
    return std::make_unique<Snmpv3Context>();
}

}  // namespace parvolink::cli::commands
