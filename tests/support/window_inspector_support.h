#pragma once
// Reads back the windows of a process for tests and for people debugging: each top-level window
// (class, title, rectangle, styles, visibility) with its child windows, as JSON.

#include <windows.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace brisel::test {

// An array of top-level windows of the process, in z-order:
// {"handle", "class", "title", "rect": {"left","top","right","bottom"}, "style", "exStyle",
//  "visible", "children": [{"handle", "class", "text", "id", "rect", "style", "visible"}]}.
// Titles are the window manager's own (no message: a busy window's title reads back as it is); the
// children's texts are read with WM_GETTEXT, so controls of another process read back too.
nlohmann::json InspectProcessWindows(DWORD process_id);

// The first top-level window of that class in the JSON above, or null.
const nlohmann::json* FindWindowOfClass(const nlohmann::json& windows, const std::string& class_name);

// A copy of a rectangle of the screen, BGRX pixels in rows from the top.
struct ScreenCapture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

bool CaptureScreen(const RECT& area, ScreenCapture* capture);
bool SavePng(const ScreenCapture& capture, const std::wstring& png_path);

}  // namespace brisel::test
