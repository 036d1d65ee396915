// SPDX-License-Identifier: GPL-3.0-or-later
// upgrade: each card fetches a firmware file from this program's TFTP server.
#include <cstring>

#include "app/cli/ExitCodes.h"
#include "app/cli/commands/Commands.h"
#include "app/cli/commands/Named.h"
#include "core/upgrade/FirmwareFile.h"
#include "core/upgrade/UpgradeChecks.h"
#include "shell/protocol/NetworkFailures.h"
#include "shell/upgrade/FirmwareServer.h"

namespace parvolink::cli::commands {
namespace {

// An upgrade serves at most as many transfers as the TFTP server holds.
constexpr int kParallelUpgrades = 10;
// How long an upgraded card may take to come back with the file's version: by default, and at
// most.
constexpr int kDefaultConfirmSeconds = 300;
constexpr int kLongestConfirmSeconds = 3600;

// A command whose calls share job_ and image_: Take fills job_ from the options and the file
// argument, CheckInput reads that file into image_ and records its size and version, and Serve
// gives the TFTP server that same image_, so Serve relies on CheckInput having loaded it first.
class Upgrade : public Named {
public:
    Upgrade()
        : Named({"upgrade"}, "FILE CARD...", "upgrade each card's firmware",
                "Serves FILE from this program's TFTP server on port 69 and has each card fetch "
                "it.") {
        traits_.writes = true;
        // Default and most are both kParallelUpgrades, so no more cards transfer at once than the
        // server holds transfers.
        traits_.defaultParallel = kParallelUpgrades;
        traits_.mostParallel = kParallelUpgrades;
    }
    fleet::Job Job() const override { return job_; }
    void AddOptions(QCommandLineParser& parser) const override {
        parser.addOptions({
            {"no-confirm",
             "Done once the file is transferred, without waiting for the card to come back."},
            {"confirm-timeout",
             "Wait at most SECONDS for a card to come back with the file's version (default " +
                 QString::number(kDefaultConfirmSeconds) + ").",
             "SECONDS", QString::number(kDefaultConfirmSeconds)},
            {"batch",
             "Upgrade N cards at a time (at most " + QString::number(kParallelUpgrades) +
                 "): each batch comes back before the next starts, and after a batch with a "
                 "failure the rest are held back.",
             "N"},
            {"only-older", "Leave alone each card already at the file's version or newer."},
        });
    }
    void Take(const QCommandLineParser& parser, QStringList& positional) override {
        job_.confirm = !parser.isSet("no-confirm");
        // When the option is not given, its declared default of 300 is its value; the bounds
        // passed are 1 and 3600.
        job_.confirmSeconds = Number(parser, "confirm-timeout", 1, kLongestConfirmSeconds);
        job_.onlyOlder = parser.isSet("only-older");
        if (parser.isSet("batch")) {
            // Read only when --batch is given; its upper bound is kParallelUpgrades, so a batch is
            // not allowed past the parallel limit.
            job_.batch = Number(parser, "batch", 1, kParallelUpgrades);
            // Holding back the rest after a failed batch and going on after a failure contradict
            // each other, so giving both is refused.
            if (parser.isSet("keep-going")) {
                throw UsageError{
                    "--batch stops after a failed batch and --keep-going goes on: "
                    "give one of them"};
            }
        }
        if (positional.isEmpty()) {
            throw UsageError{"name the firmware file"};
        }
        // takeFirst removes the file from positional, so what remains there is the list of cards.
        job_.firmware = Text(positional.takeFirst());
    }

    // The file first: nobody should type a password for an upgrade that cannot start. It is
    // read once, here: every card's flash is checked against it and served exactly it.
    std::optional<Fault> CheckInput() override {
        const std::filesystem::path& file = job_.firmware;
        // The size is tested before loading, so an oversized file is refused as bad input without
        // being read.
        if (TooLargeToServe(file)) {
            return Fault{exitcode::kBadInput, upgrade::kFileTooLarge.text};
        }
        // Load reports an errno value through error; when it stays 0, the message has no strerror
        // suffix.
        int error = 0;
        image_ = FirmwareImage::Load(file, firmware::kLargestServable, &error);
        if (!image_) {
            return Fault{exitcode::kLocalFault,
                         "cannot read the firmware file " + file.string() +
                             (error != 0 ? ": " + std::string(std::strerror(error)) : "")};
        }
        const std::string description = DescribeFirmware(image_->bytes());
        // A description equal to kNotCorrect means the bytes are no usable firmware: bad input,
        // not a local fault.
        if (description == firmware::kNotCorrect) {
            return Fault{exitcode::kBadInput,
                         file.string() + ": " + std::string(firmware::kNotCorrect)};
        }
        // Taken from the single read above, so every card is judged against the same size and
        // version.
        job_.firmwareSize = image_->bytes().size();
        job_.firmwareVersion = VersionOfDescription(description);
        return std::nullopt;
    }

    // The first callback gives the file's full path and its bare name; the reader callback ignores
    // the path asked for and always reads from the image loaded in CheckInput.
    std::optional<Fault> Serve(std::unique_ptr<FirmwareServer>& server) override {
        const std::filesystem::path file = job_.firmware;
        server = std::make_unique<FirmwareServer>(
            [file] {
                return ServedFirmware{file.string(), file.filename().string()};
            },
            std::chrono::milliseconds(100),
            [image = image_](const std::filesystem::path&) { return ReaderOf(image); });
        if (server->Open(kTftpPort)) {
            return std::nullopt;
        }
        // On a failed Open, failure() gives a reason and an optional remedy, added as "(reason);
        // to get it: remedy".
        const PortFailure& why = server->failure();
        return Fault{exitcode::kLocalFault,
                     mainwindow::kCannotOpenTftp.text + " (" + why.reason + ")" +
                         (why.remedy.empty() ? "" : "; to get it: " + why.remedy)};
    }

private:
    // Job() returns a copy of this, holding whatever Take and CheckInput have filled in.
    fleet::Job job_{Operation::Upgrade};
    // Shared with the server's reader callback; empty until CheckInput loads the file.
    std::shared_ptr<const FirmwareImage> image_;
};

}  // namespace

std::unique_ptr<Command> MakeUpgrade() {
    return std::make_unique<Upgrade>();
}

}  // namespace parvolink::cli::commands
