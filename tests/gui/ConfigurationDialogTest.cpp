// SPDX-License-Identifier: GPL-3.0-or-later
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/MainDialog.h"
#include "kit/ControlIds.h"
#include "kit/IpAddressEdit.h"
#include "shell/config/ConfigurationDialog.h"
#include "support/EnginePending.h"
#include "support/FakeEngineHost.h"
#include "support/GuiTestSupport.h"
#include "support/TempDir.h"

namespace parvolink {
namespace {

using testing::Find;
using testing::RecordingPrompter;
using testing::WhenModal;

const std::string kReply =
    "ops@example.net\tCARD-1\tRack 1\t198.51.100.2\t255.255.255.0\t198.51.100.1\t198.51.100.9\t"
    "0\t1\t0\t80\t23\t1\t13\tntp.example\t\t7\t3\t9\t8\t30\t5\t2\t";

// Looks the push button up by its object id under parent and clicks it with the left mouse button,
// so the test goes through the same slot a user's click reaches.
void Click(QWidget* parent, const char* id) {
    QTest::mouseClick(Find<QPushButton>(parent, id), Qt::LeftButton);
}

// Each test gets a fresh dialog and a record parsed from kReply; the parse is checked with EXPECT
// in the constructor so a reply the parser refuses shows up as a failure in every test rather than
// leaving record silently default.
class ConfigurationDialogTest : public ::testing::Test {
protected:
    // prompter is declared before dialog, so it is constructed first and is alive when the dialog
    // is given it; swapping the two member declarations would hand the dialog an unconstructed
    // prompter.
    ConfigurationDialogTest() : dialog(prompter) {
        EXPECT_TRUE(ParseConfigureReply(kReply, record));
    }

    // Runs the dialog with gates; action runs inside it and must close it.
    ConfigurationDialog::Result RunWith(const DialogGates& gates,
                                        std::function<void(ConfigurationDialog*)> action) {
        // The hook must be registered before Run, because Run blocks in the dialog's modal loop
        // and only returns once action has closed the dialog; an action that leaves it open hangs
        // the test.
        WhenModal<ConfigurationDialog>(std::move(action));
        // Run fills the dialog from record and, when accepted, writes the edited values back into
        // the same record, which is how later tests read the outcome from record.
        return dialog.Run(record, gates);
    }

