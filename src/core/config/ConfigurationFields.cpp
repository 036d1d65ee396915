// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/config/ConfigurationFields.h"

#include <algorithm>

#include "base/Utf8Text.h"

namespace parvolink::fleet {
namespace {

using Form = ConfigurationForm;

// Kind decides which Form member a Field points at and how Read and Write turn it into text and
// back.
enum class Kind { Text, Address, Switch, Port, TimeSource, TimeZone, Date, Time, Access };

// One named field: where it sits in the dialog's form, and how long a text may be.
struct Field {
    std::string_view name;
    Kind kind;
    // Used by Text, Port, Date and Time fields; TimeSource, TimeZone and Access have no pointer
    // and reach their Form members directly in Read and Write.
    std::string Form::*text = nullptr;
    // Set only for Address fields.
    Form::AddressFields Form::*address = nullptr;
    // Set only for Switch fields.
    int Form::*choice = nullptr;
    std::size_t limit = 0;  // Text: the longest value the card keeps
    int userClass = 0;      // Access: 0 administrator, 1 device manager, 2 read-only user
};

// Named once because Shows hides this field by its name when gates.projector is set.
constexpr std::string_view kReadOnlyAccess = "access-read-only";

// The record's order.
const std::vector<Field>& Fields() {
    using namespace configuration;
    // Built on the first call and kept; FindField returns the first match, which is the only one
    // since all names differ.
    static const std::vector<Field> fields = {
        {"contact", Kind::Text, &Form::systemContact, nullptr, nullptr, kContactLength},
        {"host-name", Kind::Text, &Form::netbiosName, nullptr, nullptr, kNetbiosLength},
        // What the record holds (the dialog's box takes 16): a card's own location restores.
        {"location", Kind::Text, &Form::systemLocation, nullptr, nullptr, kLocationLength},
        {"ip-address", Kind::Address, nullptr, &Form::ipAddr},
        {"subnet-mask", Kind::Address, nullptr, &Form::subnetMask},
        {"gateway", Kind::Address, nullptr, &Form::gatewayAddr},
        {"dns", Kind::Address, nullptr, &Form::dnsAddr},
        {"dhcp", Kind::Switch, nullptr, nullptr, &Form::dhcp},
        {"http", Kind::Switch, nullptr, nullptr, &Form::http},
        {"telnet", Kind::Switch, nullptr, nullptr, &Form::telnet},
        {"http-port", Kind::Port, &Form::httpPort},
        {"telnet-port", Kind::Port, &Form::telnetPort},
        {"time-source", Kind::TimeSource},
        {"time-zone", Kind::TimeZone},
        {"sntp-server-1", Kind::Text, &Form::timeServer1, nullptr, nullptr, kTimeServer1Length},
        {"sntp-server-2", Kind::Text, &Form::timeServer2, nullptr, nullptr, kTimeServer2Length},
        {"date", Kind::Date, &Form::date},
        {"time", Kind::Time, &Form::time},
        {"access-administrator", Kind::Access, nullptr, nullptr, nullptr, 0, 0},
        {"access-device-manager", Kind::Access, nullptr, nullptr, nullptr, 0, 1},
        {kReadOnlyAccess, Kind::Access, nullptr, nullptr, nullptr, 0, 2},
    };
    return fields;
}

// A linear search; nullptr for an unknown name, which each caller turns into false or an error
// line.
const Field* FindField(std::string_view name) {
    const auto& fields = Fields();
    const auto it =
        std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == name; });
    return it == fields.end() ? nullptr : &*it;
}

// An octet with no value is written as 0: 192, 168, none, 10 reads 192.168.0.10.
std::string AddressText(const Form::AddressFields& fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        text += (i ? "." : "") + std::to_string(fields[i].value_or(0));
    }
    return text;
}

// Four decimal numbers from 0 to 255, as the address box takes them.
std::optional<Form::AddressFields> ParseAddress(std::string_view text) {
    const auto address = ParseStrictAddress(text);
    if (!address) {
        return std::nullopt;
    }
    return Form::AddressFields{(*address)[0], (*address)[1], (*address)[2], (*address)[3]};
}

