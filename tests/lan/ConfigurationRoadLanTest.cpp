// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLineEdit>
#include <QPushButton>

#include "LanTestSupport.h"
#include "core/window/RequestEngine.h"
#include "kit/ControlIds.h"
#include "kit/IpAddressEdit.h"
#include "shell/config/ConfigurationDialog.h"
#include "shell/devices/AccountDialog.h"
#include "support/EnginePending.h"

namespace parvolink {
namespace {

using testing::LanTest;
using testing::TypeAsUser;
using testing::WhenModal;

// Fixture for the runs from the main window to the configuration dialog. The constructor sets
// fastTicks, so the countdowns of a silent or ignoring card end within the few seconds that the
// waits below allow.
class ConfigurationRoadLanTest : public LanTest {
protected:
    // Cards answer in milliseconds: the countdowns need not take seconds.
    ConfigurationRoadLanTest() { fastTicks = true; }

    // QPushButton::click emits clicked at once, so a modal dialog opened by the button runs its
    // loop inside this call. Any WhenModal handler for that dialog must be armed before the click.
    void Click(QWidget* parent, const char* id) { parent->findChild<QPushButton*>(id)->click(); }
    // The tests take an enabled Configuration button as the sign that the last operation has ended
    // and the main window's buttons are back.
    bool ButtonsBack(MainDialog& window) {
        return window.findChild<QPushButton*>(ids::mainwindow::kConfiguration)->isEnabled();
    }

    // Discover, then Modify the card at 198.51.100.2 with the given account.
    MainDialog& DiscoverAndSetAccount(const QString& password) {
        MainDialog& window = OpenWindow();
        Click(&window, ids::mainwindow::kDiscover);
        // Rows can be listed before the discovery operation ends. Both waits must pass before a
        // row is selected and Modify is pressed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.deviceList().size() >= 3; }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return ButtonsBack(window); }, 5000));
        // Rows keep the address as discovery found it, unpadded, so the plain dotted quad finds
        // the row.
        window.deviceList().Select(window.deviceList().FindRowByIp("198.51.100.2"));
        // Armed before the Modify click at the end, because the account dialog runs modally inside
        // that click and fills the row's account and password.
        WhenModal<AccountDialog>([&](AccountDialog* account) {
            account->findChild<QLineEdit*>(ids::account::kAccount)->setText("admin");
            account->findChild<QLineEdit*>(ids::account::kPassword)->setText(password);
            Click(account, ids::kOk);
        });
        Click(&window, ids::mainwindow::kModify);
        return window;
    }

    // Runs action on the configuration dialog that Configuration opens.
    void Configure(MainDialog& window, std::function<void(ConfigurationDialog*)> action) {
        // opened is set inside the modal loop. The wait after the click also covers a dialog that
        // opens only once the card's reply arrives, after click has returned.
        bool opened = false;
        WhenModal<ConfigurationDialog>([&](ConfigurationDialog* d) {
            opened = true;
            action(d);
        });
        Click(&window, ids::mainwindow::kConfiguration);
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened; }, 5000));
    }
};

TEST_F(ConfigurationRoadLanTest, EditedSettingsAreWrittenAndReadBack) {
    StartCards();
    MainDialog& window = DiscoverAndSetAccount("lanterns");
    EXPECT_EQ(window.deviceList().selectedRow()->ipAddress, "198.51.100.2");  // kept as found
    Configure(window, [&](ConfigurationDialog* d) {
        EXPECT_EQ(d->findChild<QLineEdit*>(ids::configuration::kNetbiosName)->text(), "CARD-1");
        d->findChild<QLineEdit*>(ids::configuration::kNetbiosName)->setText("UPS-ROOM-A");
        d->findChild<QLineEdit*>(ids::configuration::kHttpPort)->setText("8080");
        Click(d, ids::kOk);
    });
    // The write's outcome comes only through the prompter, so the first message marks the end of
    // the exchange.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter.shown.empty(); }, 5000));
    EXPECT_EQ(prompter.Messages(), std::vector<Message>{exchange::kUpdateSuccessfully});
    EXPECT_TRUE(ButtonsBack(window));

    // A second Configuration asks the card again. Seeing the edited values here shows that the
    // card stored them.
    Configure(window, [&](ConfigurationDialog* d) {
        EXPECT_EQ(d->findChild<QLineEdit*>(ids::configuration::kNetbiosName)->text(), "UPS-ROOM-A");
        EXPECT_EQ(d->findChild<QLineEdit*>(ids::configuration::kHttpPort)->text(), "8080");
        d->reject();
    });
    // LogLines reads the card simulator's log. A single SetConfigure line, addressed directly to
    // .2, shows that the write was not also broadcast.
    const auto writes = LogLines("SetConfigure");
    ASSERT_EQ(writes.size(), 1u);  // once, to the card only
    EXPECT_NE(writes[0].find("198.51.100.2 direct"), std::string::npos);
}

