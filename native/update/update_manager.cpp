/*
 * Keeps the UI thread's view of an update offer and answers the user's actions on it. SetState
 * stores the latest check decision, and LoadDeferredVersion reads the put-off version through the
 * store callbacks; both feed IsOfferDeferred, ShouldNotify and BuildStateJson. "install" starts
 * the updater through the launch callback and keeps its process handle. PollLaunchedUpdater and
 * ForgetEndedUpdater drop that handle once the process ends, which allows a later install. The
 * free functions copy the updater executable, start it with the offer as arguments, or fall back
 * to opening the release page.
 */
#include "native/update/update_manager.h"

#include "native/update/update_file_helpers.h"
#include "native/update/update_version.h"

#include <shellapi.h>

namespace brisel {
namespace {

// The same message covers stored values that are non-ASCII and values that are not valid version
// text.
constexpr const char* kInvalidDeferredVersion = "Invalid deferred update version in settings.";

// A zero timeout polls without blocking. Any result other than a timeout, including a failed wait,
// counts as ended.
bool HasEnded(HANDLE process) { return ::WaitForSingleObject(process, 0) != WAIT_TIMEOUT; }

}  // namespace

BriselUpdateManager::BriselUpdateManager(std::wstring settingsPath, BriselUpdateLaunch launch,
                                         BriselDeferredVersionStore store)
    : settingsPath_(std::move(settingsPath)), launch_(std::move(launch)), store_(std::move(store)) {}

bool BriselUpdateManager::LoadDeferredVersion(std::string* error) {
    std::wstring value;
    std::string read_error;
    // A missing read callback fails with an empty error text, because read_error is never filled.
    if (!store_.read || !store_.read(settingsPath_, &value, &read_error)) {
        if (error != nullptr) *error = read_error;
        return false;
    }
    std::string ascii;
    ascii.reserve(value.size());
    for (wchar_t unit : value) {
        // Units above 127 are refused so that narrowing each unit to char is exact.
        if (unit > 127) {
            if (error != nullptr) *error = kInvalidDeferredVersion;
            return false;
        }
        ascii.push_back(static_cast<char>(unit));
    }
    // An empty stored value is accepted and means nothing is deferred. deferredVersion_ changes
    // only when loading succeeds.
    if (!ascii.empty() && !BriselIsValidVersionText(ascii)) {
        if (error != nullptr) *error = kInvalidDeferredVersion;
        return false;
    }
    deferredVersion_ = std::move(ascii);
    return true;
}

void BriselUpdateManager::SetState(BriselUpdateState state) { state_ = std::move(state); }

bool BriselUpdateManager::IsOfferUsable() const {
    // An offer needs the version and the release page, the same two fields the evaluation sets
    // together with available.
    return state_.available == 1 && !state_.version.empty() && !state_.releasePageUrl.empty();
}

void BriselUpdateManager::ForgetEndedUpdater() {
    if (updaterProcess_ && HasEnded(updaterProcess_.Get())) updaterProcess_.Reset();
}

std::string BriselUpdateManager::HandleUserAction(const std::string& action, const std::string& version,
                                                  std::string* error) {
    // This check comes before the action is read, so even an unknown action on an old offer
    // reports "stale_version". The version text must match exactly: "2.1" against "2.1.0" is
    // stale.
    if (!IsOfferUsable() || version != state_.version) return "stale_version";
    if (action == "install") {
        ForgetEndedUpdater();
        // If an updater is still running, "install" succeeds without starting a second one.
        if (!updaterProcess_) {
            // Without a launch callback the default result (not launched) is reported as
            // "launch_failed".
            BriselUpdateLaunchResult result = launch_ ? launch_(state_) : BriselUpdateLaunchResult{};
            if (!result.launched) return "launch_failed";
            // The process handle now belongs to updaterProcess_. A fallback that only opened the
            // release page leaves it null, so a later install tries again.
            updaterProcess_.Reset(result.process);
        }
        return {};
    }
    if (action == "defer") {
        // The version passed the feed's version-text check, so it is ASCII and widens byte for byte.
        const std::wstring value(state_.version.begin(), state_.version.end());
        std::string write_error;
        // deferredVersion_ is updated only after the write succeeds, so memory never claims a
        // deferral that the file lacks.
        if (!store_.write || !store_.write(settingsPath_, value, &write_error)) {
            if (error != nullptr) *error = write_error;
            return "save_failed";
        }
        deferredVersion_ = state_.version;
        return {};
    }
    return "invalid_action";
}

bool BriselUpdateManager::PollLaunchedUpdater() {
    if (!updaterProcess_ || !HasEnded(updaterProcess_.Get())) return false;
    updaterProcess_.Reset();
    return true;
}

bool BriselUpdateManager::IsOfferDeferred() const {
    // The offer counts as deferred when it is not newer than the deferred version. Offer "2.2.0"
    // against deferred "2.2" compares 0 and is deferred; offer "2.3" is not.
    return IsOfferUsable() && !deferredVersion_.empty() && BriselCompareVersions(state_.version, deferredVersion_) <= 0;
}

bool BriselUpdateManager::ShouldNotify() const {
    // The notification is also held back while a launched updater is still running.
    return IsOfferUsable() &&
           (deferredVersion_.empty() || BriselCompareVersions(state_.version, deferredVersion_) > 0) &&
           !updaterProcess_;
}

std::string BriselUpdateManager::BuildStateJson() const {
    // When the offer is not usable, the version and notes are blanked so that no old text is shown
    // as available.
    const bool usable = IsOfferUsable();
    nlohmann::json document = {
        {"currentVersion", std::string(kBriselCurrentVersion)},
        {"available", usable},
        {"version", usable ? state_.version : std::string()},
        {"releaseNotes", usable ? state_.releaseNotes : std::string()},
        {"deferred", IsOfferDeferred()},
        {"launchStarted", static_cast<bool>(updaterProcess_)},
    };
    // Feed texts are checked UTF-8 only by the JSON parser; replace rather than throw on odd bytes.
    return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

BriselUpdateLaunchResult BriselLaunchUpdater(const BriselUpdateState& state) {
    try {
        // A download URL and a digest are required here; the release page is optional and only
        // passed on.
        if (state.available != 1 || state.downloadUrl.empty() || state.sha256.empty()) return {};
        const std::wstring folder = BriselParentPath(BriselGetModulePath());
        if (folder.empty()) return {};
        const std::wstring source = BriselJoinPath(folder, L"Brisel Updater.exe");
        if (::GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
        const std::wstring target = BriselUpdaterCopyPath();
        if (target.empty()) return {};
        // FALSE lets the copy overwrite an earlier one at target. The process is started from the
        // copy, not from the source.
        if (!::CopyFileW(source.c_str(), target.c_str(), FALSE)) return {};

        const std::wstring download = BriselUtf8ToWideStrict(state.downloadUrl);
        const std::wstring digest = BriselUtf8ToWideStrict(state.sha256);
        const std::wstring version = BriselUtf8ToWideStrict(state.version);
        const std::wstring release_page = BriselUtf8ToWideStrict(state.releasePageUrl);
        // An empty converted download URL or digest abandons the launch. The version and release
        // page are optional, and their arguments are left out when empty.
        if (download.empty() || digest.empty()) return {};

        std::wstring command_line;
        BriselAppendArgument(&command_line, target);
        BriselAppendArgument(&command_line, L"--download-url");
        BriselAppendArgument(&command_line, download);
        BriselAppendArgument(&command_line, L"--sha256");
        BriselAppendArgument(&command_line, digest);
        if (!version.empty()) {
            BriselAppendArgument(&command_line, L"--version");
            BriselAppendArgument(&command_line, version);
        }
        if (!release_page.empty()) {
            BriselAppendArgument(&command_line, L"--fallback-url");
            BriselAppendArgument(&command_line, release_page);
        }

        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        // The command line is passed through data() because CreateProcessW needs a writable
        // buffer. Its first argument repeats target as the program name.
        if (!::CreateProcessW(target.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &info)) {
            return {};
        }
        // The thread handle is closed when this scope ends. The process handle is returned and
        // becomes the caller's to close.
        ScopedHandle thread(info.hThread);
        return {true, info.hProcess};
    } catch (...) {
        return {};
    }
}

bool BriselOpenReleasePageInBrowser(const std::string& url) {
    const auto opened =
        reinterpret_cast<INT_PTR>(::ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecute reports success with values above 32.
    return opened > 32;
}

BriselUpdateLaunchResult BriselLaunchUpdateOrOpenReleasePage(const BriselUpdateState& state,
                                                             const BriselReleasePageOpener& openReleasePage) {
    // Unlike BriselLaunchUpdater, this requires a release page, because the page is the fallback.
    if (state.available != 1 || state.releasePageUrl.empty()) return {};
    BriselUpdateLaunchResult result = BriselLaunchUpdater(state);
    if (result.launched) return result;
    // Launched is true here only when the page was opened, and the process stays null.
    return {openReleasePage && openReleasePage(state.releasePageUrl), nullptr};
}

}  // namespace brisel
