/*
 * Downloads an installer, checks it and runs it, all driven by the command line. UpdaterMain reads
 * option pairs, checks the download address against the download host, and builds a per-version
 * path under local app data. It then opens the shell progress dialog inside a COM apartment,
 * downloads into that path, and hashes the file while holding it open read-only. If the digest
 * matches, it runs the installer and returns the installer's exit code. Each failure shows a
 * bilingual message box and returns one of the fixed updater codes, and cancellation is read from
 * BriselUpdaterProgress after each stage.
 */
#include "updater/updater_program.h"

#include "native/update/update_file_helpers.h"
#include "native/update/update_host_url.h"

#include <shellapi.h>
#include <shlobj.h>

namespace brisel {
namespace {

constexpr DWORD kProgressFlags = 0x2C;       // no time estimate, no minimise button, marquee
constexpr ULONG kShellExecuteMask = 0x540;   // keep the process, no shell error UI, wait for the start

// ASCII only, so a non-ASCII letter such as "é" fails this test and is turned into "_" by the
// sanitiser.
bool IsAsciiLetterOrDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// Only lowercase hex passes, which is why the parser lowercases the digest before calling this; 63
// or 65 characters fail on length alone.
bool IsLowerHexDigest(const std::wstring& text) {
    if (text.size() != 64) return false;
    for (wchar_t c : text) {
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
    }
    return true;
}

// Folds only A–Z, so the match does not depend on which case the hash routine emits; strings of
// different lengths never match.
bool EqualsWideNoCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Always an error icon and never the fallback-page offer, unlike BriselShowUpdaterError.
void ShowPlainError(const std::wstring& chinese, const std::wstring& english) {
    BriselShowUpdaterMessage(BriselJoinBilingualMessage(chinese, english), MB_ICONERROR);
}

// Balances CoInitializeEx with CoUninitialize only when the call succeeded, and copying is deleted
// so the apartment is never released twice.
class ComApartment {
public:
    ComApartment() : initialised_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (initialised_) ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    bool Initialised() const { return initialised_; }

private:
    bool initialised_;
};

ComPtr<IProgressDialog> OpenProgressDialog(const std::wstring& title) {
    ComPtr<IProgressDialog> dialog;
    if (FAILED(::CoCreateInstance(CLSID_ProgressDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IProgressDialog,
                                  reinterpret_cast<void**>(dialog.GetAddressOf())))) {
        return nullptr;
    }
    dialog->SetTitle(title.c_str());
    dialog->SetLine(1, L"正在下载安装包… / Downloading installer…", FALSE, nullptr);
    dialog->SetCancelMsg(L"正在取消，等待当前网络请求结束…\nCancelling after the current network request…", nullptr);
    if (FAILED(dialog->StartProgressDialog(nullptr, nullptr, kProgressFlags, nullptr))) return nullptr;
    return dialog;
}

// Runs the verified installer and waits for it; the open read handle keeps the file unchanged
// until the installer has started.
int RunInstaller(const std::wstring& target, ScopedFile& verified) {
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof(execute);
    execute.fMask = kShellExecuteMask;
    execute.lpVerb = L"open";
    execute.lpFile = target.c_str();
    execute.nShow = SW_SHOWNORMAL;
    const BOOL executed = ::ShellExecuteExW(&execute);
    if (!executed || execute.hProcess == nullptr) {
        // A start that reports success without a process sets no error of its own: the last error
        // would be a stale one from an earlier call.
        const DWORD error = !executed ? ::GetLastError() : ERROR_INVALID_HANDLE;
        // The read handle is released before the modal box, so the retained file is no longer
        // locked while the user reads the message.
        verified.Reset();
        if (execute.hProcess != nullptr) ::CloseHandle(execute.hProcess);
        // A start the user declined ends with the cancel code and no error box, the same as a
        // cancelled download.
        if (error == ERROR_CANCELLED) return kUpdaterCancelled;
        const std::wstring number = std::to_wstring(error);
        ShowPlainError(L"无法打开安装程序。\n错误码：" + number + L"\n安装包已保留，可手动重新运行：\n" + target,
                       L"The verified installer could not be started.\nWindows error: " + number +
                           L"\nThe installer is retained for manual retry:\n" + target);
        return kUpdaterInstallerNotRun;
    }
    // From here the process handle is owned and closed on every return path.
    ScopedHandle process(execute.hProcess);
    verified.Reset();
    DWORD exit_code = 0;
    // The error of the call that failed: a wait that ends otherwise than failed sets none.
    DWORD error = ERROR_SUCCESS;
    const DWORD waited = ::WaitForSingleObject(process.Get(), INFINITE);
    if (waited != WAIT_OBJECT_0) {
        // Any wait result other than WAIT_FAILED (which reads the last error) is reported as the
        // number itself.
        error = waited == WAIT_FAILED ? ::GetLastError() : waited;
    } else if (!::GetExitCodeProcess(process.Get(), &exit_code)) {
        error = ::GetLastError();
    }
    if (error != ERROR_SUCCESS) {
        const std::wstring number = std::to_wstring(error);
        ShowPlainError(L"无法确认安装结果，请检查安装程序。\nWindows 错误码：" + number + L"\n安装包：" + target,
                       L"Could not confirm the installation result. Please check Setup.\nWindows error: " + number +
                           L"\nInstaller: " + target);
        return kUpdaterInstallerNotRun;
    }
    // Passed through unchanged, so an installer's own code can coincide with an updater code such
    // as 2.
    return static_cast<int>(exit_code);
}

}  // namespace

bool BriselParseUpdaterArguments(int argc, const wchar_t* const* argv, BriselUpdaterOptions* options) {
    if (options == nullptr || argv == nullptr || argc < 1) return false;
    BriselUpdaterOptions parsed;
    // Arguments after the program name must come in pairs; for example argc 4 leaves 3 arguments
    // and is rejected. A repeated option keeps its last value.
    if ((argc - 1) % 2 != 0) return false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring option = argv[i];
        const wchar_t* value = argv[i + 1];
        if (option == L"--download-url") parsed.downloadUrl = value;
        else if (option == L"--sha256") parsed.sha256 = value;
        else if (option == L"--version") parsed.version = value;
        else if (option == L"--fallback-url") parsed.fallbackUrl = value;
        else return false;
    }
    // Lowercasing before the check lets an uppercase digest pass.
    for (wchar_t& c : parsed.sha256) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    // Version and fallback address are optional, and *options is left untouched on any failure.
    if (parsed.downloadUrl.empty() || !IsLowerHexDigest(parsed.sha256)) return false;
    *options = std::move(parsed);
    return true;
}

