#pragma once
// GDI+ pictures shown as layered windows with per-pixel alpha: the toolbar's menus and popups, the
// brush dials and the capsule ("pill") behind an expanded menu. The settings window shows its
// anchor indicator with the same pill. UI thread only.

#include "native/document_toolbar/gdiplus_include.h"

#include <cstddef>
#include <memory>

namespace brisel {

// Shows the premultiplied 32-bit bitmap as the window's content at the window's current position.
HRESULT BriselPresentLayeredBitmap(HWND window, Gdiplus::Bitmap* bitmap);

// Shows premultiplied BGRA rows (top-down, `pitch` bytes apart) as the window's content with its
// top-left corner at `position`, or at the window's current position when none is given.
HRESULT BriselPresentLayeredPixels(HWND window, const void* pixels, UINT width, UINT height, std::ptrdiff_t pitch,
                                   const POINT* position);

// Paints the capsule across the whole bitmap: two half circles of the bitmap's height joined,
// opaque #424242 on transparent.
HRESULT BriselPaintPill(Gdiplus::Bitmap* bitmap);

// The pill's picture for a width x height rectangle: painted lying down and turned upright when
// the rectangle is taller than wide, so a vertical toolbar gets a vertical capsule.
HRESULT BriselRenderPillBitmap(int width, int height, std::unique_ptr<Gdiplus::Bitmap>* bitmap);

// Moves the window to the rectangle (topmost, not activated) and shows the capsule filling it.
HRESULT BriselPresentPillWindow(HWND window, const RECT& rectangle);

}  // namespace brisel
