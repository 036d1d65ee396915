// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/snmp/UserVerifier.h"

#include <dlfcn.h>

#include <QMetaObject>
#include <filesystem>
#include <mutex>

#include "shell/snmp/SnmpModule.h"

namespace parvolink {
namespace {

// The module's entry, loaded once, from beside the program (a build) or where the package
// puts it; null, with why, when it cannot be.
snmp::VerifyEntry LoadVerify(std::string& why) {
    // call_once loads at most once, even when calls race; every later call reuses entry and
    // failure, so a failed load is not tried again in this process.
    static std::once_flag once;
    static snmp::VerifyEntry entry = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        std::error_code ec;
        // If /proc/self/exe cannot be read, ec is set and the package directory is used.
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        const std::filesystem::path beside = self.parent_path() / snmp::kSnmpModuleName;
        const std::string path =
            !ec && std::filesystem::exists(beside, ec)
                ? beside.string()
                : std::string(PARVOLINK_MODULE_DIR "/") + snmp::kSnmpModuleName;
        // RTLD_NOW resolves every symbol here, so an unresolvable one fails the load instead of a
        // later call; RTLD_LOCAL keeps the module's symbols out of later lookups.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // kept for the process
        if (module == nullptr) {
            const char* error = dlerror();
            // dlerror may give null, and then the path alone is the reason.
            failure = error != nullptr ? error : path;
            return;
        }
        entry = reinterpret_cast<snmp::VerifyEntry>(dlsym(module, snmp::kVerifyEntry));
        if (entry == nullptr) {
            failure = path + ": no " + snmp::kVerifyEntry;
        }
    });
    why = failure;
    return entry;
}

}  // namespace

UserVerifier::~UserVerifier() {
    GiveUp();
}

// stop_ is set before the join so the running requests are given up, and cleared after it so the
// next verification starts unstopped.
void UserVerifier::GiveUp() {
    stop_ = true;
    if (worker_.joinable()) {
        worker_.join();
    }
    stop_ = false;
    // Any done the old worker has already queued now carries a stale generation and is dropped.
    ++generation_;
}

void UserVerifier::Verify(const std::string& address, const snmp::Credentials& credentials,
                          const snmp::ClientOptions& options, Done done) {
    // This blocks the caller until the previous worker has returned.
    GiveUp();
    verifying_ = true;
    const int generation = generation_;
    worker_ =
        std::thread([this, address, credentials, options, generation, done = std::move(done)] {
            snmp::Answer answer;
            std::string why;
            if (const snmp::VerifyEntry verify = LoadVerify(why)) {
                std::vector<snmp::Answer> answers;
                // &stop_ stays valid because the destructor joins the thread before the object
                // goes.
                verify({address}, credentials, options, &stop_, answers);
                if (!answers.empty()) {
                    answer = answers.front();
                }
            } else {
                answer.outcome = snmp::Outcome::LocalFault;
                answer.errorStatus = "the SNMP module could not be loaded: " + why;
            }
            // Queued, so done runs on this object's thread, never on the worker.
            QMetaObject::invokeMethod(
                this,
                [this, generation, done, answer] {
                    // For example, verification 0 given up by a new Verify sees generation_ 1 and
                    // is dropped, leaving verifying_ true for the new one.
                    if (generation == generation_) {
                        verifying_ = false;
                        done(answer);
                    }
                },
                Qt::QueuedConnection);
        });
}

}  // namespace parvolink
