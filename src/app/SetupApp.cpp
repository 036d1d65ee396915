// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SetupApp.h"

#include "app/MainDialog.h"
#include "kit/GroupFrameStyle.h"
#include "kit/Prompter.h"
#include "shell/protocol/NetworkEnvironment.h"

namespace parvolink {

// The QApplication member is built in the initializer list before the body runs, so the
// application object already exists when the style is installed on it.
SetupApp::SetupApp(int& argc, char** argv) : application_(argc, argv) {
    QApplication::setApplicationName("Parvolink");
    QApplication::setStyle(new GroupFrameStyle);  // the application owns it
}

int SetupApp::Run(const std::filesystem::path& settingsDirectory,
                  std::shared_ptr<const Accounts> accounts) {
    SystemNetworkEnvironment network;
    MessageBoxPrompter prompter;
    // The services hold the network environment and prompter created just above, so these locals
    // must outlive the dialog; all three end together when Run returns.
    MainDialogServices services{network, prompter, settingsDirectory};
    services.accounts = std::move(accounts);
    MainDialog dialog(services);
    dialog.exec();
    // The dialog's result is not used: the run always reports 0.
    return 0;
}

}  // namespace parvolink
