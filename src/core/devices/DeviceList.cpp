// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/devices/DeviceList.h"

#include "base/SecretsInMemory.h"

namespace parvolink {

// Column 0 to 7 map to the row's texts; any other column gives a static empty string, so the
// returned reference stays valid whatever the index.
const std::string& devices::ColumnText(const DeviceEntry& row, std::size_t column) {
    static const std::string kEmpty;
    switch (column) {
        case 0:
            return row.ipAddress;
        case 1:
            return row.hostName;
        case 2:
            return row.account;
        case 3:
            return row.passwordMask;
        case 4:
            return row.version;
        case 5:
            return row.model;
        case 6:
            return row.macAddress;
        case 7:
            return row.flashSize;
        default:
            return kEmpty;
    }
}

const DeviceEntry* DeviceList::selectedRow() const {
    // Relies on selected_ being kNone or an index inside rows_, which Select, Remove and Clear
    // keep.
    return selected_ == kNone ? nullptr : &rows_[static_cast<std::size_t>(selected_)];
}

void DeviceList::Select(int index) {
    // A negative or too large index clears the selection instead of failing.
    selected_ = index >= 0 && static_cast<std::size_t>(index) < rows_.size() ? index : kNone;
}

std::optional<std::size_t> DeviceList::Append(DeviceEntry entry) {
    if (full()) {
        return std::nullopt;
    }
    // Values are cut to the card's limits rather than refused; the selection is not moved.
    entry.account.resize(std::min(entry.account.size(), devices::kAccountLength));
    entry.password.resize(std::min(entry.password.size(), devices::kPasswordLength));
    rows_.push_back(std::move(entry));
    return rows_.size() - 1;
}

void DeviceList::SetAccount(std::size_t index, std::string_view account,
                            std::string_view password) {
    DeviceEntry& entry = rows_.at(index);
    entry.account = account.substr(0, devices::kAccountLength);
    entry.password = password.substr(0, devices::kPasswordLength);
    // The mask marks a password as set without showing it.
    entry.passwordMask = devices::kPasswordSet;
    KeepSecretsOutOfDumps();
}

void DeviceList::Remove(std::size_t index) {
    if (index >= rows_.size()) {
        return;
    }
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    if (rows_.empty()) {
        selected_ = kNone;
    } else {
        // The selection moves to the row now at the removed index, or to the last row: removing
        // index 2 of 3 rows selects index 1.
        selected_ = static_cast<int>(std::min(index, rows_.size() - 1));
    }
}

int DeviceList::FindRowByIp(std::string_view key) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // An exact text comparison; the first matching row wins.
        if (rows_[i].ipAddress == key) {
            return static_cast<int>(i);
        }
    }
    return kNone;
}

void DeviceList::Clear() {
    rows_.clear();
    selected_ = kNone;
}

}  // namespace parvolink
