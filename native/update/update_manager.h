#pragma once
// The UI thread's side of updates: the latest check decision, the deferred version kept in the
// settings file, the "install" and "defer" actions, and the updater process started by "install".

#include "native/app/scoped_win.h"
#include "native/update/update_manifest.h"

#include <functional>
#include <string>

namespace brisel {

struct BriselUpdateLaunchResult {
    bool launched = false;
    HANDLE process = nullptr;  // null when nothing was started or the release page was opened instead
};

using BriselUpdateLaunch = std::function<BriselUpdateLaunchResult(const BriselUpdateState&)>;

// Access to [Update] deferredVersion of the settings file; each call is one settings transaction.
struct BriselDeferredVersionStore {
    std::function<bool(const std::wstring& settingsPath, std::wstring* value, std::string* error)> read;
    std::function<bool(const std::wstring& settingsPath, const std::wstring& value, std::string* error)> write;
};

class BriselUpdateManager {
public:
    BriselUpdateManager(std::wstring settingsPath, BriselUpdateLaunch launch, BriselDeferredVersionStore store);

    bool LoadDeferredVersion(std::string* error);
    void SetState(BriselUpdateState state);
    // "" on success, else "stale_version", "launch_failed", "save_failed" or "invalid_action".
    std::string HandleUserAction(const std::string& action, const std::string& version, std::string* error);
    // True once when the updater started by "install" has ended.
    bool PollLaunchedUpdater();
    bool IsOfferDeferred() const;
    bool ShouldNotify() const;
    std::string BuildStateJson() const;

private:
    bool IsOfferUsable() const;
    void ForgetEndedUpdater();

    std::wstring settingsPath_;
    BriselUpdateLaunch launch_;
    BriselDeferredVersionStore store_;
    BriselUpdateState state_;
    std::string deferredVersion_;
    ScopedHandle updaterProcess_;
};

// Copies "Brisel Updater.exe" from the companion's folder to the user's local application data
// and starts it with the offered download, digest, version and release page.
BriselUpdateLaunchResult BriselLaunchUpdater(const BriselUpdateState& state);
// Opens a release page; true when it was handed to the browser.
using BriselReleasePageOpener = std::function<bool(const std::string& url)>;
bool BriselOpenReleasePageInBrowser(const std::string& url);

// As BriselLaunchUpdater; when that fails, opens the release page with `openReleasePage` instead.
BriselUpdateLaunchResult BriselLaunchUpdateOrOpenReleasePage(const BriselUpdateState& state,
                                                             const BriselReleasePageOpener& openReleasePage);

}  // namespace brisel