bool ContiguousMask(const Ipv4Address& mask) {
    const std::uint32_t bits = (std::uint32_t{mask[0]} << 24) | (std::uint32_t{mask[1]} << 16) |
                               (std::uint32_t{mask[2]} << 8) | std::uint32_t{mask[3]};
    const std::uint32_t zeros = ~bits;
    return (zeros & (zeros + 1)) == 0;  // the zeros are one run at the end
}

// A choice between two words: index 0 or 1, or nothing for another word.
std::optional<int> ParseChoice(std::string_view value, std::string_view first,
                               std::string_view second) {
    // Matched exactly and case-sensitively, so "Enabled" is refused.
    if (value == first) {
        return 0;
    }
    if (value == second) {
        return 1;
    }
    return std::nullopt;
}

bool Shows(const Field& field, const DialogGates& gates, bool userLimitationPresent) {
    if (field.kind != Kind::Access) {
        return true;
    }
    // Access fields appear only when the record carries user limitation, and the read-only one
    // does not appear when gates.projector is set.
    return userLimitationPresent && !(gates.projector && field.name == kReadOnlyAccess);
}

NamedValue Read(const Field& field, const Form& form) {
    switch (field.kind) {
        case Kind::Text:
        case Kind::Date:
        case Kind::Time:
            return {std::string(field.name), form.*field.text};
        case Kind::Port:
            // A port differs from plain text only in the true passed along with it.
            return {std::string(field.name), form.*field.text, true};
        case Kind::Address:
            return {std::string(field.name), AddressText(form.*field.address)};
        case Kind::Switch:
            // The form keeps 0 for enabled and 1 for disabled, the order ParseChoice gives in
            // Write.
            return {std::string(field.name), form.*field.choice == 0 ? "enabled" : "disabled"};
        case Kind::TimeSource:
            return {std::string(field.name), form.timeSource == 0 ? "sntp" : "manual"};
        case Kind::TimeZone:
            // A negative timeZone reads as an empty value; otherwise it is the index Write stores.
            return {std::string(field.name), form.timeZone < 0
                                                 ? ""
                                                 : std::string(configuration::kTimeZoneNames.at(
                                                       static_cast<std::size_t>(form.timeZone)))};
        case Kind::Access:
            return {
                std::string(field.name),
                form.limitation.at(static_cast<std::size_t>(field.userClass)) == 0 ? "lan" : "any"};
    }
    // Reached only for a Kind value outside the enumerators.
    return {};
}

// Puts value into field's control; the error line when the control cannot take it.
std::optional<std::string> Write(const Field& field, const std::string& value, Form& form) {
    const std::string name(field.name);
    switch (field.kind) {
        case Kind::Text:
            // size() counts bytes, so a UTF-8 character uses as much of the limit as it has bytes.
            if (value.size() > field.limit) {
                return name + ": at most " + std::to_string(field.limit) + " characters";
            }
            // A NUL ends the card's text and another control byte is read back otherwise
            // (blanks trimmed): the card would not keep what was written.
            if (std::any_of(value.begin(), value.end(), IsControlByte)) {
                return name + ": a control character (a byte below 0x20, or 0x7F), which no " +
                       "card keeps";
            }
            form.*field.text = value;
            return std::nullopt;
        case Kind::Port:
        case Kind::Date:
        case Kind::Time:
            // No check at this step: ApplyFieldChanges runs CheckForm once all changes are
            // written, and a bad value is refused there.
            form.*field.text = value;  // the dialog's checks read it
            return std::nullopt;
        case Kind::Address:
            if (const auto fields = ParseAddress(value)) {
                // A mask whose ones are not contiguous (255.0.255.0) cuts the card off.
                if (field.address == &Form::subnetMask &&
                    !ContiguousMask(*ParseStrictAddress(value))) {
                    return name + ": \"" + value +
                           "\" is not a subnet mask (its ones must come first)";
                }
                // Every case assigns only after its checks pass, so a refused value leaves the
                // form field as it was.
                form.*field.address = *fields;
                return std::nullopt;
            }
            return name + ": \"" + value + "\" is not an address such as 192.168.1.10";
        case Kind::Switch:
            if (const auto choice = ParseChoice(value, "enabled", "disabled")) {
                form.*field.choice = *choice;
                return std::nullopt;
            }
            return name + ": takes enabled or disabled";
        case Kind::TimeSource:
            if (const auto choice = ParseChoice(value, "sntp", "manual")) {
                form.timeSource = *choice;
                return std::nullopt;
            }
            return name + ": takes sntp or manual";
        case Kind::TimeZone: {
            const auto& names = configuration::kTimeZoneNames;
            // An exact name match; the stored zone is its index, which Read maps back, and the
            // error shows the first and last names as the range.
            const auto it = std::find(names.begin(), names.end(), value);
            if (it == names.end()) {
                return name + ": \"" + value + "\" is not a time zone of the card (" +
                       std::string(names[0]) + " ... " + std::string(names.back()) + ")";
            }
            form.timeZone = static_cast<int>(it - names.begin());
            return std::nullopt;
        }
        case Kind::Access:
            if (const auto choice = ParseChoice(value, "lan", "any")) {
                // Each access field writes only its own slot of limitation.
                form.limitation.at(static_cast<std::size_t>(field.userClass)) = *choice;
                return std::nullopt;
            }
            return name + ": takes lan or any";
    }
    return std::nullopt;
}

}  // namespace

