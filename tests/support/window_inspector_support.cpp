/*
 * Builds a JSON snapshot of one process's windows and copies areas of the screen to PNG files for
 * tests. InspectProcessWindows lists every top-level window and keeps those whose owning process
 * id matches. It then lists each kept window's descendants and fills one JSON object per window
 * through the small readers in the anonymous namespace. FindWindowOfClass searches only the top
 * level of that JSON. CaptureScreen copies screen pixels through a 32-bit top-down DIB into a
 * ScreenCapture. SavePng then encodes that capture through WIC, using the width, height and pixels
 * exactly as CaptureScreen left them.
 */
#include "tests/support/window_inspector_support.h"

#include "native/app/scoped_win.h"
#include "native/app/text_conversion.h"

#include <wincodec.h>

#include <cstdio>
#include <vector>

namespace brisel::test {
namespace {

// Limits each text message WindowText sends, so a slow or hung control yields empty text after one
// second instead of stalling the whole inspection.
constexpr UINT kTextTimeoutMs = 1000;

// Formats the handle value as lowercase hex with a 0x prefix; 32 bytes hold the prefix, the 16
// digits of a 64-bit value and the terminator.
std::string HandleText(HWND window) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
    return buffer;
}

// The title the window manager holds for a window: read without a message, so a window whose thread
// is busy reads back as it is rather than empty.
std::string WindowTitle(HWND window) {
    wchar_t title[1024] = {};
    // Titles longer than 1023 characters come back cut. A zero or negative length (no title, or a
    // failed call) gives an empty string.
    const int length = ::InternalGetWindowText(window, title, 1024);
    return BriselWideToUtf8Replacing(std::wstring_view(title, length > 0 ? static_cast<size_t>(length) : 0));
}

// Some controls keep their text themselves (an edit's); WM_GETTEXT reaches it in another process too,
// which GetWindowText does not.
std::string WindowText(HWND window) {
    DWORD_PTR length = 0;
    // With SMTO_ABORTIFHUNG the send returns at once for a hung window. Any failure or timeout
    // gives an empty string rather than partial text.
    if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTextTimeoutMs, &length)) return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                               SMTO_ABORTIFHUNG, kTextTimeoutMs, &copied)) {
        return {};
    }
    // The count WM_GETTEXT returns excludes the terminator, so this drops it and any unused space.
    text.resize(static_cast<size_t>(copied));
    return BriselWideToUtf8Replacing(text);
}

std::string ClassName(HWND window) {
    wchar_t name[256] = {};
    // Class names are at most 256 characters, so this buffer holds any of them. A failed call
    // gives an empty string.
    const int length = ::GetClassNameW(window, name, 256);
    return BriselWideToUtf8Replacing(std::wstring_view(name, length > 0 ? static_cast<size_t>(length) : 0));
}

nlohmann::json RectJson(HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return {{"left", rect.left}, {"top", rect.top}, {"right", rect.right}, {"bottom", rect.bottom}};
}

std::uint32_t Style(HWND window, int index) {
    // The LONG_PTR is truncated to 32 bits, which holds the style and extended-style bits.
    return static_cast<std::uint32_t>(::GetWindowLongPtrW(window, index));
}

// Carries both the process filter and the output list into CollectTopLevel through the single
// LPARAM that EnumWindows passes along.
struct TopLevelSearch {
    DWORD process_id;
    std::vector<HWND> windows;
};

// Always returns TRUE, so enumeration visits every top-level window and the filter is applied
// here.
BOOL CALLBACK CollectTopLevel(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<TopLevelSearch*>(context);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == search->process_id) search->windows.push_back(window);
    return TRUE;
}

// EnumChildWindows visits all descendants, not only direct children, so nested controls appear in
// the same flat "children" array.
BOOL CALLBACK CollectChild(HWND window, LPARAM context) {
    reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
    return TRUE;
}

}  // namespace