    RecordingPrompter prompter;
    ConfigurationDialog dialog;
    DeviceConfiguration record;
};

// Values here trace back to kReply: the fields 7, 3, 9 show as the date 03/09/2007 and 8, 30, 5 as
// the time 08:30:05; the field 13 selects time zone index 13 of 28, and the final 2 checks
// administrator Allow Any.
TEST_F(ConfigurationDialogTest, FilledFromTheRecord) {
    RunWith(GatesFor("2.1", "NMC"), [](ConfigurationDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Configuration");
        EXPECT_EQ(Find<QLineEdit>(d, ids::configuration::kNetbiosName)->text(), "CARD-1");
        EXPECT_EQ(Find<QLineEdit>(d, ids::configuration::kDate)->text(), "03/09/2007");
        EXPECT_EQ(Find<QLineEdit>(d, ids::configuration::kTime)->text(), "08:30:05");
        EXPECT_EQ(Find<QLineEdit>(d, ids::configuration::kHttpPort)->text(), "80");
        EXPECT_EQ(Find<QComboBox>(d, ids::configuration::kTimeZone)->currentIndex(), 13);
        // The time zone box always holds 28 entries, so indexes such as 13 here and 23 in the OK
        // test stay within it.
        EXPECT_EQ(Find<QComboBox>(d, ids::configuration::kTimeZone)->count(), 28);
        EXPECT_TRUE(
            Find<QRadioButton>(d, ids::configuration::kHttpEnable)->isChecked());  // HTTP enabled
        EXPECT_TRUE(
            Find<QRadioButton>(d, ids::configuration::kDhcpDisable)->isChecked());  // DHCP disabled
        EXPECT_TRUE(
            Find<QRadioButton>(d, ids::configuration::kManualTime)->isChecked());  // manual time
        EXPECT_TRUE(Find<QRadioButton>(d, ids::configuration::kAdministratorAny)
                        ->isChecked());  // 2: administrator Allow Any
        EXPECT_TRUE(Find<QRadioButton>(d, ids::configuration::kManagerInLan)->isChecked());
        EXPECT_EQ(Find<IpAddressEdit>(d, ids::configuration::kDns)->Address(),
                  (Ipv4Address{198, 51, 100, 9}));
        // The NetBIOS name edit accepts at most 16 characters.
        EXPECT_EQ(Find<QLineEdit>(d, ids::configuration::kNetbiosName)->maxLength(), 16);
        EXPECT_FALSE(Find<QLabel>(d, ids::configuration::kFirstTimeHint)->text().isEmpty());
        d->reject();
    });
}

TEST_F(ConfigurationDialogTest, GatesShowButtonsAndRowsByVersionAndModel) {
    struct Case {
        const char* version;
        const char* model;
        bool reset, snmpv3;
        const char* managerLabel;
        bool readOnlyRow;
    };
    const Case cases[] = {{"1.11", "NMC", false, false, "Device Manager:", true},
                          {"1.12", "NMC", true, false, "Device Manager:", true},
                          {"V2.0", "NMC", true, true, "Device Manager:", true},
                          {"1.0", "Projector", true, false, "General User:", false}};
    for (const Case& c : cases) {
        // The version string is traced so a failing expectation names the case it came from.
        SCOPED_TRACE(c.version);
        RunWith(GatesFor(c.version, c.model), [&](ConfigurationDialog* d) {
            EXPECT_EQ(Find<QPushButton>(d, ids::configuration::kReset)->isVisible(), c.reset);
            EXPECT_EQ(Find<QPushButton>(d, ids::configuration::kSnmpv3)->isVisible(), c.snmpv3);
            EXPECT_EQ(Find<QLabel>(d, ids::configuration::kManagerLabel)->text(), c.managerLabel);
            // When the read-only row is absent its label is left empty rather than hidden, so the
            // test checks the label text, not its visibility.
            EXPECT_EQ(Find<QLabel>(d, ids::configuration::kReadOnlyLabel)->text().isEmpty(),
                      !c.readOnlyRow);
            EXPECT_EQ(Find<QRadioButton>(d, ids::configuration::kReadOnlyAny)->isVisible(),
                      c.readOnlyRow);
            d->reject();
        });
    }
}

TEST_F(ConfigurationDialogTest, WithoutUserLimitationTheRadiosAreDisabledAtInTheLan) {
    // Cutting two characters removes the last field, the 2 and its tab; the shorter reply still
    // parses, and the access radios come out disabled with In the LAN checked.
    ASSERT_TRUE(ParseConfigureReply(kReply.substr(0, kReply.size() - 2), record));
    RunWith({}, [](ConfigurationDialog* d) {
        for (const char* id :
             {ids::configuration::kAdministratorInLan, ids::configuration::kAdministratorAny,
              ids::configuration::kManagerInLan, ids::configuration::kManagerAny,
              ids::configuration::kReadOnlyInLan, ids::configuration::kReadOnlyAny}) {
            EXPECT_FALSE(Find<QRadioButton>(d, id)->isEnabled()) << id;
        }
        EXPECT_TRUE(Find<QRadioButton>(d, ids::configuration::kAdministratorInLan)->isChecked());
        d->reject();
    });
}

// The OK checks run in order and stop at the first failure: a blank mask field is reported before
// port 0, each failure shows one message on the dialog and leaves it open, and only the third OK,
// with every value valid, accepts.
TEST_F(ConfigurationDialogTest, OkChecksKeepTheDialogOpenUntilTheyPass) {
    const auto result = RunWith({}, [&](ConfigurationDialog* d) {
        Find<IpAddressEdit>(d, ids::configuration::kSubnetMask)->Field(2)->clear();
        Find<QLineEdit>(d, ids::configuration::kHttpPort)->setText("0");
        Click(d, ids::kOk);
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].message.text, "Fields of Subnet Mask can't be empty!");
        EXPECT_EQ(prompter.shown[0].parent, d);
        EXPECT_TRUE(d->isVisible());
        QTest::keyClicks(Find<IpAddressEdit>(d, ids::configuration::kSubnetMask)->Field(2), "254");
        Click(d, ids::kOk);
        ASSERT_EQ(prompter.shown.size(), 2u);
        EXPECT_EQ(prompter.shown[1].message.text,
                  "The value of HTTP Port is out of the limitation!");
        Find<QLineEdit>(d, ids::configuration::kHttpPort)->setText("8080");
        Find<QComboBox>(d, ids::configuration::kTimeZone)->setCurrentIndex(23);
        Click(d, ids::kOk);
    });
    EXPECT_EQ(result, ConfigurationDialog::Result::Accepted);
    EXPECT_EQ(record.subnetMask, (Ipv4Address{255, 255, 254, 0}));
    EXPECT_EQ(record.timeZoneIndex, 23);
    // The form keeps the HTTP port as the text typed, 8080, alongside the parsed record.
    EXPECT_EQ(dialog.form().httpPort, "8080");
}