TEST_F(ConfigurationRoadLanTest, WrongPasswordOpensNoDialog) {
    StartCards();
    MainDialog& window = DiscoverAndSetAccount("wrong");
    int dialogs = 0;
    // WhenModal cannot be used here, because no dialog is expected. Polling every 20 ms catches
    // one that opens anyway.
    QTimer watcher;  // closes, and counts, any configuration dialog that opens
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<ConfigurationDialog*>(QApplication::activeModalWidget())) {
            ++dialogs;
            d->reject();
        }
    });
    watcher.start(20);
    Click(&window, ids::mainwindow::kConfiguration);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter.shown.empty(); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ButtonsBack(window); }, 3000));
    // After the buttons are back, the extra 1200 ms gives a late dialog time to open before the
    // count is checked.
    QTest::qWait(1200);
    EXPECT_EQ(dialogs, 0);
    // Each copy of the request may bring its own mismatch report, so each message is checked
    // rather than their number.
    for (const Message& message : prompter.Messages()) {
        EXPECT_EQ(message, exchange::kAccountMismatch);
    }
}

TEST_F(ConfigurationRoadLanTest, CardIgnoringTheWriteGivesNoResponse) {
    // With --ignore-writes the card answers the read but not SetConfigure. The engine stays in
    // AwaitingSetConfigure with the buttons off until the countdown runs out.
    StartCards({"--ignore-writes"});
    MainDialog& window = DiscoverAndSetAccount("lanterns");
    Configure(window, [&](ConfigurationDialog* d) { Click(d, ids::kOk); });
    EXPECT_EQ(testing::Pending(window.engine()), "AwaitingSetConfigure");
    EXPECT_FALSE(ButtonsBack(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter.shown.empty(); }, 5000));
    EXPECT_EQ(prompter.Messages(), std::vector<Message>{exchange::kNoResponse});
    EXPECT_TRUE(ButtonsBack(window));
}

// A card known by an address on another network is asked by broadcast and answers from its
// own address: the reply is still the one awaited, and the dialog opens.
TEST_F(ConfigurationRoadLanTest, CardReachedByBroadcastAnswersFromItsOwnAddress) {
    StartCards({"--card", "198.51.100.3:known-as=203.0.113.9"});
    MainDialog& window = OpenWindow();
    WhenModal<AccountDialog>([&](AccountDialog* account) {
        account->findChild<IpAddressEdit*>(ids::account::kAddress)->Field(0)->setFocus();
        // TypeAsUser types into the focused first field of the address edit. The row then holds
        // the zero-padded form checked below.
        TypeAsUser("203.0.113.9");
        account->findChild<QLineEdit*>(ids::account::kAccount)->setText("admin");
        account->findChild<QLineEdit*>(ids::account::kPassword)->setText("lanterns");
        Click(account, ids::kOk);
    });
    Click(&window, ids::mainwindow::kAdd);
    ASSERT_EQ(window.deviceList().size(), 1u);
    EXPECT_EQ(window.deviceList().row(0).ipAddress, "203.000.113.009");
    Configure(window, [&](ConfigurationDialog* d) {
        EXPECT_EQ(d->findChild<QLineEdit*>(ids::configuration::kNetbiosName)->text(), "CARD-2");
        d->reject();
    });
    const auto asked = LogLines("Configure");
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked[0].find("broadcast"), std::string::npos) << asked[0];
}

}  // namespace
}  // namespace parvolink