nlohmann::json InspectProcessWindows(DWORD process_id) {
    TopLevelSearch search{process_id, {}};
    ::EnumWindows(&CollectTopLevel, reinterpret_cast<LPARAM>(&search));
    nlohmann::json windows = nlohmann::json::array();
    for (HWND window : search.windows) {
        std::vector<HWND> child_handles;
        ::EnumChildWindows(window, &CollectChild, reinterpret_cast<LPARAM>(&child_handles));
        nlohmann::json children = nlohmann::json::array();
        for (HWND child : child_handles) {
            // GetDlgCtrlID gives 0 for a child without an id.
            children.push_back({{"handle", HandleText(child)},
                                {"class", ClassName(child)},
                                {"text", WindowText(child)},
                                {"id", ::GetDlgCtrlID(child)},
                                {"rect", RectJson(child)},
                                {"style", Style(child, GWL_STYLE)},
                                {"visible", ::IsWindowVisible(child) != FALSE}});
        }
        windows.push_back({{"handle", HandleText(window)},
                           {"class", ClassName(window)},
                           {"title", WindowTitle(window)},
                           {"rect", RectJson(window)},
                           {"style", Style(window, GWL_STYLE)},
                           {"exStyle", Style(window, GWL_EXSTYLE)},
                           {"visible", ::IsWindowVisible(window) != FALSE},
                           {"children", std::move(children)}});
    }
    return windows;
}

const nlohmann::json* FindWindowOfClass(const nlohmann::json& windows, const std::string& class_name) {
    for (const nlohmann::json& window : windows) {
        // An entry without a "class" key compares as the empty string, and the first match in
        // array order wins. The returned pointer points into windows, so it is valid only while
        // that JSON lives unchanged.
        if (window.value("class", std::string()) == class_name) return &window;
    }
    return nullptr;
}

bool CaptureScreen(const RECT& area, ScreenCapture* capture) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // An empty or inverted rectangle fails here, before any GDI object is created.
    if (width <= 0 || height <= 0) return false;
    // A null window asks for the device context of the whole screen.
    ScopedGetDC screen(nullptr);
    if (screen.Get() == nullptr) return false;
    HDC memory = ::CreateCompatibleDC(screen.Get());
    if (memory == nullptr) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    ScopedGdiObject<HBITMAP> bitmap(::CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    bool copied = false;
    if (bitmap) {
        // The scoped select keeps the bitmap selected only for this block, so it is deselected
        // again before DeleteDC. CAPTUREBLT asks for layered windows to be included in the copy.
        ScopedSelectObject select(memory, bitmap.Get());
        // GdiFlush makes any batched GDI work finish before the CPU reads bits.
        copied = ::BitBlt(memory, 0, 0, width, height, screen.Get(), area.left, area.top, SRCCOPY | CAPTUREBLT) != FALSE;
        ::GdiFlush();
    }
    ::DeleteDC(memory);
    if (!copied) return false;
    capture->width = width;
    capture->height = height;
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    // Widening to size_t before multiplying keeps the count from overflowing int. For example,
    // 1920 by 1040 gives 1,996,800 pixels.
    capture->pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
    return true;
}

bool SavePng(const ScreenCapture& capture, const std::wstring& png_path) {
    const HRESULT initialized = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool saved = false;
    {
        // The COM pointers live in an inner scope so they release before CoUninitialize runs.
        ComPtr<IWICImagingFactory> factory;
        ComPtr<IWICStream> stream;
        ComPtr<IWICBitmapEncoder> encoder;
        ComPtr<IWICBitmapFrameEncode> frame;
        ComPtr<IWICBitmap> source;
        // Four bytes per pixel, with no row padding. The 32bppBGR format ignores the fourth byte.
        const UINT stride = static_cast<UINT>(capture.width) * 4;
        // The && chain stops at the first failing call, and saved stays false.
        saved = SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_PPV_ARGS(&factory))) &&
                SUCCEEDED(factory->CreateBitmapFromMemory(
                    capture.width, capture.height, GUID_WICPixelFormat32bppBGR, stride,
                    static_cast<UINT>(capture.pixels.size() * 4),
                    reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(capture.pixels.data())), &source)) &&
                SUCCEEDED(factory->CreateStream(&stream)) &&
                SUCCEEDED(stream->InitializeFromFilename(png_path.c_str(), GENERIC_WRITE)) &&
                SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
                SUCCEEDED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) &&
                SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
                SUCCEEDED(frame->WriteSource(source.Get(), nullptr)) && SUCCEEDED(frame->Commit()) &&
                SUCCEEDED(encoder->Commit());
    }
    if (SUCCEEDED(initialized)) ::CoUninitialize();
    return saved;
}

}  // namespace brisel::test
