#pragma once
// The updater program: downloads the installer named on its command line from the maker's download
// host, checks its SHA-256 digest, runs it and ends with its exit code.

#include "native/app/scoped_win.h"

#include <shlobj.h>

#include <cstdint>
#include <string>

namespace brisel {

// Exit codes besides the installer's own.
inline constexpr int kUpdaterBadArguments = 2;
inline constexpr int kUpdaterDownloadFailed = 3;
inline constexpr int kUpdaterVerificationFailed = 4;
inline constexpr int kUpdaterInstallerNotRun = 21;
inline constexpr int kUpdaterCancelled = 1223;

inline constexpr std::uint64_t kUpdaterMaxDownloadBytes = 536870912;

struct BriselUpdaterOptions {
    std::wstring downloadUrl;
    std::wstring sha256;
    std::wstring version;
    std::wstring fallbackUrl;
};

// Option/value pairs after the program name; false for an unknown option, a missing value, an
// empty download address or a digest that is not 64 hexadecimal digits (lower-cased on success).
bool BriselParseUpdaterArguments(int argc, const wchar_t* const* argv, BriselUpdaterOptions* options);
// Keeps "-", ".", "_", digits and ASCII letters, turns anything else into "_", at most 48
// characters; "latest" when nothing is left.
std::wstring BriselSanitizeInstallerVersion(const std::wstring& version);
// %LOCALAPPDATA%\Brisel\Updates\Brisel-HUD-<version>.exe with the folder created; empty on failure.
std::wstring BriselInstallerTargetPath(const std::wstring& version);

// The shell's progress dialog; a cancel request, once seen, stays set. Works without a dialog too.
class BriselUpdaterProgress {
public:
    explicit BriselUpdaterProgress(ComPtr<IProgressDialog> dialog = nullptr) : dialog_(std::move(dialog)) {}
    bool IsCancelled();
    void ShowDownloaded(std::uint64_t received, std::uint32_t total);
    void SetLine(DWORD line, const wchar_t* text);
    // Stops the dialog, asking once more whether the user cancelled.
    void Stop();

private:
    ComPtr<IProgressDialog> dialog_;
    bool cancelled_ = false;
};

// A redirect's Location against the address that answered it: a path on the same origin; anything
// else (an absolute address, a protocol-relative one) as given, for the download-host check to judge.
std::wstring BriselResolveRedirect(const std::wstring& from, const std::wstring& location);
bool BriselDownloadInstaller(const std::wstring& url, const std::wstring& targetPath, BriselUpdaterProgress& progress);
bool BriselComputeFileSha256(const std::wstring& path, std::wstring* hex, BriselUpdaterProgress& progress);

std::wstring BriselJoinBilingualMessage(const std::wstring& chinese, const std::wstring& english);
int BriselShowUpdaterMessage(const std::wstring& text, UINT flags);
// Offers the fallback page when it is on the maker's web host, else a plain error box.
void BriselShowUpdaterError(const BriselUpdaterOptions& options, const std::wstring& chinese,
                            const std::wstring& english);

int UpdaterMain();

}  // namespace brisel