std::wstring BriselSanitizeInstallerVersion(const std::wstring& version) {
    std::wstring safe;
    for (wchar_t c : version) {
        // The limit is checked before each push, so exactly 48 characters survive; "1.2/3" becomes
        // "1.2_3".
        if (safe.size() == 48) break;
        safe.push_back(IsAsciiLetterOrDigit(c) || c == L'-' || c == L'.' || c == L'_' ? c : L'_');
    }
    return safe.empty() ? L"latest" : safe;
}

std::wstring BriselInstallerTargetPath(const std::wstring& version) {
    const std::wstring local = BriselGetLocalAppDataFolder();
    if (local.empty()) return {};
    const std::wstring folder = BriselJoinPath(BriselJoinPath(local, L"Brisel"), L"Updates");
    if (!BriselEnsureDirectory(folder)) return {};
    return BriselJoinPath(folder, L"Brisel-HUD-" + BriselSanitizeInstallerVersion(version) + L".exe");
}

std::wstring BriselJoinBilingualMessage(const std::wstring& chinese, const std::wstring& english) {
    return chinese + L"\n\n" + english;
}

int BriselShowUpdaterMessage(const std::wstring& text, UINT flags) {
    // Has no owner window, so topmost and foreground keep the box visible; returns the pressed
    // button's id.
    return ::MessageBoxW(nullptr, text.c_str(), L"Brisel HUD Updater", flags | MB_TOPMOST | MB_SETFOREGROUND);
}

