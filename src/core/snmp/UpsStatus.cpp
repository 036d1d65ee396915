// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/snmp/UpsStatus.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <span>
#include <sstream>
#include <string>

#include "base/Utf8Text.h"

namespace parvolink::snmp {
namespace {

enum class Kind { Text, Number, BatteryStatus, OutputSource };

struct Object {
    const char* key;
    const char* oid;  // under upsObjects, 1.3.6.1.2.1.33.1
    Kind kind;
    // The values the MIB gives it; a number outside them is reported as such and never read.
    std::int64_t lowest;
    std::int64_t highest;
};

constexpr std::int64_t kMostInteger = 2147483647;  // NonNegativeInteger, PositiveInteger
constexpr std::int64_t kMostGauge = 4294967295;    // Gauge32

constexpr std::array<Object, 12> kObjects = {{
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
    {"load-percent", "4.4.1.5.1", Kind::Number, 0, 200},
    {"alarms-present", "6.1.0", Kind::Number, 0, kMostGauge},
}};

constexpr std::array<const char*, 4> kBatteryStatus = {"unknown", "normal", "low", "depleted"};
constexpr std::array<const char*, 7> kOutputSource = {"other",   "none",    "normal", "bypass",
                                                      "battery", "booster", "reducer"};
constexpr std::int64_t kOutputOnBattery = 5;
constexpr std::int64_t kBatteryLow = 3;

Oid UnderUpsMib(const char* tail) {
    return *ParseOid(std::string("1.3.6.1.2.1.33.1.") + tail);
}

constexpr const char* kWrongType = "(not of its type)";

std::string OutOfRange(std::int64_t value) {
    return "(out of range: " + std::to_string(value) + ")";
}

// An enumeration's name; value is in its range.
template <std::size_t N>
std::string NameOf(std::int64_t value, const std::array<const char*, N>& names) {
    return names[static_cast<std::size_t>(value - 1)];
}

std::optional<std::int64_t> NumberOf(const std::vector<UpsReading>& readings,
                                     const std::string& key) {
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

constexpr std::array<Gauge, 7> kGauges = {{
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
}};

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

}  // namespace

std::vector<Oid> UpsStatusOids() {
    std::vector<Oid> oids;
    for (const Object& object : kObjects) {
        oids.push_back(UnderUpsMib(object.oid));
    }
    return oids;
}

std::vector<std::string> UpsReadingKeys() {
    std::vector<std::string> keys;
    for (const Object& object : kObjects) {
        keys.emplace_back(object.key);
    }
    return keys;
}

std::vector<UpsReading> ReadUpsStatus(const std::vector<Value>& values) {
    std::vector<UpsReading> readings;
    for (const Object& object : kObjects) {
        const Oid oid = UnderUpsMib(object.oid);
        UpsReading reading{object.key, std::nullopt, std::nullopt};
        for (const Value& value : values) {
            if (value.oid != oid || !value.present) {
                continue;
            }
            // A value of the wrong type, or out of its range, is said to be one, never taken
            // for a reading: no series (and so no alert) is made of it.
            if (value.otherType) {
                reading.text = kWrongType;
            } else if (object.kind == Kind::Text) {
                reading.text = value.number ? std::string(kWrongType) : value.text;
            } else if (!value.number) {
                reading.text = kWrongType;
            } else if (*value.number < object.lowest || *value.number > object.highest) {
                reading.text = OutOfRange(*value.number);
            } else {
                reading.number = value.number;
                if (object.kind == Kind::BatteryStatus) {
                    reading.text = NameOf(*value.number, kBatteryStatus);
                } else if (object.kind == Kind::OutputSource) {
                    reading.text = NameOf(*value.number, kOutputSource);
                }
            }
        }
        readings.push_back(std::move(reading));
    }
    return readings;
}

bool IsFreeLabelName(std::string_view name) {
    const auto letter = [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
    };
    if (name.empty() || !letter(name.front()) || name.starts_with("__")) {
        return false;
    }
    for (const char c : name) {
        if (!letter(c) && !std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    for (const char* own : {"address", "mac", "reason", "state", "source"}) {
        if (name == own) {
            return false;
        }
    }
    return true;
}

Labels MergedLabels(const Labels& constantLabels, const Labels& own) {
    Labels merged;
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
            std::string text = "{address=\"" + LabelValue(card.address) + "\"";
            for (const auto& [name, value] : MergedLabels(constantLabels, card.labels)) {
                text += "," + name + "=\"" + LabelValue(value) + "\"";
            }
            labels_.push_back(std::move(text));
        }
    }

    // Who each card is, whether it answered, and why not.
    void Cards() {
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
            Family(gauge.name, gauge.help);
            for (const CardStatus& card : cards_) {
                if (const auto value = Reading(card, gauge.key)) {
                    out_ << gauge.name << Labelled(card) << " "
                         << Number(static_cast<double>(*value) * gauge.scale) << "\n";
                }
            }
        }
    }

    // The states an alert asks about, as 1 or 0.
    void Flags() {
        Flag("parvolink_ups_on_battery", "1 when the output is supplied from the battery.",
             "output-source", [](std::int64_t source) { return source == kOutputOnBattery; });
        Flag("parvolink_ups_battery_low", "1 when the battery is low or depleted.",
             "battery-status", [](std::int64_t status) { return status >= kBatteryLow; });
    }

    // The enumerations, a series per state: RFC 1628 numbers its states from 1.
    void StateSets() {
        StateSet("parvolink_ups_battery_status", "The battery's status: 1 for the current state.",
                 "battery-status", "state", kBatteryStatus);
        StateSet("parvolink_ups_output_source",
                 "Where the output comes from: 1 for the current one.", "output-source", "source",
                 kOutputSource);
    }

    std::string Text() const { return out_.str(); }

private:
    static bool Answered(const CardStatus& card) { return card.outcome == Outcome::Answered; }

    // A card's reading of key, when it answered with one.
    static std::optional<std::int64_t> Reading(const CardStatus& card, const char* key) {
        return Answered(card) ? NumberOf(card.readings, key) : std::nullopt;
    }

    // card is always one of cards_.
    std::string Labelled(const CardStatus& card, const std::string& more = "") const {
        return labels_[static_cast<std::size_t>(&card - cards_.data())] + more + "}";
    }

    void Family(const char* name, const char* help) {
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
    Exposition exposition(cards, constantLabels);
    exposition.Cards();
    exposition.Gauges();
    exposition.Flags();
    exposition.StateSets();
    return exposition.Text();
}

}  // namespace parvolink::snmp
