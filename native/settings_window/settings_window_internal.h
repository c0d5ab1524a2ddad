/*
 * Shared declarations for the settings window's source files: the window class names, the names of
 * window properties set with SetPropW and read with GetPropW, base ids for child controls, a timer
 * id, the window, subclass and thread-pool callback signatures, and UTF-8/UTF-16 text helpers.
 */
#pragma once
// Shared by the settings window's source files only.

#include "native/settings_window/settings_window.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace brisel {

inline constexpr wchar_t kBriselSettingsWindowClass[] = L"BriselNativeSettings";
inline constexpr wchar_t kBriselSettingsMarkerClass[] = L"BriselSettingsMarker";
inline constexpr wchar_t kBriselHoveredProperty[] = L"QVHovered";
inline constexpr wchar_t kBriselFlatPathProperty[] = L"FlatPath";
inline constexpr wchar_t kBriselPanelProperty[] = L"Panel";
inline constexpr wchar_t kBriselBaseYProperty[] = L"BaseY";
inline constexpr int kBriselCloseButtonId = 111;
inline constexpr int kBriselNavigationFirstId = 100;
// A row's control id is this base plus the row's index on its page, so the fourth row (index 3)
// gets 1003.
inline constexpr int kBriselRowFirstId = 1000;
// Each ordered-list row gets three button ids: this base plus three times the row index plus 0, 1
// or 2, so row 2 uses 6006 to 6008.
inline constexpr int kBriselListButtonFirstId = 6000;
inline constexpr UINT_PTR kBriselToolCatalogTimer = 2;

LRESULT CALLBACK BriselSettingsWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK BriselSettingsMarkerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK BriselSettingsEditProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK BriselHoverSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK BriselCheckChoicePaintProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK BriselPathEditProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
VOID CALLBACK BriselOnPhotoshopExited(PTP_CALLBACK_INSTANCE, PVOID, PTP_WAIT, TP_WAIT_RESULT);
BOOL CALLBACK BriselFindPhotoshopMainWindow(HWND window, LPARAM context);
BOOL CALLBACK BriselCloseOwnedDialogs(HWND window, LPARAM context);

// Strict conversions: an invalid sequence gives the empty text.
std::wstring BriselUtf8ToUtf16(std::string_view text);
std::string BriselUtf16ToUtf8(std::wstring_view text);
std::string BriselGetWindowTextUtf8(HWND window);
std::wstring BriselGetWindowTextWide(HWND window);
void BriselSetEditTextKeepingSelection(HWND edit, const std::string& text);

}  // namespace brisel
