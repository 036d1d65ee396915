// SPDX-License-Identifier: GPL-3.0-or-later
// backup: each card's settings kept in a file of a directory, named by the card's MAC address,
// rewritten only when what it holds changed, so that the directory under version control
// shows each real change and nothing else.
#include <QJsonArray>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "app/cli/ExitCodes.h"
#include "app/cli/TerminalText.h"
#include "app/cli/commands/Commands.h"
#include "app/cli/commands/Named.h"
#include "base/WholeFile.h"
#include "core/fleet/SettingsText.h"
#include "shell/files/LimitedFile.h"

namespace parvolink::cli::commands {
namespace {

namespace fs = std::filesystem;

// A backup file is a few kilobytes; a larger one in the directory is not one.
constexpr std::size_t kLargestBackup = 64 * 1024;

// What became of a card's file.
struct Kept {
    std::string state;  // "new", "changed" or "unchanged"
    std::string file;
    std::vector<fleet::Change> changes;
};

class Backup : public Named {
public:
    Backup()
        : Named({"backup"}, "DIR CARD...", "keep each card's settings in a file of DIR",
                "Reads each card's configuration and SNMPv3 users and keeps them in DIR, one "
                "file per card named by its MAC address, that config set --from reads. A file "
                "is rewritten only when what it holds changed; a card that does not answer "
                "keeps its last file.") {}
    fleet::Job Job() const override { return Operation::Backup; }
    void Take(const QCommandLineParser& parser, QStringList& positional) override {
        if (positional.isEmpty()) {
            throw UsageError{"name the directory to keep the files in"};
        }
        dir_ = Text(positional.takeFirst());
        everyCard_ = parser.isSet("all-discovered");
    }
    std::optional<Fault> CheckInput() override {
        std::error_code error;
        fs::create_directories(dir_, error);
        if (!fs::is_directory(dir_)) {
            return Fault{exitcode::kLocalFault,
                         "cannot keep backups in " + ForTerminal(dir_) +
                             (error ? ": " + error.message() : ": it is not a directory")};
        }
        return std::nullopt;
    }
    // The cards are read, then each file is written or left as it is.
    std::vector<std::unique_ptr<Stage>> Stages() override {
        return InOrder(CardTasks({.keep = true}),
                       ReportKept({.settle = [this](std::vector<fleet::CardTask>& tasks) {
                           SaveEach(tasks);
                       }}));
    }
    Record Describe(const fleet::CardTask& task) const override {
        const auto kept = kept_.find(task.address());
        if (kept == kept_.end()) {
            Record record = Command::Describe(task);
            record.json["mac-address"] = Latin1(task.card().macAddress);
            const auto missing = missingFiles_.find(task.address());
            if (missing != missingFiles_.end() && task.card().macAddress.empty()) {
                record.json["file"] = QString::fromStdString(missing->second);
            }
            return record;
        }
        const Kept& file = kept->second;
        Record record = CardRecord(FormatDottedAddress(task.address()), file.state, file.file);
        record.json["mac-address"] = Latin1(task.card().macAddress);
        record.json["file"] = QString::fromStdString(file.file);
        QJsonArray changes;
        for (const fleet::Change& change : file.changes) {
            changes.append(QJsonObject{{"field", QString::fromStdString(change.field)},
                                       {"before", QString::fromStdString(change.before)},
                                       {"after", QString::fromStdString(change.after)}});
            record.table += std::string(17, ' ') + TerminalLine(change.field) + ": " +
                            TerminalLine(change.before) + " -> " + TerminalLine(change.after) +
                            "\n";
        }
        record.json["changes"] = changes;
        return record;
    }

private:
    // A file of DIR, never through a link and never a pipe or a device: a file planted there
    // cannot make the run read or replace anything outside DIR, nor wait.
    static std::optional<std::string> ReadKept(const fs::path& path, LimitedFileFault& fault) {
        std::string bytes;
        fault = ReadLimitedFile(
            path.string(), {.limit = kLargestBackup, .regularOnly = true, .noLink = true}, bytes);
        return fault == LimitedFileFault::None ? std::optional<std::string>(bytes) : std::nullopt;
    }

    // Each card that answered gets its file, unless another card of the run gives its MAC
    // address too: then neither file is written, and each names the other.
    void SaveEach(std::vector<fleet::CardTask>& tasks) {
        std::map<std::string, std::vector<fleet::CardTask*>> byName;
        for (fleet::CardTask& task : tasks) {
            if (task.result() == fleet::Result::Done) {
                byName[fleet::BackupFileName(task.card().macAddress)].push_back(&task);
            }
        }
        for (fleet::CardTask& task : tasks) {
            const auto& claims = byName[fleet::BackupFileName(task.card().macAddress)];
            if (task.result() != fleet::Result::Done || claims.size() < 2 ||
                fleet::BackupFileName(task.card().macAddress).empty()) {
                Save(task);
                continue;
            }
            std::string others;
            for (const fleet::CardTask* other : claims) {
                if (other != &task) {
                    others += (others.empty() ? "" : ", ") + FormatDottedAddress(other->address());
                }
            }
            task.Fail(fleet::Result::Refused,
                      "its MAC address " + ForTerminal(task.card().macAddress) + " is given by " +
                          others + " too: no file is written for either");
        }
        if (everyCard_) {
            NameTheMissing(tasks);
        }
    }

