// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes one card's command as the command line runs it, every operation: whatever a hostile
// host answers, the task must not crash, a task that may not write (--check, or held and never
// let go) must never send a write, and a confirmed upgrade is done only once the card itself
// (its address, its MAC address) said it runs the file's version. The input's first line
// chooses the job (its first byte) and how it is run (the second: bit 0 --check, bit 1 held
// before writing, bit 2 an accounts file names the card). Each further line is a datagram as
// in the reply fuzzer: its first byte says whether the rest is encoded as a card would (bit 0),
// a second passes after it (bit 1), it comes from another address (bit 2), the host lets a
// held task write (bit 3), and the card's fetch of the firmware begins and ends whole (bit 4).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/DeviceConfiguration.h"
#include "core/fleet/CardTask.h"
#include "core/protocol/DatagramCodec.h"
#include "core/protocol/Messages.h"
#include "fuzz/FuzzLines.h"

namespace {

using namespace parvolink;
using fleet::CardTask;
using fleet::Job;

constexpr Ipv4Address kCard{198, 51, 100, 9};
constexpr Ipv4Address kOther{198, 51, 100, 8};
constexpr Ipv4Address kHost{198, 51, 100, 1};

constexpr const char* kFileVersion = "V2.40";

Job JobFor(unsigned char choice) {
    switch (choice % 12) {
        case 0:
            return Job{Operation::Identify};
        case 1:
            return Job{Operation::ReadConfiguration};
        case 2: {
            Job job{Operation::WriteConfiguration};
            job.changes = {{"telnet", "disabled"}, {"host-name", "rack-2"}};
            return job;
        }
        case 3:
            return Job{Operation::ResetConfiguration};
        case 4: {
            Job job{Operation::WriteUser};
            job.user = {.index = 1,
                        .name = "ops",
                        .level = 2,
                        .authPassword = "authpass1",
                        .privPassword = "privpass1"};
            return job;
        }
        case 5:
            return Job{Operation::ResetUsers};
        case 6:
            return Job{Operation::Audit};
        case 7: {
            Job job{Operation::WriteContext};
            job.context = "rack7";
            return job;
        }
        case 8:
            return Job{Operation::Backup};
        case 9:
        case 10: {
            // The file's version, confirmed by the card's return, or not asked for.
            Job job{Operation::Upgrade};
            job.firmwareSize = 1000;
            job.firmwareVersion = kFileVersion;
            job.confirm = choice % 12 == 9;
            job.confirmSeconds = 30;
            return job;
        }
        default: {
            // A backup put on the card, moving it to the other address.
            Job job{Operation::Restore};
            job.changes = {{"ip-address", "198.51.100.8"}, {"location", "Cellar"}};
            job.users = {{.index = 2, .name = "ops", .level = 0}};
            job.restoredContext = "site-a";
            job.withAddress = true;
            job.confirmSeconds = 30;
            return job;
        }
    }
}

// A Discover reply from the card's own address saying it runs the file's version, by MAC.
struct Return {
    std::string mac;
    bool fileVersion = false;
};
std::optional<Return> ReturnOf(const std::string& datagram, const Ipv4Address& from) {
    const auto reply = ParseReply(datagram);
    if (from != kCard || !reply || reply->command != ReplyCommand::Discover) {
        return std::nullopt;
    }
    const auto card = ParseDiscoverReply(reply->payload);
    if (!card) {
        return std::nullopt;
    }
    return Return{MacDigits(card->macAddress),
                  ReadVersion(card->version) == ReadVersion(kFileVersion)};
}

// A request's command is its second field; the card's own words (a MAC address "Reset", say)
// may follow in the others.
bool IsWrite(const Outgoing& send) {
    const std::string text = DatagramCodec::DecodeText(send.wire);
    const std::size_t start = text.find('\t');
    const std::string command =
        start == std::string::npos ? ""
                                   : text.substr(start + 1, text.find('\t', start + 1) - start - 1);
    for (const char* write : {"SetConfigure", "Reset", "SetSNMPv3", "ResetSNMPv3", "Upgrade"}) {
        if (command == write) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view header = fuzz::TakeLine(input);
    const unsigned char choice = header.empty() ? 0 : static_cast<unsigned char>(header[0]);
    const unsigned char how = header.size() < 2 ? 0 : static_cast<unsigned char>(header[1]);

    const Job job = JobFor(choice);
    CardTask task(kCard, "admin", "secret", kHost, job);
    std::vector<Return> returns;  // after the fetch ended
    const bool checkOnly = (how & 1) != 0;
    task.CheckOnly(checkOnly);
    task.HoldBeforeWriting((how & 2) != 0);
    if (how & 4) {
        std::string error;
        const auto accounts = Accounts::Parse("198.51.100.9 ops other\n", error);
        task.UseAccounts(std::make_shared<const Accounts>(*accounts), false);
    }
    bool letGo = false;  // the host said Proceed
    const auto take = [&](const std::vector<Outgoing>& sends) {
        for (const Outgoing& send : sends) {
            if (IsWrite(send) && (checkOnly || ((how & 2) && !letGo))) {
                std::abort();
            }
        }
    };

    take(task.Start());
    while (!input.empty() && !task.finished()) {
        std::string_view chunk = fuzz::TakeLine(input);
        if (chunk.empty()) {
            continue;
        }
        const auto mode = static_cast<unsigned char>(chunk.front());
        chunk.remove_prefix(1);
        const Ipv4Address from = (mode & 4) ? kOther : kCard;
        const std::string datagram =
            (mode & 1) ? DatagramCodec::EncodeText(chunk) : std::string(chunk);
        const bool fetched =
            job.operation == Operation::Upgrade && !task.expectsFetch() && task.writing();
        if (const auto back = ReturnOf(datagram, from); back && fetched) {
            returns.push_back(*back);
        }
        take(task.OnDatagram(datagram, from));
        if (mode & 2) {
            take(task.Tick());
        }
        if ((mode & 8) && task.held()) {
            letGo = true;
            take(task.Proceed());
        }
        if ((mode & 16) && task.expectsFetch()) {
            task.FetchStarted();
            task.FinishFetch(fleet::Result::Done, "Upgrade OK!");
        }
    }
    // A task given no more answers ends by its countdowns.
    for (int second = 0; second < 600 && !task.finished(); ++second) {
        take(task.Tick());
    }
    if (!task.finished() && !task.held()) {
        std::abort();
    }
    if (checkOnly && task.sentWrite()) {
        std::abort();
    }
    if (job.operation == Operation::Upgrade && job.confirm && task.sentWrite() &&
        task.result() == fleet::Result::Done) {
        const std::string own = MacDigits(task.card().macAddress);
        if (std::none_of(returns.begin(), returns.end(), [&own](const Return& back) {
                return back.fileVersion && back.mac == own;
            })) {
            std::abort();
        }
    }
    return 0;
}
