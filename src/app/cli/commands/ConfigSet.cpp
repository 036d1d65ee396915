// SPDX-License-Identifier: GPL-3.0-or-later
// config set: fields of each card's configuration changed, checked as the dialog checks them.
#include "app/cli/ExitCodes.h"
#include "app/cli/SmallFile.h"
#include "app/cli/commands/Commands.h"
#include "app/cli/commands/Named.h"
#include "core/fleet/SettingsText.h"

namespace parvolink::cli::commands {
namespace {

// A --from file of NAME=VALUE lines is small; more than this is not one.
constexpr std::size_t kLongestChangesFile = 64 * 1024;

fleet::FieldChange Change(const std::string& argument) {
    std::string error;
    if (auto change = fleet::ParseFieldChange(argument, error)) {
        return *change;
    }
    throw UsageError{error};
}

// NAME=VALUE lines; blank lines and lines starting with '#' are skipped. The fault, when the
// file cannot be read or a line is not such a change.
std::optional<Fault> ChangesFromFile(const std::string& path,
                                     std::vector<fleet::FieldChange>& changes) {
    std::string error;
    // Read whole: the file may be a pipe, whose end shows only once it is read.
    int code = exitcode::kBadInput;
    const auto text = ReadSmallFile(path, kLongestChangesFile, error, &code);
    if (!text) {
        return Fault{code, error};
    }
    try {
        for (const std::string& raw : fleet::TrimmedLines(*text)) {
            const QByteArray line = QByteArray::fromStdString(raw);
            if (!line.isEmpty() && !line.startsWith('#')) {
                changes.push_back(Change(CardText(line)));
            }
        }
    } catch (const UsageError& fault) {
        return Fault{fault.code, path + ": " + fault.line};
    }
    return std::nullopt;
}

class ConfigSet : public Named {
public:
    ConfigSet()
        : Named({"config", "set"}, "CARD... NAME=VALUE...",
                "change fields of each card's configuration",
                "Reads each card's configuration, changes the fields named, checks them as the "
                "configuration dialog does and writes them back.") {
        traits_.writes = true;
    }
    fleet::Job Job() const override { return job_; }
    void AddOptions(QCommandLineParser& parser) const override {
        parser.addOption({"from", "Read NAME=VALUE lines from FILE.", "FILE"});
    }
    void Take(const QCommandLineParser& parser, QStringList& positional) override {
        from_ = Text(parser.value("from"));
        QStringList cards;
        for (const QString& argument : positional) {
            if (argument.contains('=')) {
                job_.changes.push_back(Change(CardText(argument.toUtf8())));
            } else {
                cards << argument;
            }
        }
        positional = cards;
        if (job_.changes.empty() && from_.empty()) {
            throw UsageError{"name at least one NAME=VALUE to set"};
        }
    }
    // The file's changes come first, then those on the command line. Read here, not with the
    // options: a pipe may keep it waiting, and a signal must end that wait.
    std::optional<Fault> CheckInput() override {
        if (from_.empty()) {
            return std::nullopt;
        }
        std::vector<fleet::FieldChange> changes;
        if (auto fault = ChangesFromFile(from_, changes)) {
            return fault;
        }
        job_.changes.insert(job_.changes.begin(), changes.begin(), changes.end());
        if (job_.changes.empty()) {
            return Fault{exitcode::kBadInput, "name at least one NAME=VALUE to set"};
        }
        return std::nullopt;
    }

private:
    fleet::Job job_{Operation::WriteConfiguration};
    std::string from_;
};

}  // namespace

std::unique_ptr<Command> MakeConfigSet() {
    return std::make_unique<ConfigSet>();
}

}  // namespace parvolink::cli::commands
