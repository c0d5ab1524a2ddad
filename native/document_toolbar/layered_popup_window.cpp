/*
 * Draws and shows layered popup windows from 32-bit premultiplied pixels. BriselPresentPillWindow
 * places the window topmost, BriselRenderPillBitmap paints a rounded bar into a GDI+ bitmap, and
 * BriselPresentLayeredBitmap locks its pixels. BriselPresentLayeredPixels then copies them into a
 * DIB section for UpdateLayeredWindow. Failures return HRESULTs built from the thread's last Win32
 * error where one is set.
 */
#include "native/document_toolbar/layered_popup_window.h"

#include "native/app/scoped_win.h"

#include <cstdint>
#include <cstring>

namespace brisel {
namespace {

// A last error of 0 would map to success, so the caller's fallback is returned instead.
HRESULT LastErrorOr(HRESULT fallback) {
    const DWORD error = ::GetLastError();
    return error != 0 ? HRESULT_FROM_WIN32(error) : fallback;
}

}  // namespace

// Rows of width*4 premultiplied bytes lie pitch bytes apart, and a negative pitch walks a
// bottom-up source. A null position keeps the window's current top-left corner.
HRESULT BriselPresentLayeredPixels(HWND window, const void* pixels, UINT width, UINT height, std::ptrdiff_t pitch,
                                   const POINT* position) {
    if (window == nullptr || pixels == nullptr) return E_INVALIDARG;
    POINT destination{};
    if (position != nullptr) {
        destination = *position;
    } else {
        RECT windowRect{};
        if (!::GetWindowRect(window, &windowRect)) return LastErrorOr(E_FAIL);
        destination = POINT{windowRect.left, windowRect.top};
    }
    ScopedGetDC screen(nullptr);
    ScopedMemoryDC memory(screen.Get() != nullptr ? ::CreateCompatibleDC(screen.Get()) : nullptr);
    if (screen.Get() == nullptr || memory.Get() == nullptr) return E_FAIL;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    // A negative height makes the DIB top-down, so the first source row lands at the top.
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    ScopedGdiObject<HBITMAP> dib(::CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib || bits == nullptr) return LastErrorOr(E_FAIL);
    const auto* source = static_cast<const std::uint8_t*>(pixels);
    auto* target = static_cast<std::uint8_t*>(bits);
    // DIB rows of 32-bit pixels are exactly width*4 bytes, so only the source may carry padding.
    for (UINT row = 0; row < height; ++row) {
        std::memcpy(target + static_cast<std::size_t>(row) * width * 4, source + static_cast<std::ptrdiff_t>(row) * pitch,
                    static_cast<std::size_t>(width) * 4);
    }
    // Locals are destroyed in reverse order, so this selection ends before the DIB and both DCs
    // are released.
    ScopedSelectObject selected(memory.Get(), dib.Get());
    SIZE size{static_cast<LONG>(width), static_cast<LONG>(height)};
    POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    if (!::UpdateLayeredWindow(window, screen.Get(), &destination, &size, memory.Get(), &origin, 0, &blend, ULW_ALPHA)) {
        return LastErrorOr(E_FAIL);
    }
    return S_OK;
}

HRESULT BriselPresentLayeredBitmap(HWND window, Gdiplus::Bitmap* bitmap) {
    if (window == nullptr || bitmap == nullptr) return E_INVALIDARG;
    const UINT width = bitmap->GetWidth();
    const UINT height = bitmap->GetHeight();
    Gdiplus::Rect whole(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    Gdiplus::BitmapData locked{};
    // Locking as 32bppPARGB yields premultiplied pixels, and GDI+'s stride becomes the pitch.
    if (bitmap->LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &locked) != Gdiplus::Ok) {
        return E_FAIL;
    }
    HRESULT result = BriselPresentLayeredPixels(window, locked.Scan0, width, height, locked.Stride, nullptr);
    // An unlock failure only replaces a success, so an earlier present error is kept.
    if (bitmap->UnlockBits(&locked) != Gdiplus::Ok && SUCCEEDED(result)) result = E_FAIL;
    return result;
}

HRESULT BriselPaintPill(Gdiplus::Bitmap* bitmap) {
    if (bitmap == nullptr) return E_INVALIDARG;
    Gdiplus::Graphics graphics(bitmap);
    if (graphics.GetLastStatus() != Gdiplus::Ok) return E_FAIL;
    const auto width = static_cast<Gdiplus::REAL>(bitmap->GetWidth());
    const auto height = static_cast<Gdiplus::REAL>(bitmap->GetHeight());
    if (graphics.Clear(Gdiplus::Color(0, 0, 0, 0)) != Gdiplus::Ok) return E_FAIL;
    if (graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias) != Gdiplus::Ok) return E_FAIL;
    Gdiplus::GraphicsPath path;
    // Two half circles of diameter height close into a bar with round ends. For 100 by 30, the
    // arcs span x 0 to 30 and 70 to 100, joined by straight edges.
    path.AddArc(0.0f, 0.0f, height, height, 90.0f, 180.0f);
    path.AddArc(width - height, 0.0f, height, height, 270.0f, 180.0f);
    path.CloseFigure();
    if (path.GetLastStatus() != Gdiplus::Ok) return E_FAIL;
    Gdiplus::SolidBrush fill(Gdiplus::Color(255, 0x42, 0x42, 0x42));
    if (graphics.FillPath(&fill, &path) != Gdiplus::Ok) return E_FAIL;
    return S_OK;
}

HRESULT BriselRenderPillBitmap(int width, int height, std::unique_ptr<Gdiplus::Bitmap>* bitmap) {
    if (bitmap == nullptr || width <= 0 || height <= 0) return E_INVALIDARG;
    // The pill is always painted wide. A 20 by 80 request paints an 80 by 20 bitmap and rotates it
    // to 20 by 80. The output is assigned only on success.
    const bool upright = height > width;
    auto made = std::make_unique<Gdiplus::Bitmap>(upright ? height : width, upright ? width : height,
                                                  PixelFormat32bppPARGB);
    if (made->GetLastStatus() != Gdiplus::Ok) return E_FAIL;
    const HRESULT painted = BriselPaintPill(made.get());
    if (FAILED(painted)) return painted;
    if (upright && made->RotateFlip(Gdiplus::Rotate90FlipNone) != Gdiplus::Ok) return E_FAIL;
    *bitmap = std::move(made);
    return S_OK;
}

HRESULT BriselPresentPillWindow(HWND window, const RECT& rectangle) {
    const int width = rectangle.right - rectangle.left;
    const int height = rectangle.bottom - rectangle.top;
    if (window == nullptr || width <= 0 || height <= 0) return E_INVALIDARG;
    // The window is placed first because BriselPresentLayeredBitmap passes no position, so
    // UpdateLayeredWindow reads the top-left set here.
    if (!::SetWindowPos(window, HWND_TOPMOST, rectangle.left, rectangle.top, width, height,
                        SWP_NOOWNERZORDER | SWP_NOACTIVATE)) {
        return LastErrorOr(E_FAIL);
    }
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
    HRESULT result = BriselRenderPillBitmap(width, height, &bitmap);
    if (SUCCEEDED(result)) result = BriselPresentLayeredBitmap(window, bitmap.get());
    if (SUCCEEDED(result)) ::ShowWindow(window, SW_SHOWNOACTIVATE);
    return result;
}

}  // namespace brisel