// Reset asks the prompter first; it answers No until answerYes is set, so the first click leaves
// the dialog open and the second ends Run with Result::Reset.
TEST_F(ConfigurationDialogTest, ResetAsksFirst) {
    const auto result = RunWith(GatesFor("2.0", "NMC"), [&](ConfigurationDialog* d) {
        // An invalid port is typed to show that Reset skips the OK checks: no message is shown,
        // only the two questions are asked.
        Find<QLineEdit>(d, ids::configuration::kHttpPort)->setText("not checked");
        Click(d, ids::configuration::kReset);  // answered No
        EXPECT_TRUE(d->isVisible());
        prompter.answerYes = true;
        Click(d, ids::configuration::kReset);
    });
    EXPECT_EQ(result, ConfigurationDialog::Result::Reset);
    ASSERT_EQ(prompter.asked.size(), 2u);
    EXPECT_EQ(prompter.asked[0], configuration::kResetQuestion);
    EXPECT_TRUE(prompter.shown.empty());
}

// Through the main window, its requests recorded instead of sent.
class ConfigurationOperation : public ::testing::Test {
protected:
    // The main window gets the fake network, the prompter, a temporary settings directory, TFTP
    // port 0 and a send function that records the target host and reports success, so requests are
    // recorded instead of sent; sentTo, network, prompter and dir are declared before window so
    // they exist when it is built.
    ConfigurationOperation()
        : window(
              {network, prompter, dir.path(), 0, [this](std::string_view, std::string_view host) {
                   sentTo.emplace_back(host);
                   return true;
               }}) {
        // One selected device with version 2.0 gives the engine a target for the Configuration
        // request.
        window.deviceList().Append({.ipAddress = "198.51.100.2", .version = "2.0"});
        window.deviceList().Select(0);
    }
    void ConfigureReply(const std::string& payload) {
        window.engine().OnDatagram(testing::ReplyDatagram({"Configure", payload}),
                                   {198, 51, 100, 2});
    }

    std::vector<std::string> sentTo;
    testing::FakeNetwork network;
    RecordingPrompter prompter;
    testing::TempDir dir;
    MainDialog window;
};

