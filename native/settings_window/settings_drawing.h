/*
 * Makes std::min and std::max visible inside the Gdiplus namespace before <gdiplus.h>, so the
 * header compiles without the Windows macros; this order must stay. It also defines the window's
 * fixed colours and a conversion to opaque GDI+ colours. An RAII buffer draws off-screen:
 * construct it with the target DC and a size, draw into Dc() when Ok(), then call CopyTo. Its
 * destructor restores the old bitmap and frees the GDI objects.
 */
#pragma once
// GDI+ for the settings window's drawing files; GDI+ needs min and max, which NOMINMAX hides.

#include <windows.h>
#include <objidl.h>

#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include <cmath>

namespace brisel {

// The window's colours (0x00BBGGRR).
inline constexpr COLORREF kSettingsBorder = 0x3D3535;
inline constexpr COLORREF kSettingsSelected = 0x473939;
inline constexpr COLORREF kSettingsAccent = 0xFFCCCC;
inline constexpr COLORREF kSettingsStrongText = 0xF6F4F4;
inline constexpr COLORREF kSettingsText = 0xE9E7E7;
inline constexpr COLORREF kSettingsGroupTitle = 0xF2EBEC;
inline constexpr COLORREF kSettingsSecondary = 0xAEA2A3;
inline constexpr COLORREF kSettingsDisabled = 0x7C7676;
inline constexpr COLORREF kSettingsInputBorder = 0x605656;
inline constexpr COLORREF kSettingsButtonBorder = 0x605959;
inline constexpr COLORREF kSettingsButtonFill = 0x2E2B2B;
inline constexpr COLORREF kSettingsHoveredTab = 0x343030;
inline constexpr COLORREF kSettingsPrimaryText = 0x191717;
inline constexpr COLORREF kSettingsThumb = 0x767372;
inline constexpr COLORREF kSettingsCard = 0x2A2525;
inline constexpr COLORREF kSettingsInput = 0x231E1E;
inline constexpr COLORREF kSettingsInputDisabled = 0x201E1E;
inline constexpr COLORREF kSettingsBackground = 0x1B1818;
inline constexpr COLORREF kSettingsHeader = 0x242222;
inline constexpr COLORREF kSettingsNavigation = 0x201E1E;

// Alpha is forced to 255, so every converted colour is opaque.
inline Gdiplus::Color GdiplusColor(COLORREF c) {
    return Gdiplus::Color(255, GetRValue(c), GetGValue(c), GetBValue(c));
}

// Zero-width, zero-height and inverted rectangles all count as empty.
inline bool IsEmptyArea(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Off-screen drawing of a client area, copied to the target in one BitBlt.
class SettingsPaintBuffer {
public:
    // Each step needs the one before it: no bitmap without a DC, and no selection without a
    // bitmap. A zero or negative size leaves Ok() false even when the DC exists.
    SettingsPaintBuffer(HDC target, int width, int height) : target_(target), width_(width), height_(height) {
        dc_ = ::CreateCompatibleDC(target);
        if (dc_ != nullptr && width > 0 && height > 0) bitmap_ = ::CreateCompatibleBitmap(target, width, height);
        if (bitmap_ != nullptr) previous_ = ::SelectObject(dc_, bitmap_);
    }
    ~SettingsPaintBuffer() {
        // The previous object is selected back before the bitmap is deleted, because GDI should
        // not delete a bitmap that is still selected into a DC.
        if (previous_ != nullptr) ::SelectObject(dc_, previous_);
        if (bitmap_ != nullptr) ::DeleteObject(bitmap_);
        if (dc_ != nullptr) ::DeleteDC(dc_);
    }
    SettingsPaintBuffer(const SettingsPaintBuffer&) = delete;
    SettingsPaintBuffer& operator=(const SettingsPaintBuffer&) = delete;
    bool Ok() const { return bitmap_ != nullptr; }
    HDC Dc() const { return dc_; }
    // Copies the whole buffer from its origin to (x, y) on the target; the result is meaningful
    // only when Ok() is true.
    bool CopyTo(int x, int y) const { return ::BitBlt(target_, x, y, width_, height_, dc_, 0, 0, SRCCOPY) != FALSE; }

private:
    HDC target_;
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

}  // namespace brisel
