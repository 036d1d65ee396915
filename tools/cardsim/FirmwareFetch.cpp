// SPDX-License-Identifier: GPL-3.0-or-later
#include "FirmwareFetch.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/upgrade/FirmwareFile.h"

namespace parvolink::cardsim {

FirmwareFetch::FirmwareFetch(in_addr card, in_addr server, const std::string& name, int stallAfter,
                             int ackDelayMs)
    : stallAfter_(stallAfter), ackDelayMs_(ackDelayMs) {
    // The socket is bound to the card's address with port 0, so the server sees the request come
    // from the card, on a port the system picks.
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = card;
    bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    // A TFTP read request: opcode 1 in two bytes, the file name, a zero byte, the mode "octet",
    // and a zero byte.
    std::string request("\0\1", 2);
    request += name;
    request.push_back('\0');
    request += "octet";
    request.push_back('\0');
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = server;
    to.sin_port = htons(69);
    sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

FirmwareFetch::~FirmwareFetch() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool FirmwareFetch::OnReadable() {
    unsigned char data[600];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n =
        recvfrom(fd_, data, sizeof data, 0, reinterpret_cast<sockaddr*>(&from), &length);
    // Opcode 5 is a TFTP error. Its text starts after the opcode and the error code, and strnlen
    // stops at the packet's end when no zero byte ends it.
    if (n >= 4 && data[0] == 0 && data[1] == 5) {
        // The server stopped the transfer: the card gives the fetch up, as a card does.
        const auto* text = reinterpret_cast<const char*>(data + 4);
        error_.assign(text, strnlen(text, static_cast<std::size_t>(n - 4)));
        error_ = error_.empty() ? "(no text)" : error_;
        return true;
    }
    // Anything other than a DATA packet (opcode 3) of at least four bytes is ignored.
    if (n < 4 || data[1] != 3) {
        return false;
    }
    const int block = (data[2] << 8) | data[3];
    // With stallAfter 3, blocks 1 to 3 are acknowledged and expected_ becomes 4. Every later
    // block, repeats of block 3 included, then goes unanswered, so the fetch never ends.
    if (stallAfter_ > 0 && expected_ > stallAfter_) {
        return false;  // hung: no more ACKs
    }
    if (block == expected_) {
        // The part of the version field (bytes 16388 to 16392) this block holds.
        const std::size_t start = received_;
        const std::size_t end = start + static_cast<std::size_t>(n - 4);
        for (std::size_t at = std::max(start, firmware::kVersionOffset);
             at < std::min(end, firmware::kVersionOffset + firmware::kVersionLength); ++at) {
            versionField_ += static_cast<char>(data[4 + at - start]);
        }
        received_ = end;
        ++expected_;
    } else if (block != expected_ - 1) {
        // A block that is neither the next one nor a repeat of the last one is dropped without an
        // acknowledgement.
        return false;
    }
    // A repeat of the last block is acknowledged again, and a new acknowledgement replaces one
    // still waiting. It is the last one when the block is the newest and carries fewer than 512
    // data bytes (516 with the header).
    pending_ = PendingAck{Clock::now() + std::chrono::milliseconds(ackDelayMs_),
                          {0, 4, data[2], data[3]},
                          from,
                          block == expected_ - 1 && n < 516};
    // With ackDelayMs 0 the acknowledgement goes out at once; otherwise the caller's later
    // SendDueAck sends it.
    return SendDueAck();
}

std::optional<FirmwareFetch::Clock::time_point> FirmwareFetch::AckDue() const {
    if (!pending_) {
        return std::nullopt;
    }
    return pending_->due;
}

bool FirmwareFetch::SendDueAck() {
    if (!pending_ || pending_->due > Clock::now()) {
        return false;
    }
    const PendingAck ack = *pending_;
    // The pending acknowledgement is cleared before sending, so each one goes out only once.
    pending_.reset();
    sendto(fd_, ack.bytes, sizeof ack.bytes, 0, reinterpret_cast<const sockaddr*>(&ack.to),
           sizeof ack.to);
    return ack.last;
}

}  // namespace parvolink::cardsim
