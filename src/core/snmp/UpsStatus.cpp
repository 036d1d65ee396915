// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/snmp/UpsStatus.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <functional>
#include <span>
#include <sstream>
#include <string>

#include "base/Utf8Text.h"

namespace parvolink::snmp {
namespace {

// The kind decides how Take checks a value and which names, if any, it gives the number.
enum class Kind { Text, Number, BatteryStatus, OutputSource, SelfTest };

// One row of kObjects. lowest and highest matter only to the numeric kinds. A decimals of 1 means
// the agent sends tenths, which ReadingText and Quantity divide by 10.
struct Object {
    const char* key;
    const char* oid;  // under upsObjects, 1.3.6.1.2.1.33.1
    Kind kind;
    // The values the MIB gives it; a number outside them is reported as such and never read.
    std::int64_t lowest;
    std::int64_t highest;
    int decimals = 0;
    // Asked first: an object of the groups every UPS agent serves.
    bool first = true;
};

constexpr std::int64_t kMostInteger = 2147483647;  // NonNegativeInteger, PositiveInteger
constexpr std::int64_t kMostGauge = 4294967295;    // Gauge32
// upsOutputPercentLoad: the UPS's load and each output line's, one rule for both.
constexpr std::int64_t kMostLoadPercent = 200;

// Readings come out in this order, and so do the keys of UpsReadingKeys. The fourteen rows with
// first left true are all that UpsStatusOids(false) asks for. The text rows' bounds of 0, 0 are
// never checked.
constexpr std::array<Object, 22> kObjects = {{
    {"manufacturer", "1.1.0", Kind::Text, 0, 0},
    {"model", "1.2.0", Kind::Text, 0, 0},
    {"ups-name", "1.5.0", Kind::Text, 0, 0},
    {"battery-status", "2.1.0", Kind::BatteryStatus, 1, 4},
    {"seconds-on-battery", "2.2.0", Kind::Number, 0, kMostInteger},
    // A PositiveInteger in the MIB, but a UPS about to go down says 0: that is read, so
    // that the runtime alert fires.
    {"minutes-remaining", "2.3.0", Kind::Number, 0, kMostInteger},
    {"charge-percent", "2.4.0", Kind::Number, 0, 100},
    {"input-volts", "3.3.1.3.1", Kind::Number, 0, kMostInteger},
    {"output-source", "4.1.0", Kind::OutputSource, 1, 7},
    {"output-volts", "4.4.1.2.1", Kind::Number, 0, kMostInteger},
    {"load-percent", "4.4.1.5.1", Kind::Number, 0, kMostLoadPercent},
    {"alarms-present", "6.1.0", Kind::Number, 0, kMostGauge},
    {"input-line-count", "3.2.0", Kind::Number, 0, kMostInteger},
    {"output-line-count", "4.3.0", Kind::Number, 0, kMostInteger},
    // The full groups, which not every agent serves.
    {"battery-volts", "2.5.0", Kind::Number, 0, kMostInteger, 1, false},
    {"battery-amperes", "2.6.0", Kind::Number, -kMostInteger, kMostInteger, 1, false},
    {"battery-celsius", "2.7.0", Kind::Number, -kMostInteger, kMostInteger, 0, false},
    {"input-hertz", "3.3.1.2.1", Kind::Number, 0, kMostInteger, 1, false},
    {"output-hertz", "4.2.0", Kind::Number, 0, kMostInteger, 1, false},
    {"output-amperes", "4.4.1.3.1", Kind::Number, 0, kMostInteger, 1, false},
    {"self-test", "7.3.0", Kind::SelfTest, 1, 6, 0, false},
    {"self-test-detail", "7.4.0", Kind::Text, 0, 0, 0, false},
}};

// A column of the input or output table: one reading per line, bounded both ways as its
// first line's object is.
struct Column {
    const char* key;
    const char* oid;  // the column's, its rows the lines
    std::int64_t lowest;
    std::int64_t highest;
    int decimals;
};

// A key beginning with "input" reads its line count from input-line-count, any other from
// output-line-count. Five columns have their first row among kObjects too, under the same key.
// That is why the lists of OIDs are deduplicated and why a line-1 reading and a line-0 reading can
// share a key.
constexpr std::array<Column, 7> kColumns = {{
    {"input-hertz", "3.3.1.2", 0, kMostInteger, 1},
    {"input-volts", "3.3.1.3", 0, kMostInteger, 0},
    {"input-amperes", "3.3.1.4", 0, kMostInteger, 1},
    {"output-volts", "4.4.1.2", 0, kMostInteger, 0},
    {"output-amperes", "4.4.1.3", 0, kMostInteger, 1},
    {"output-watts", "4.4.1.4", 0, kMostInteger, 0},
    {"load-percent", "4.4.1.5", 0, kMostLoadPercent, 0},
}};

// Lines read of a table, at most: a three-phase UPS has three; a count past this is an
// agent's to keep.
constexpr std::int64_t kMostLines = 8;
// Lines asked in the first request of an agent that says which objects it lacks.
constexpr std::int64_t kLinesAskedFirst = 3;
// Alarm rows read, at most.
constexpr std::size_t kMostAlarms = 32;

// NameOf indexes these arrays by value - 1, and their sizes match the highest bound of the
// matching row in kObjects: 4, 7 and 6.
constexpr std::array<const char*, 4> kBatteryStatus = {"unknown", "normal", "low", "depleted"};
constexpr std::array<const char*, 7> kOutputSource = {"other",   "none",    "normal", "bypass",
                                                      "battery", "booster", "reducer"};
constexpr std::array<const char*, 6> kSelfTest = {"pass",    "warning",     "error",
                                                  "aborted", "in-progress", "none"};
// upsWellKnownAlarms, in the order of their numbers (1.3.6.1.2.1.33.1.6.3.N).
constexpr std::array<const char*, 24> kAlarms = {"battery-bad",
                                                 "on-battery",
                                                 "low-battery",
                                                 "depleted-battery",
                                                 "temperature-bad",
                                                 "input-bad",
                                                 "output-bad",
                                                 "output-overload",
                                                 "on-bypass",
                                                 "bypass-bad",
                                                 "output-off-as-requested",
                                                 "ups-off-as-requested",
                                                 "charger-failed",
                                                 "ups-output-off",
                                                 "ups-system-off",
                                                 "fan-failure",
                                                 "fuse-failure",
                                                 "general-fault",
                                                 "diagnostic-test-failed",
                                                 "communications-lost",
                                                 "awaiting-power",
                                                 "shutdown-pending",
                                                 "shutdown-imminent",
                                                 "test-in-progress"};
// The output-source number for "battery", the fifth name of kOutputSource.
constexpr std::int64_t kOutputOnBattery = 5;
// The battery-status numbers 3 ("low") and 4 ("depleted") both count as low.
constexpr std::int64_t kBatteryLow = 3;

Oid UnderUpsMib(const char* tail) {
    // The dereference relies on tail being dotted digits. Every tail passed in this file is a
    // constant of that form or a column with a line number added.
    return *ParseOid(std::string("1.3.6.1.2.1.33.1.") + tail);
}

constexpr const char* kWrongType = "(not of its type)";

std::string OutOfRange(std::int64_t value) {
    return "(out of range: " + std::to_string(value) + ")";
}

// An enumeration's name; value is in its range.
template <std::size_t N>
std::string NameOf(std::int64_t value, const std::array<const char*, N>& names) {
    // value 1 gives names[0]. Take calls this only after the range check, whose bounds run from 1
    // to the array's size.
    return names[static_cast<std::size_t>(value - 1)];
}

std::optional<std::int64_t> NumberOf(const std::vector<UpsReading>& readings,
                                     const std::string& key) {
    // The first reading with the key wins, whatever its line. For a key that is both an object and
    // a column, that is the object's line-0 reading. Its number may be empty even where a later
    // reading has one.
    for (const UpsReading& reading : readings) {
        if (reading.key == key) {
            return reading.number;
        }
    }
    return std::nullopt;
}

// A label value as the exposition format writes it: UTF-8 (a byte that is not is read as
// Latin-1), with its quotes, backslashes and line breaks escaped.
std::string LabelValue(const std::string& text) {
    std::string escaped;
    // Escaping runs on the text after Utf8OrLatin1, so a Latin-1 byte is escaped as the character
    // it becomes.
    for (const char c : Utf8OrLatin1(text)) {
        if (c == '\\' || c == '"') {
            escaped += '\\';
            escaped += c;
        } else if (c == '\n') {
            escaped += "\\n";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

struct Gauge {
    const char* name;
    const char* help;
    const char* key;  // the reading it shows; nullptr for one made otherwise
    double scale;
};

// The scale turns a reading into base units: 0.01 turns a percentage into a ratio, and 60 turns
// minutes into seconds. Each gauge shows the line-0 reading, that is, the object's.
constexpr std::array<Gauge, 11> kGauges = {{
    {"parvolink_ups_battery_charge_ratio", "Battery charge remaining, 0 to 1.", "charge-percent",
     0.01},
    {"parvolink_ups_battery_runtime_seconds", "Estimated battery time remaining.",
     "minutes-remaining", 60},
    {"parvolink_ups_time_on_battery_seconds", "Time since the UPS switched to battery, 0 on mains.",
     "seconds-on-battery", 1},
    {"parvolink_ups_input_voltage_volts", "Input voltage of the first input line.", "input-volts",
     1},
    {"parvolink_ups_output_voltage_volts", "Output voltage of the first output line.",
     "output-volts", 1},
    {"parvolink_ups_output_load_ratio", "Output load of the first output line, 0 to 1.",
     "load-percent", 0.01},
    {"parvolink_ups_alarms", "Alarms present in the UPS's alarm table.", "alarms-present", 1},
    {"parvolink_ups_battery_voltage_volts", "Battery voltage.", "battery-volts", 1},
    {"parvolink_ups_battery_current_amperes",
     "Battery current, positive when the battery discharges.", "battery-amperes", 1},
    {"parvolink_ups_battery_temperature_celsius", "Battery temperature.", "battery-celsius", 1},
    {"parvolink_ups_output_frequency_hertz", "Output frequency.", "output-hertz", 1},
}};

// The input and output tables' columns as gauges, a series per line.
struct LineGauge {
    const char* name;
    const char* help;
    const char* key;
    double scale;
};

constexpr std::array<LineGauge, 7> kLineGauges = {{
    {"parvolink_ups_input_line_voltage_volts", "Input voltage of each input line.", "input-volts",
     1},
    {"parvolink_ups_input_line_frequency_hertz", "Input frequency of each input line.",
     "input-hertz", 1},
    {"parvolink_ups_input_line_current_amperes", "Input current of each input line.",
     "input-amperes", 1},
    {"parvolink_ups_output_line_voltage_volts", "Output voltage of each output line.",
     "output-volts", 1},
    {"parvolink_ups_output_line_current_amperes", "Output current of each output line.",
     "output-amperes", 1},
    {"parvolink_ups_output_line_power_watts", "Output true power of each output line.",
     "output-watts", 1},
    {"parvolink_ups_output_line_load_ratio", "Output load of each output line, 0 to 1.",
     "load-percent", 0.01},
}};

std::string Number(double value) {
    char text[32];
    // %.10g keeps ten significant digits, enough for any Gauge32 value. It also prints 87 × 0.01
    // as 0.87 rather than with the trailing digits of a binary fraction.
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// upsAlarmDescr, the column of the alarm table that names each alarm present.
constexpr const char* kAlarmDescriptions = "6.2.1.2";

// Takes value for reading: a value of the wrong type, or out of its range, is said to be one,
// never taken for a reading: no series (and so no alert) is made of it.
void Take(UpsReading& reading, const Value& value, Kind kind, std::int64_t lowest,
          std::int64_t highest) {
    // The tests run in this order. A value of another type is marked first. A text object refuses
    // a number, and a numeric one refuses text. A number outside the bounds is marked with its
    // value. Only a number that passes all of these is stored, and an enumeration also gets its
    // name.
    if (value.otherType) {
        reading.text = kWrongType;
    } else if (kind == Kind::Text) {
        reading.text = value.number ? std::string(kWrongType) : value.text;
    } else if (!value.number) {
        reading.text = kWrongType;
    } else if (*value.number < lowest || *value.number > highest) {
        reading.text = OutOfRange(*value.number);
    } else {
        reading.number = value.number;
        if (kind == Kind::BatteryStatus) {
            reading.text = NameOf(*value.number, kBatteryStatus);
        } else if (kind == Kind::OutputSource) {
            reading.text = NameOf(*value.number, kOutputSource);
        } else if (kind == Kind::SelfTest) {
            reading.text = NameOf(*value.number, kSelfTest);
        }
    }
}

// An alarm's name: RFC 1628's for its well-known alarms, else its object's number.
std::string AlarmName(const Value& value) {
    // An alarm row's value is an object identifier held as dotted text. A number, another type or
    // text that does not parse is marked as not of its type.
    const auto oid = value.number || value.otherType ? std::nullopt : ParseOid(value.text);
    if (!oid) {
        return kWrongType;
    }
    const Oid known = UnderUpsMib("6.3");
    // Only an OID exactly one arc below upsWellKnownAlarms, with that arc in 1 to 24, gets a name:
    // 1.3.6.1.2.1.33.1.6.3.2 gives "on-battery". Any other OID is written out in dotted form.
    if (oid->size() == known.size() + 1 && std::equal(known.begin(), known.end(), oid->begin()) &&
        oid->back() >= 1 && oid->back() <= kAlarms.size()) {
        return kAlarms[oid->back() - 1];
    }
    return FormatOid(*oid);
}

// Each table's lines, as far as count, for each of its columns.
void AddLines(std::vector<Oid>& oids, const std::function<std::int64_t(bool input)>& count) {
    // Each column gets rows 1 to count(input), for example 3.3.1.3.2 for the second input line's
    // voltage. count is called again at each step of the loop.
    for (const Column& column : kColumns) {
        const bool input = std::string_view(column.key).starts_with("input");
        for (std::int64_t line = 1; line <= count(input); ++line) {
            oids.push_back(
                UnderUpsMib((std::string(column.oid) + "." + std::to_string(line)).c_str()));
        }
    }
}

}  // namespace

// With everyObject false, only the first objects are asked for. With true, every object is asked
// for, plus kLinesAskedFirst rows of each column, before any line count is known.
std::vector<Oid> UpsStatusOids(bool everyObject) {
    std::vector<Oid> oids;
    for (const Object& object : kObjects) {
        if (object.first || everyObject) {
            oids.push_back(UnderUpsMib(object.oid));
        }
    }
    if (everyObject) {
        AddLines(oids, [](bool) { return kLinesAskedFirst; });
    }
    // Only the first occurrence of each OID is kept, in its order. This drops the columns' first
    // rows that are already objects.
    std::vector<Oid> unique;
    for (Oid& oid : oids) {
        if (std::find(unique.begin(), unique.end(), oid) == unique.end()) {
            unique.push_back(std::move(oid));
        }
    }
    return unique;
}

// The line counts come from the first answer, read as ReadUpsStatus reads them. A missing or
// out-of-range count gives 0, and a count of 12 is cut to kMostLines.
Followup UpsStatusFollowup(const std::vector<Value>& first) {
    const std::vector<UpsReading> counted = ReadUpsStatus(first);
    std::vector<Oid> wanted;
    for (const Object& object : kObjects) {
        wanted.push_back(UnderUpsMib(object.oid));
    }
    AddLines(wanted, [&counted](bool input) {
        return std::clamp<std::int64_t>(
            NumberOf(counted, input ? "input-line-count" : "output-line-count").value_or(0), 0,
            kMostLines);
    });
    Followup followup;
    for (Oid& oid : wanted) {
        // An OID the first answer mentions is not asked again, even when it came back absent, so
        // an agent that lacks an object is not asked for it a second time.
        const bool mentioned = std::any_of(first.begin(), first.end(),
                                           [&oid](const Value& value) { return value.oid == oid; });
        if (!mentioned &&
            std::find(followup.oids.begin(), followup.oids.end(), oid) == followup.oids.end()) {
            followup.oids.push_back(std::move(oid));
        }
    }
    const std::int64_t alarms = NumberOf(counted, "alarms-present").value_or(0);
    // The alarm table is walked only when alarms-present read as a number above 0, and never for
    // more than kMostAlarms rows: 40 alarms give 32 rows.
    if (alarms > 0) {
        followup.column = UnderUpsMib(kAlarmDescriptions);
        followup.mostRows = std::min<std::size_t>(static_cast<std::size_t>(alarms), kMostAlarms);
    }
    return followup;
}

// Only the objects' keys are returned, in table order. Column-only keys such as input-amperes are
// not among them.
std::vector<std::string> UpsReadingKeys() {
    std::vector<std::string> keys;
    for (const Object& object : kObjects) {
        keys.emplace_back(object.key);
    }
    return keys;
}

std::vector<UpsReading> ReadUpsStatus(const std::vector<Value>& values) {
    // The first present value with the OID is used. An absent one counts as missing, so its
    // reading keeps no number and no text.
    const auto valueOf = [&values](const Oid& oid) -> const Value* {
        for (const Value& value : values) {
            if (value.oid == oid && value.present) {
                return &value;
            }
        }
        return nullptr;
    };
    std::vector<UpsReading> readings;
    for (const Object& object : kObjects) {
        // Every object gets a line-0 reading, even one the agent did not answer. Columns and
        // alarms add readings only for values that came back.
        UpsReading reading{object.key, std::nullopt, std::nullopt, object.decimals, 0};
        if (const Value* value = valueOf(UnderUpsMib(object.oid))) {
            Take(reading, *value, object.kind, object.lowest, object.highest);
        }
        readings.push_back(std::move(reading));
    }
    const std::vector<UpsReading> whole = readings;
    for (const Column& column : kColumns) {
        const bool input = std::string_view(column.key).starts_with("input");
        // The line count is clamped to 0 to kMostLines, and a missing count gives no lines at all.
        const std::int64_t lines = std::clamp<std::int64_t>(
            NumberOf(whole, input ? "input-line-count" : "output-line-count").value_or(0), 0,
            kMostLines);
        for (std::int64_t line = 1; line <= lines; ++line) {
            const Oid oid =
                UnderUpsMib((std::string(column.oid) + "." + std::to_string(line)).c_str());
            if (const Value* value = valueOf(oid)) {
                UpsReading reading{column.key, std::nullopt, std::nullopt, column.decimals,
                                   static_cast<int>(line)};
                Take(reading, *value, Kind::Number, column.lowest, column.highest);
                readings.push_back(std::move(reading));
            }
        }
    }
    const Oid descriptions = UnderUpsMib(kAlarmDescriptions);
    std::size_t alarms = 0;
    for (const Value& value : values) {
        if (value.present && value.oid.size() > descriptions.size() &&
            std::equal(descriptions.begin(), descriptions.end(), value.oid.begin()) &&
            alarms++ < kMostAlarms) {
            readings.push_back({kAlarmKey, std::nullopt, AlarmName(value), 0, 0});
        }
    }
    return readings;
}

std::string ReadingText(const UpsReading& reading) {
    // Text wins over the number: an enumeration's name, a wrong type or an out-of-range mark.
    if (reading.text) {
        return *reading.text;
    }
    if (!reading.number) {
        return {};
    }
    if (reading.decimals == 0) {
        return std::to_string(*reading.number);
    }
    // Any nonzero decimals is read as tenths, and division truncates toward zero. 2305 gives
    // "230.5", and -15 gives whole -1 and tenths -5, so "-1.5". For -5, whole is 0, so the minus
    // sign is written explicitly: "-0.5".
    const std::int64_t whole = *reading.number / 10;
    const std::int64_t tenths = *reading.number % 10;
    return (*reading.number < 0 && whole == 0 ? "-" : "") + std::to_string(whole) + "." +
           std::to_string(tenths < 0 ? -tenths : tenths);
}

bool IsFreeLabelName(std::string_view name) {
    const auto letter = [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
    };
    // A name must start with a letter or an underscore and go on with letters, digits or
    // underscores. Names starting with "__" are refused, and so is any name the exposition writes
    // itself.
    if (name.empty() || !letter(name.front()) || name.starts_with("__")) {
        return false;
    }
    for (const char c : name) {
        if (!letter(c) && !std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    for (const char* own :
         {"address", "mac", "reason", "state", "source", "line", "alarm", "result"}) {
        if (name == own) {
            return false;
        }
    }
    return true;
}

Labels MergedLabels(const Labels& constantLabels, const Labels& own) {
    Labels merged;
    // A constant label is dropped when the card has its own label of the same name. Constants come
    // first, then the card's own. Duplicates within either list are kept as they are.
    for (const auto& label : constantLabels) {
        if (std::none_of(own.begin(), own.end(),
                         [&](const auto& mine) { return mine.first == label.first; })) {
            merged.push_back(label);
        }
    }
    merged.insert(merged.end(), own.begin(), own.end());
    return merged;
}

namespace {

// The exposition of a run's cards, one family of series after the other; a family's series
// come only from the cards that answered with its reading.
class Exposition {
public:
    Exposition(const std::vector<CardStatus>& cards, const Labels& constantLabels) : cards_(cards) {
        // Each card's labels, merged and escaped once for all of its series.
        for (const CardStatus& card : cards) {
            // Each entry stays open, without its closing brace, so that Labelled can append more
            // labels. labels_ follows cards_ index for index.
            std::string text = "{address=\"" + LabelValue(card.address) + "\"";
            for (const auto& [name, value] : MergedLabels(constantLabels, card.labels)) {
                text += "," + name + "=\"" + LabelValue(value) + "\"";
            }
            labels_.push_back(std::move(text));
        }
    }

    // Who each card is, whether it answered, and why not.
    void Cards() {
        // Only a card that gave its MAC address gets an info series.
        Family("parvolink_ups_info", "The card's MAC address, as a label; always 1.");
        for (const CardStatus& card : cards_) {
            if (!card.mac.empty()) {
                out_ << "parvolink_ups_info"
                     << Labelled(card, ",mac=\"" + LabelValue(card.mac) + "\"") << " 1\n";
            }
        }
        Family("parvolink_ups_snmp_up", "1 when the card answered SNMP, 0 otherwise.");
        for (const CardStatus& card : cards_) {
            out_ << "parvolink_ups_snmp_up" << Labelled(card) << " " << (Answered(card) ? 1 : 0)
                 << "\n";
        }
        Family("parvolink_ups_snmp_failure", "1, with the reason the card did not answer.");
        for (const CardStatus& card : cards_) {
            if (!Answered(card)) {
                // A card's own reason is preferred, and its outcome's phrase is used when it has
                // none.
                const std::string reason =
                    card.reason.empty() ? std::string(OutcomeText(card.outcome)) : card.reason;
                out_ << "parvolink_ups_snmp_failure"
                     << Labelled(card, ",reason=\"" + LabelValue(reason) + "\"") << " 1\n";
            }
        }
    }

    // The readings that are quantities, in base units.
    void Gauges() {
        for (const Gauge& gauge : kGauges) {
            // A family's HELP and TYPE lines are written even when no card has a series for it.
            Family(gauge.name, gauge.help);
            for (const CardStatus& card : cards_) {
                if (const auto value = Quantity(card, gauge.key, 0)) {
                    out_ << gauge.name << Labelled(card) << " " << Number(*value * gauge.scale)
                         << "\n";
                }
            }
        }
    }

    // Each line of the input and output tables, labelled by its number.
    void Lines() {
        for (const LineGauge& gauge : kLineGauges) {
            Family(gauge.name, gauge.help);
            for (const CardStatus& card : cards_) {
                // Every line up to kMostLines is tried, not just the card's own line count. Only
                // the lines that have a number are written.
                for (int line = 1; line <= kMostLines; ++line) {
                    if (const auto value = Quantity(card, gauge.key, line)) {
                        out_ << gauge.name
                             << Labelled(card, ",line=\"" + std::to_string(line) + "\"") << " "
                             << Number(*value * gauge.scale) << "\n";
                    }
                }
            }
        }
    }

    // Each alarm present, by name.
    void Alarms() {
        Family("parvolink_ups_alarm",
               "1 for each alarm present in the UPS's alarm table, by RFC 1628's name.");
        for (const CardStatus& card : cards_) {
            if (!Answered(card)) {
                continue;
            }
            std::vector<std::string> written;
            for (const UpsReading& reading : card.readings) {
                // An alarm name is written once per card. Two rows that read alike, such as two of
                // the wrong type, would otherwise repeat the same series.
                if (reading.key == kAlarmKey && reading.text &&
                    std::find(written.begin(), written.end(), *reading.text) == written.end()) {
                    written.push_back(*reading.text);
                    out_ << "parvolink_ups_alarm"
                         << Labelled(card, ",alarm=\"" + LabelValue(*reading.text) + "\"")
                         << " 1\n";
                }
            }
        }
    }

    // The states an alert asks about, as 1 or 0.
    void Flags() {
        // Both flags test the line-0 number, and a card with no number for the key gets no series.
        Flag("parvolink_ups_on_battery", "1 when the output is supplied from the battery.",
             "output-source", [](std::int64_t source) { return source == kOutputOnBattery; });
        Flag("parvolink_ups_battery_low", "1 when the battery is low or depleted.",
             "battery-status", [](std::int64_t status) { return status >= kBatteryLow; });
    }

    // The enumerations, a series per state: RFC 1628 numbers its states from 1.
    void StateSets() {
        // Every state is written for a card that has the reading, with 1 on the state whose number
        // matches: battery-status 2 gives state="normal" 1 and the other three 0.
        StateSet("parvolink_ups_battery_status", "The battery's status: 1 for the current state.",
                 "battery-status", "state", kBatteryStatus);
        StateSet("parvolink_ups_output_source",
                 "Where the output comes from: 1 for the current one.", "output-source", "source",
                 kOutputSource);
        StateSet("parvolink_ups_self_test_result",
                 "How the last self-test ended: 1 for the current result.", "self-test", "result",
                 kSelfTest);
    }

    std::string Text() const { return out_.str(); }

private:
    static bool Answered(const CardStatus& card) { return card.outcome == Outcome::Answered; }

    // A card's reading of key, when it answered with one.
    static std::optional<std::int64_t> Reading(const CardStatus& card, const char* key) {
        // A card that did not answer has no reading, whatever its readings hold.
        return Answered(card) ? NumberOf(card.readings, key) : std::nullopt;
    }
    // A card's reading of key for line (0: the UPS as a whole) as a quantity, its tenths
    // counted.
    static std::optional<double> Quantity(const CardStatus& card, const char* key, int line) {
        if (!Answered(card)) {
            return std::nullopt;
        }
        for (const UpsReading& reading : card.readings) {
            if (reading.key == key && reading.line == line) {
                if (!reading.number) {
                    return std::nullopt;
                }
                return static_cast<double>(*reading.number) / (reading.decimals == 1 ? 10 : 1);
            }
        }
        return std::nullopt;
    }

    // card is always one of cards_.
    std::string Labelled(const CardStatus& card, const std::string& more = "") const {
        // The card's index comes from its address within cards_, and that index picks its prepared
        // labels.
        return labels_[static_cast<std::size_t>(&card - cards_.data())] + more + "}";
    }

    void Family(const char* name, const char* help) {
        // Every family is typed as a gauge.
        out_ << "# HELP " << name << " " << help << "\n# TYPE " << name << " gauge\n";
    }

    template <typename Test>
    void Flag(const char* name, const char* help, const char* key, Test test) {
        Family(name, help);
        for (const CardStatus& card : cards_) {
            if (const auto value = Reading(card, key)) {
                out_ << name << Labelled(card) << " " << (test(*value) ? 1 : 0) << "\n";
            }
        }
    }

    void StateSet(const char* name, const char* help, const char* key, const char* label,
                  std::span<const char* const> names) {
        Family(name, help);
        for (const CardStatus& card : cards_) {
            const auto value = Reading(card, key);
            if (!value) {
                continue;
            }
            // Numbering starts at 1, so the first name stands for value 1.
            std::int64_t number = 1;
            for (const char* state : names) {
                out_ << name << Labelled(card, std::string(",") + label + "=\"" + state + "\"")
                     << " " << (*value == number++ ? 1 : 0) << "\n";
            }
        }
    }

    const std::vector<CardStatus>& cards_;
    std::vector<std::string> labels_;
    std::ostringstream out_;
};

}  // namespace

std::string PrometheusText(const std::vector<CardStatus>& cards, const Labels& constantLabels) {
    // Each family is written once, in this fixed order, each with all of its cards' series before
    // the next begins.
    Exposition exposition(cards, constantLabels);
    exposition.Cards();
    exposition.Gauges();
    exposition.Lines();
    exposition.Alarms();
    exposition.Flags();
    exposition.StateSets();
    return exposition.Text();
}

}  // namespace parvolink::snmp