void BriselShowUpdaterError(const BriselUpdaterOptions& options, const std::wstring& chinese,
                            const std::wstring& english) {
    if (!BriselIsWebHostUrl(std::wstring_view(options.fallbackUrl))) {
        ShowPlainError(chinese, english);
        return;
    }
    const std::wstring text = chinese + L"\n\n是否改为打开 VANTRELL 下载页面？\n\n" + english +
                              L"\n\nOpen the VANTRELL download page instead?";
    // Whether the page actually opened is not checked.
    if (BriselShowUpdaterMessage(text, MB_YESNO | MB_ICONERROR) == IDYES) {
        ::ShellExecuteW(nullptr, L"open", options.fallbackUrl.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
}

int UpdaterMain() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr) {
        ShowPlainError(L"无法读取更新器参数。", L"Updater arguments could not be read.");
        return kUpdaterBadArguments;
    }
    BriselUpdaterOptions options;
    const bool parsed = BriselParseUpdaterArguments(argc, argv, &options);
    ::LocalFree(argv);
    // A well-formed argument list with an address off the download host gets the same message as a
    // parse failure.
    if (!parsed || !BriselIsDownloadHostUrl(std::wstring_view(options.downloadUrl))) {
        ShowPlainError(L"更新器收到的下载信息无效。", L"Updater received invalid download metadata.");
        return kUpdaterBadArguments;
    }

    const std::wstring title = options.version.empty() ? L"Brisel HUD" : L"Brisel HUD " + options.version;
    const std::wstring target = BriselInstallerTargetPath(options.version);
    if (target.empty()) {
        BriselShowUpdaterError(options, L"无法准备本地安装包文件夹。", L"Could not prepare a local folder for the installer.");
        return kUpdaterDownloadFailed;
    }

    // Declared before progress, so the dialog is released before CoUninitialize runs.
    ComApartment com;
    ComPtr<IProgressDialog> dialog = com.Initialised() ? OpenProgressDialog(title) : nullptr;
    if (!dialog) {
        BriselShowUpdaterError(options, L"无法打开更新下载窗口。", L"Could not open the update download window.");
        return kUpdaterDownloadFailed;
    }
    BriselUpdaterProgress progress(std::move(dialog));

    // Stop runs before IsCancelled because Stop asks the dialog one last time; a cancel returns
    // quietly.
    if (!BriselDownloadInstaller(options.downloadUrl, target, progress)) {
        progress.Stop();
        if (progress.IsCancelled()) return kUpdaterCancelled;
        BriselShowUpdaterError(options, L"安装包下载失败。", L"The installer download failed.");
        return kUpdaterDownloadFailed;
    }

    progress.SetLine(1, L"正在校验安装包… / Verifying installer…");
    progress.SetLine(2, L"完成后将打开安装程序。 / Setup will open when ready.");
    // Opened with read sharing only, so no writer can change the file between hashing and the
    // installer's start; the hash routine's own read open still succeeds.
    ScopedFile verified(::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    std::wstring digest;
    if (!verified || !BriselComputeFileSha256(target, &digest, progress) ||
        !EqualsWideNoCase(digest, options.sha256)) {
        // Closed first because DeleteFileW fails on a file held open without delete sharing; a bad
        // download is never kept.
        verified.Reset();
        ::DeleteFileW(target.c_str());
        progress.Stop();
        // A cancel during hashing is reported as a cancel, not as a verification failure.
        if (progress.IsCancelled()) return kUpdaterCancelled;
        ShowPlainError(L"安装包校验失败，请重新下载。", L"Installer verification failed. Please download it again.");
        return kUpdaterVerificationFailed;
    }

    progress.Stop();
    // A cancel seen after a good verification still discards the file.
    if (progress.IsCancelled()) {
        verified.Reset();
        ::DeleteFileW(target.c_str());
        return kUpdaterCancelled;
    }
    // RunInstaller receives the handle so it can release it only once the process exists.
    return RunInstaller(target, verified);
}

}  // namespace brisel
