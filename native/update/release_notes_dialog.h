#pragma once
// The modal release-notes dialog shown before an update is installed.

#include <windows.h>

#include <string>

namespace brisel {

inline constexpr int kBriselReleaseNotesInstall = 1;  // "下载并安装"
inline constexpr int kBriselReleaseNotesClosed = 2;   // close box or Escape
inline constexpr int kBriselReleaseNotesLater = 7;    // "稍后", also Enter

// Runs the dialog modally; *openDialogSlot holds its window while it is open (so the caller can
// close it) and is null afterwards. Returns 1, 7, 2, or -1 when it could not be shown or laid out.
int BriselShowReleaseNotesDialog(HWND owner, const std::wstring& headingText, const std::wstring& notesText,
                                 HWND* openDialogSlot);

}  // namespace brisel