// Each run of line breaks becomes one space, and a break after a space adds none: 'a', break,
// break, 'b' gives 'a b'; a carriage return passes unchanged.
std::string OneLine(std::string text) {
    std::string line;
    for (const char c : text) {
        if (c != '\n') {
            line += c;
        } else if (line.empty() || line.back() != ' ') {
            line += ' ';
        }
    }
    return line;
}

// Names in the record's order, including access fields that a given card may not show.
std::vector<std::string_view> ConfigurationFieldNames() {
    std::vector<std::string_view> names;
    for (const Field& field : Fields()) {
        names.push_back(field.name);
    }
    return names;
}

std::vector<NamedValue> ReadConfigurationFields(const DeviceConfiguration& record,
                                                const DialogGates& gates) {
    // The form is built once; fields that Shows hides for this card are left out, and the rest
    // keep the record's order.
    const Form form = FormFromRecord(record);
    std::vector<NamedValue> values;
    for (const Field& field : Fields()) {
        if (Shows(field, gates, record.userLimitationPresent)) {
            values.push_back(Read(field, form));
        }
    }
    return values;
}

std::optional<FieldChange> ParseFieldChange(std::string_view argument, std::string& error) {
    // Split at the first '=', so the value may hold more: 'location=a=b' names location with value
    // 'a=b', and 'contact=' gives an empty value.
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) {
        error = "\"" + std::string(argument) + "\" is not NAME=VALUE";
        return std::nullopt;
    }
    FieldChange change{std::string(argument.substr(0, equals)),
                       std::string(argument.substr(equals + 1))};
    if (FindField(change.name) == nullptr) {
        std::string known;
        for (const std::string_view name : ConfigurationFieldNames()) {
            known += (known.empty() ? "" : ", ") + std::string(name);
        }
        // The list of known names holds every field, whether or not a given card shows it.
        error = "unknown field \"" + change.name + "\" (known: " + known + ")";
        return std::nullopt;
    }
    return change;
}

bool CardHasField(std::string_view name, const DialogGates& gates,
                  const DeviceConfiguration& record) {
    const Field* field = FindField(name);
    // False both for an unknown name and for a field this card hides.
    return field != nullptr && Shows(*field, gates, record.userLimitationPresent);
}

std::optional<std::string> ApplyFieldChanges(const std::vector<FieldChange>& changes,
                                             const DialogGates& gates,
                                             DeviceConfiguration& record) {
    // Changes are written in order into a copy of the form, so a later change to the same field
    // wins (dhcp=enabled then dhcp=disabled ends disabled); the first refused change ends the call
    // with its error.
    Form form = FormFromRecord(record);
    for (const FieldChange& change : changes) {
        const Field* field = FindField(change.name);
        if (field == nullptr) {
            return "unknown field \"" + change.name + "\"";
        }
        if (!Shows(*field, gates, record.userLimitationPresent)) {
            return change.name + ": this card has no such setting";
        }
        if (auto error = Write(*field, change.value, form)) {
            return error;
        }
    }
    // Checked only after every change is written, and the record is passed to TakeOverForm only
    // when that check passes.
    if (auto message = CheckForm(form, record)) {
        // A message may span lines; OneLine makes it a single error line.
        return OneLine(message->text);
    }
    if (auto message = TakeOverForm(form, record)) {
        return OneLine(message->text);
    }
    return std::nullopt;
}

}  // namespace parvolink::fleet