// A refused date shows its message, sends nothing and ends the operation.
TEST_F(ConfigurationOperation, RefusedDateEndsTheOperation) {
    // The request sent by OnConfiguration is cleared from sentTo so the test counts only what is
    // sent after the date is refused.
    window.engine().OnConfiguration();
    sentTo.clear();
    // The reply without its trailing tab is taken and leaves the engine in ConfigureReady; the
    // dialog opens only on the next Tick.
    ConfigureReply(kReply.substr(0, kReply.size() - 1));
    ASSERT_EQ(testing::Pending(window.engine()), "ConfigureReady");
    WhenModal<ConfigurationDialog>([](ConfigurationDialog* d) {
        Find<QLineEdit>(d, ids::configuration::kDate)->setText("13/01/2007");
        Click(d, ids::kOk);
    });
    window.engine().Tick();
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].message.text, "The filed of month should between 1~12!");
    EXPECT_EQ(prompter.shown[0].message.caption, "Error");
    EXPECT_EQ(testing::Pending(window.engine()), "Idle");
    EXPECT_TRUE(sentTo.empty());
    // Only the month typed in the dialog is refused; the window's stored configuration still holds
    // 13 afterwards.
    EXPECT_EQ(window.configuration().month, 13);  // stored as read, until the next reply
}

}  // namespace
}  // namespace parvolink

namespace parvolink {
namespace {

// Only the first Tick after the reply opens the dialog; a Configure reply and a Tick arriving
// while it is modal must neither reopen it nor replace the record it shows.
TEST_F(ConfigurationOperation, ASecondReplyNeverOpensASecondDialog) {
    window.engine().OnConfiguration();
    ConfigureReply(kReply.substr(0, kReply.size() - 1));
    int opened = 0;
    WhenModal<ConfigurationDialog>([&](ConfigurationDialog* d) {
        ++opened;
        // Another reply and a tick while the dialog is open: dropped, the record unchanged.
        ConfigureReply("other\tNAME-2\t" + kReply.substr(kReply.find("Rack")));
        window.engine().Tick();
        EXPECT_EQ(window.configuration().netbiosName, "CARD-1");
        EXPECT_EQ(QApplication::activeModalWidget(), d);
        d->reject();
    });
    // This Tick opens the dialog; once it is rejected the operation is Idle and the hook has run
    // once.
    window.engine().Tick();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(testing::Pending(window.engine()), "Idle");
}

// With the real one-second timer: the dialog opens on a tick, and the ticks go on inside it
// until the countdown gives the main window's buttons back, the dialog still open.
TEST_F(ConfigurationOperation, TheCountdownGoesOnWhileTheDialogIsOpen) {
    // Unlike the other tests this one relies on the window's own operation timer, which must
    // already be running after OnConfiguration.
    window.engine().OnConfiguration();
    ASSERT_TRUE(window.operationTimer().isActive());
    ConfigureReply(kReply.substr(0, kReply.size() - 1));
    bool buttonsBackInside = false;
    WhenModal<ConfigurationDialog>([&](ConfigurationDialog* d) {
        auto* add = Find<QPushButton>(&window, ids::mainwindow::kAdd);
        // qWaitFor runs the event loop inside the modal dialog, so the timer's ticks keep arriving
        // there; Add is given up to 5 seconds to become enabled before the dialog is closed.
        buttonsBackInside = QTest::qWaitFor([&] { return add->isEnabled(); }, 5000);
        EXPECT_TRUE(d->isVisible());
        d->reject();
    });
    // The timer must stop within 6 seconds, which is what the inner wait on Add depends on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.operationTimer().isActive(); }, 6000));
    EXPECT_TRUE(buttonsBackInside);
}

// A reply with only four fields is dropped whole: nothing is stored (netbiosName stays empty) and
// the engine goes Idle, yet the full kReply sent afterwards is still accepted and reaches
// ConfigureReady.
TEST_F(ConfigurationOperation, AShortReplyIsDroppedWhole) {
    window.engine().OnConfiguration();
    ConfigureReply("ops\tCARD-9\tRack\t1.2.3.4");
    EXPECT_EQ(testing::Pending(window.engine()), "Idle");
    EXPECT_EQ(window.configuration().netbiosName, "");
    ConfigureReply(kReply);  // the card's whole reply is still taken
    EXPECT_EQ(testing::Pending(window.engine()), "ConfigureReady");
}

}  // namespace
}  // namespace parvolink