    // A backup of the whole LAN names every card of DIR that did not answer: each file no card
    // of the run wrote or found unchanged is a card not heard from, at its last address.
    void NameTheMissing(std::vector<fleet::CardTask>& tasks) const {
        std::set<std::string> answered;  // the files of the cards that said who they are
        for (const fleet::CardTask& task : tasks) {
            answered.insert(fleet::BackupFileName(task.card().macAddress));
        }
        // By last address: two files claiming one address are named together.
        std::map<Ipv4Address, std::vector<std::string>> missing;
        for (const KeptFile& file : KeptFiles()) {
            if (answered.count(file.path.filename().string()) == 0) {
                missing[file.lastAddress.value_or(Ipv4Address{})].push_back(file.path.string());
            }
        }
        for (auto& [address, files] : missing) {
            std::sort(files.begin(), files.end());
            std::string named;
            for (const std::string& file : files) {
                named += (named.empty() ? "" : " and ") + ForTerminal(file);
            }
            const std::string last =
                address == Ipv4Address{} ? "no address it names" : "its last address";
            fleet::CardTask silent(address, "", "", {}, fleet::Job{Operation::Backup});
            silent.Fail(fleet::Result::NoResponse,
                        (files.size() > 1 ? "the cards of " + named + " claim one address; they "
                                          : "the card of " + named + " ") +
                            "did not answer the discover at " + last + ": its backup stays");
            missingFiles_[address] = files.front();
            tasks.push_back(std::move(silent));
        }
    }

    void Save(fleet::CardTask& task) {
        if (task.result() != fleet::Result::Done) {
            if (const auto last = LastFileOf(task.address())) {
                task.Fail(task.result(),
                          task.message() + " (its last backup stays: " + *last + ")");
            }
            return;
        }
        const std::string name = fleet::BackupFileName(task.card().macAddress);
        if (name.empty()) {
            task.Fail(fleet::Result::Refused, "its MAC address (\"" +
                                                  ForTerminal(task.card().macAddress) +
                                                  "\") cannot name a file");
            return;
        }
        const fs::path path = fs::path(dir_) / name;
        const std::string text = fleet::BackupText(task.card(), task.configuration(),
                                                   task.usersRead() ? &task.users() : nullptr);
        LimitedFileFault fault = LimitedFileFault::None;
        std::error_code error;
        const bool exists = fs::symlink_status(path, error).type() != fs::file_type::not_found;
        const auto old = exists ? ReadKept(path, fault) : std::optional<std::string>();
        if (exists && !old) {
            task.Fail(fleet::Result::LocalFault,
                      "cannot keep its backup: " + ForTerminal(path.string()) +
                          (fault == LimitedFileFault::NotAFile
                               ? " is a symbolic link or not a regular file; it is left as it is"
                           : fault == LimitedFileFault::TooLarge
                               ? " is too large to be a backup; it is left as it is"
                               : " cannot be read"));
            return;
        }
        if (old && *old == text) {
            kept_[task.address()] = {"unchanged", path.string(), {}};
            return;
        }
        if (const auto failure = WriteWholeFile(path.string(), text, AtLink::Refuse)) {
            task.Fail(fleet::Result::LocalFault,
                      "cannot write " + ForTerminal(path.string()) + ": " + *failure);
            return;
        }
        kept_[task.address()] = {
            old ? "changed" : "new", path.string(),
            old ? fleet::SettingsChanges(*old, text) : std::vector<fleet::Change>{}};
    }

    // A backup file of DIR (a regular file, never a link), with the address it last saw its
    // card at.
    struct KeptFile {
        fs::path path;
        std::optional<Ipv4Address> lastAddress;
    };
    std::vector<KeptFile> KeptFiles() const {
        std::vector<KeptFile> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir_, error)) {
            if (entry.path().extension() != ".conf" ||
                entry.symlink_status(error).type() != fs::file_type::regular) {
                continue;
            }
            LimitedFileFault fault = LimitedFileFault::None;
            const auto text = ReadKept(entry.path(), fault);
            const auto settings =
                text ? fleet::SettingsOf(*text) : std::map<std::string, std::string>();
            const auto at = settings.find("# address");
            files.push_back({entry.path(),
                             at != settings.end() ? ParseStrictAddress(at->second) : std::nullopt});
        }
        return files;
    }

    // The file of DIR that last held the card at address, if any.
    std::optional<std::string> LastFileOf(const Ipv4Address& address) const {
        for (const KeptFile& file : KeptFiles()) {
            if (file.lastAddress == address) {
                return file.path.string();
            }
        }
        return std::nullopt;
    }

    std::string dir_;
    bool everyCard_ = false;  // --all-discovered: the whole LAN is backed up
    std::map<Ipv4Address, Kept> kept_;
    // The cards of DIR not heard from, by their last address: a file of each.
    mutable std::map<Ipv4Address, std::string> missingFiles_;
};

}  // namespace

std::unique_ptr<Command> MakeBackup() {
    return std::make_unique<Backup>();
}

}  // namespace parvolink::cli::commands
