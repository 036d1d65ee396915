// SPDX-License-Identifier: GPL-3.0-or-later
#include "AgentConfiguration.h"

#include <cstdlib>
#include <sstream>

namespace parvolink::cardsim {
namespace {

// The UPS MIB (RFC 1628) under which the readings live.
constexpr const char* kUpsMib = ".1.3.6.1.2.1.33.1";
// Values of the UPS MIB enumerations: output source normal and battery, battery status normal and
// low.
constexpr int kOutputNormal = 3;
constexpr int kOutputBattery = 5;
constexpr int kBatteryNormal = 2;
constexpr int kBatteryLow = 3;
// Reported as seconds on battery whenever the UPS is on battery, and 0 otherwise.
constexpr int kSecondsOnBattery = 120;

// Code 0 gives noauth and 1 gives auth; 2 and also 3 give priv.
const char* LevelWord(int code) {
    return code == 0 ? "noauth" : code == 1 ? "auth" : "priv";
}

// One user row as createUser and rouser lines: with the keys the card received, localized
// already, or with the factory passphrase for the users the card came with.
void AddUser(std::ostream& out, const Card& card, std::size_t row, const std::string& engine) {
    // userTable holds the engine ID at 0, two level numbers as decimal text at 1 and 2, and up to
    // eight user names from 3.
    const std::string& name = card.userTable[3 + row];
    // Two bits per row across 16 bits, rows 4 to 7 in the second number; with "6" and "0", row 0
    // gets code 2 and row 1 code 1, and text atoi cannot read counts as 0.
    const int levels =
        std::atoi(card.userTable[1].c_str()) + 256 * std::atoi(card.userTable[2].c_str());
    const int code = (levels >> (2 * row)) & 3;
    out << "createUser -e " << engine << " " << name;
    const bool keys = !card.authKeys[row].empty();
    const std::string passphrase(kFactoryUserPassphrase);
    // Code 1 adds MD5 only, 2 or 3 add MD5 and DES; whether localized keys are used for both goes
    // by authKeys[row] alone.
    if (code >= 1) {
        out << " MD5 " << (keys ? "-l " + HexOctets(card.authKeys[row]) : passphrase);
    }
    if (code >= 2) {
        out << " DES " << (keys ? "-l " + HexOctets(card.privKeys[row]) : passphrase);
    }
    out << "\nrouser -s usm " << name << " " << LevelWord(code) << "\n";
}

void AddUpsReadings(std::ostream& out, const Card& card) {
    const UpsReadings& ups = card.ups;
    const auto integer = [&](const char* oid, int value) {
        out << "override " << kUpsMib << oid << " integer " << value << "\n";
    };
    // An empty makerHex gives a fixed text; otherwise the hex digits are written as a 0x octet
    // string.
    out << "override " << kUpsMib << ".1.1.0 octet_str "
        << (ups.makerHex.empty() ? "\"Parvolink test power\"" : "0x" + ups.makerHex) << "\n"
        << "override " << kUpsMib << ".1.2.0 octet_str \"UPS-1500\"\n"
        << "override " << kUpsMib << ".1.5.0 octet_str \"" << card.hostName << "\"\n";
    integer(".2.1.0", ups.lowBattery ? kBatteryLow : kBatteryNormal);
    integer(".2.2.0", ups.onBattery ? kSecondsOnBattery : 0);
    integer(".2.3.0", ups.minutes);
    integer(".2.4.0", ups.charge);
    integer(".2.5.0", 546);                     // 54.6 V
    integer(".2.6.0", ups.onBattery ? 83 : 0);  // 8.3 A, discharging
    integer(".2.7.0", 24);                      // degrees Celsius
    integer(".3.2.0", ups.lines);
    integer(".4.1.0", ups.onBattery ? kOutputBattery : kOutputNormal);
    integer(".4.2.0", 500);  // 50.0 Hz
    integer(".4.3.0", ups.lines);
    // Per-line rows are indexed 1 to lines; on battery the input frequency and voltage read 0.
    for (int line = 1; line <= ups.lines; ++line) {
        const std::string row = "." + std::to_string(line);
        integer((".3.3.1.2" + row).c_str(), ups.onBattery ? 0 : 500);
        integer((".3.3.1.3" + row).c_str(), ups.onBattery ? 0 : ups.inputVolts);
        integer((".4.4.1.2" + row).c_str(), ups.outputVolts);
        integer((".4.4.1.3" + row).c_str(), 23);  // 2.3 A
        integer((".4.4.1.4" + row).c_str(), 450);
        integer((".4.4.1.5" + row).c_str(), ups.load);
    }
    integer(".7.3.0", 1);  // the last self-test passed
    out << "override " << kUpsMib << ".7.4.0 octet_str \"Battery test passed\"\n";
    // The alarm table: upsAlarmOnBattery (.6.3.2) and upsAlarmLowBattery (.6.3.3).
    int alarms = 0;
    // Alarm rows are numbered only for present alarms: low battery alone is row 1 pointing at
    // .6.3.3, both give rows 1 and 2, and .6.1.0 carries the same count.
    for (const auto& [present, alarm] : {std::pair{ups.onBattery, 2}, {ups.lowBattery, 3}}) {
        if (present) {
            ++alarms;
            integer((".6.2.1.1." + std::to_string(alarms)).c_str(), alarms);
            out << "override " << kUpsMib << ".6.2.1.2." << alarms << " object_id " << kUpsMib
                << ".6.3." << alarm << "\n";
        }
    }
    out << "override " << kUpsMib << ".6.1.0 unsigned " << alarms << "\n";
}

}  // namespace

// Writes "0x" and then two lowercase digits per byte, high half first: bytes 0x80 and 0x0a give
// "0x800a", and no bytes give "0x"; the unsigned cast keeps high bytes from indexing below the
// table.
std::string HexOctets(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex = "0x";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

std::string AgentConfiguration(const Card& card, std::uint16_t port, const std::string& stateDir) {
    std::ostringstream out;
    // The same engine ID goes into exactEngineID and every createUser line, so localized keys
    // match the engine the agent announces.
    const std::string engine = HexOctets(card.userTable[0]);
    // Engine boots are read only from the agent's own state: a card that restarted more often
    // keeps its count in a state directory of its own.
    out << "[snmp] persistentDir " << (card.engineBoots > 0 ? stateDir + "/state" : stateDir)
        << "\n"
        << (card.engineBoots > 0 ? "" : "[snmp] noPersistentLoad yes\n")
        << "[snmp] noPersistentSave yes\n"
        << "agentAddress udp:" << FormatDottedAddress(card.address) << ":" << port << "\n"
        << "exactEngineID " << engine << "\n"
        << "sysDescr " << card.model << " network management card, version " << card.version << "\n"
        << "sysName " << card.hostName << "\n"
        << "sysLocation " << card.configuration[2] << "\n"
        << "sysContact " << card.configuration[0] << "\n"
        << "sysServices 72\n";
    if (!card.community.empty()) {
        out << "rocommunity " << card.community << "\n";
    }
    // Rows with empty names are skipped, but each row keeps its own two bits of the level numbers.
    for (std::size_t row = 0; row < 8; ++row) {
        if (!card.userTable[3 + row].empty()) {
            AddUser(out, card, row, engine);
        }
    }
    AddUpsReadings(out, card);
    return out.str();
}

}  // namespace parvolink::cardsim
