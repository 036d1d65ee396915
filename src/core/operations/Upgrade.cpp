// SPDX-License-Identifier: GPL-3.0-or-later
// Upgrading a card's firmware: the card is told to fetch the file from this PC's TFTP server,
// fetches it, flashes it and restarts; the run then asks it until it comes back running the
// file's version.
#include "core/config/ConfigurationFields.h"
#include "core/operations/Definition.h"
#include "core/protocol/Messages.h"
#include "core/upgrade/FirmwareFile.h"
#include "core/upgrade/UpgradeChecks.h"

namespace parvolink::operations {
namespace {

std::optional<std::string> FitsFlash(CardRun& run) {
    if (run.job.firmwareSize > FlashLimitBytes(run.card.flashSize)) {
        return OneLine(upgrade::kFlashMismatch.text);
    }
    return std::nullopt;
}

void VersionChanged(CardRun& run, const CardRun& /*before*/) {
    const std::string& file = run.job.firmwareVersion;
    const bool newEnough =
        run.job.onlyOlder && !file.empty() && ReadVersion(run.card.version) >= ReadVersion(file);
    if (!newEnough && (file.empty() || ReadVersion(run.card.version) != ReadVersion(file))) {
        run.changes.push_back({"version", run.card.version, file.empty() ? "(the file's)" : file});
    }
}

bool Confirms(CardRun& run) {
    return run.job.confirm;
}

}  // namespace

const OperationDef& UpgradeOperation() {
    static const OperationDef definition{
        .operation = Operation::Upgrade,
        .steps = {{.request = Step::Identify, .check = FitsFlash, .changes = VersionChanged},
                  {.request = Step::Upgrade},
                  {.kind = StepKind::Fetch},
                  {.kind = StepKind::Confirm, .runs = Confirms}},
        .setsSomething = true};
    return definition;
}

}  // namespace parvolink::operations
