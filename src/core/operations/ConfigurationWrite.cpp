// SPDX-License-Identifier: GPL-3.0-or-later
// Writing settings of a card's configuration: the record is read, the job's fields are put in
// it with the checks of the window's form, and the whole record is written back.
#include "core/operations/ConfigurationWrite.h"

#include "core/config/DeviceConfiguration.h"
#include "core/operations/Definition.h"

namespace parvolink::operations {

std::optional<std::string> PutFields(CardRun& run) {
    DeviceConfiguration changed = run.configuration;
    if (auto error = ApplyFieldChanges(run.job.changes, GatesFor(run.card.version, run.card.model),
                                       changed)) {
        return error;
    }
    // The form writes one bit of each class's pair where a card may hold either: the same
    // access keeps the card's own bits, so that the card's own settings change nothing.
    if (AllowAnyOf(changed.userLimitation) == AllowAnyOf(run.configuration.userLimitation)) {
        changed.userLimitation = run.configuration.userLimitation;
    }
    run.configuration = changed;
    return std::nullopt;
}

void FieldsChanged(CardRun& run, const CardRun& before) {
    const DialogGates gates = GatesFor(run.card.version, run.card.model);
    const std::vector<NamedValue> was = ReadConfigurationFields(before.configuration, gates);
    const std::vector<NamedValue> is = ReadConfigurationFields(run.configuration, gates);
    const std::size_t earlier = run.changes.size();
    for (std::size_t i = 0; i < was.size() && i < is.size(); ++i) {
        if (was[i].value != is[i].value) {
            run.changes.push_back({was[i].name, was[i].value, is[i].value});
        }
    }
    // Every field the card shows is compared: a record that differs in none says the same.
    if (run.changes.size() == earlier) {
        run.configuration = before.configuration;
    }
}

std::string RecordPayload(const CardRun& run) {
    return SetConfigurePayload(run.configuration);
}

bool MovesCard(CardRun& run) {
    Ipv4Address at{};
    return ParseDottedAddress(run.card.ipAddress, at) && at != run.configuration.ipAddr;
}

namespace {

std::optional<std::string> EveryCardTakes(const Job& job) {
    // Each value on its own into a record every field of which a card may have: the form's
    // checks are each about one field, so what this refuses every card refuses.
    const DialogGates everything{true, true, false};
    for (const FieldChange& change : job.changes) {
        DeviceConfiguration record = NeutralConfiguration();
        if (auto error = ApplyFieldChanges({change}, everything, record)) {
            return error;
        }
    }
    return std::nullopt;
}

}  // namespace

DeviceConfiguration NeutralConfiguration() {
    DeviceConfiguration neutral;
    neutral.ipAddr = {192, 0, 2, 10};
    neutral.subnetMask = {255, 255, 255, 0};
    neutral.httpPort = 80;
    neutral.telnetPort = 23;
    neutral.year = 2026;
    neutral.month = 1;
    neutral.day = 1;
    neutral.userLimitationPresent = true;
    return neutral;
}

const OperationDef& WriteConfigurationOperation() {
    static const OperationDef definition{
        .operation = Operation::WriteConfiguration,
        .steps = {steps::kIdentify,
                  steps::kReadConfiguration,
                  {.kind = StepKind::Edit, .check = PutFields, .changes = FieldsChanged},
                  {.kind = StepKind::Vacant, .runs = MovesCard},
                  {.request = Step::SetConfigure, .payload = RecordPayload}},
        .setsSomething = true,
        .checkWithoutCard = EveryCardTakes};
    return definition;
}

}  // namespace parvolink::operations
