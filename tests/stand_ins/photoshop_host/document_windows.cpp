#include "tests/stand_ins/photoshop_host/document_windows.h"

#include <sstream>
#include <vector>

namespace brisel::stand_in {
namespace {

// Gap in pixels between the main window's client edges and the first document on every side. A
// client area 1000 wide gives a document 920 wide starting at x 40.
constexpr int kFrame = 40;

// Shared by the document and view classes. On WM_SIZE the first child is stretched to the new
// client size, so a resize of the document reaches the view and, through the view's own WM_SIZE,
// the canvas.
LRESULT CALLBACK DocumentProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_SIZE) {
        // The view fills the document, the canvas fills the view.
        HWND child = ::GetWindow(window, GW_CHILD);
        if (child != nullptr) ::MoveWindow(child, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// The floating window fills its child on resize like the others. It hides on close instead of
// letting DefWindowProcW destroy it, so the handles kept in the documents list still name live
// windows.
LRESULT CALLBACK FloatingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_SIZE) {
        HWND child = ::GetWindow(window, GW_CHILD);
        if (child != nullptr) ::MoveWindow(child, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
        return 0;
    }
    if (message == WM_CLOSE) {
        ::ShowWindow(window, SW_HIDE);
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// The static flag makes the repeated calls from CreateFirstDocument and MakeDocument register the
// three classes only once. It is set before registering, so a failed RegisterClassExW is not tried
// again.
void RegisterClasses(HINSTANCE instance) {
    static bool registered = false;
    if (registered) return;
    registered = true;
    const struct {
        const wchar_t* name;
        WNDPROC procedure;
        int background;
    } classes[] = {{L"OWL.Document", DocumentProc, COLOR_BTNSHADOW + 1},
                   {L"PSViewC", DocumentProc, COLOR_BTNSHADOW + 1},
                   {L"OWL.DocumentWindow", FloatingProc, COLOR_APPWORKSPACE + 1}};
    for (const auto& entry : classes) {
        WNDCLASSEXW window_class{sizeof(window_class)};
        window_class.lpfnWndProc = entry.procedure;
        window_class.hInstance = instance;
        window_class.hCursor = ::LoadCursorW(nullptr, IDC_CROSS);
        // A background given as a system colour index plus one stands for that system colour, not
        // for a brush handle.
        window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(entry.background));
        window_class.lpszClassName = entry.name;
        ::RegisterClassExW(&window_class);
    }
}

// For a floating document the popup is created at the given screen position and the document is
// placed at 0,0 inside it. Otherwise x and y are relative to the parent's client area. All three
// inner windows get the same width and height: "document-float 100 100 400 300" gives a 400 by 300
// popup at screen point 100,100 with the document filling it.
HostDocument MakeDocument(HWND parent, int x, int y, int width, int height, bool floating) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    RegisterClasses(instance);
    HostDocument document;
    if (floating) {
        document.floatingWindow = ::CreateWindowExW(0, L"OWL.DocumentWindow", L"Untitled (floating)",
                                                    WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                                                    instance, nullptr);
        parent = document.floatingWindow;
        x = 0;
        y = 0;
    }
    document.document = ::CreateWindowExW(0, L"OWL.Document", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, x, y,
                                          width, height, parent, nullptr, instance, nullptr);
    document.view = ::CreateWindowExW(0, L"PSViewC", L"Untitled", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width,
                                      height, document.document, nullptr, instance, nullptr);
    // A white rectangle: the painter's canvas.
    document.canvas = ::CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE | SS_WHITERECT, 0, 0, width, height,
                                        document.view, nullptr, instance, nullptr);
    return document;
}

// Reads whitespace-separated integers until the first token that is not one. "2 10 x 5" gives {2,
// 10}, and an empty argument gives none, which callers treat as missing values.
std::vector<int> Numbers(const std::wstring& argument) {
    std::wistringstream stream(argument);
    std::vector<int> numbers;
    int value = 0;
    while (stream >> value) numbers.push_back(value);
    return numbers;
}

// The canvas's client rectangle is mapped to screen coordinates as two points, its top-left and
// bottom-right. Tests can then compare documents in the main window and floating ones in the same
// terms.
void ReportDocument(const HostState& state, size_t index) {
    const HostDocument& document = state.documents[index];
    RECT rect{};
    ::GetClientRect(document.canvas, &rect);
    ::MapWindowPoints(document.canvas, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    Report(state, "{\"event\":\"host.document\",\"index\":" + std::to_string(index) +
                      ",\"canvas\":{\"left\":" + std::to_string(rect.left) + ",\"top\":" + std::to_string(rect.top) +
                      ",\"right\":" + std::to_string(rect.right) + ",\"bottom\":" + std::to_string(rect.bottom) +
                      "},\"visible\":" + (::IsWindowVisible(document.canvas) ? "true" : "false") + "}");
}

// Returns null when no index is given or the index is outside the documents list. The index is
// written only on success.
HostDocument* DocumentAt(HostState& state, const std::vector<int>& numbers, size_t* index) {
    if (numbers.empty() || numbers[0] < 0 || static_cast<size_t>(numbers[0]) >= state.documents.size()) return nullptr;
    *index = static_cast<size_t>(numbers[0]);
    return &state.documents[*index];
}

// The window that moves with a document: its floating window, or the document in the main window.
HWND Movable(const HostDocument& document) {
    return document.floatingWindow != nullptr ? document.floatingWindow : document.document;
}

}  // namespace

// Must run after the main window exists, because the first document is sized from its client area.
// The document at index 0 is the one FitFirstDocument later keeps in place.
void CreateFirstDocument(HostState& state, HINSTANCE instance) {
    RegisterClasses(instance);
    RECT client{};
    ::GetClientRect(state.mainWindow, &client);
    state.documents.push_back(MakeDocument(state.mainWindow, kFrame, kFrame, client.right - 2 * kFrame,
                                           client.bottom - 2 * kFrame, false));
    state.documentWindow = state.documents[0].view;
}

// Skips the case where no document exists yet, which covers WM_SIZE messages that reach the main
// window before CreateFirstDocument has run.
void FitFirstDocument(HostState& state, int clientWidth, int clientHeight) {
    if (state.documents.empty() || state.documents[0].floatingWindow != nullptr) return;
    ::MoveWindow(state.documents[0].document, kFrame, kFrame, clientWidth - 2 * kFrame, clientHeight - 2 * kFrame, TRUE);
}

// The numbers are parsed once for every branch. A known command with too few numbers or a bad
// index still returns true, doing and reporting nothing. Only an unknown name returns false, so
// RunCommand can report it.
bool RunDocumentCommand(HostState& state, const std::wstring& name, const std::wstring& argument) {
    const std::vector<int> numbers = Numbers(argument);
    size_t index = 0;
    if (name == L"document-new" || name == L"document-float") {
        if (numbers.size() < 4) return true;
        const bool floating = name == L"document-float";
        state.documents.push_back(
            MakeDocument(floating ? nullptr : state.mainWindow, numbers[0], numbers[1], numbers[2], numbers[3], floating));
        ReportDocument(state, state.documents.size() - 1);
    } else if (name == L"document-move") {
        HostDocument* document = DocumentAt(state, numbers, &index);
        if (document == nullptr || numbers.size() < 3) return true;
        ::SetWindowPos(Movable(*document), nullptr, numbers[1], numbers[2], 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ReportDocument(state, index);
    } else if (name == L"document-resize") {
        HostDocument* document = DocumentAt(state, numbers, &index);
        if (document == nullptr || numbers.size() < 3) return true;
        ::SetWindowPos(Movable(*document), nullptr, 0, 0, numbers[1], numbers[2],
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ReportDocument(state, index);
    } else if (name == L"document-focus") {
        HostDocument* document = DocumentAt(state, numbers, &index);
        if (document == nullptr) return true;
        // The top-level window that holds the canvas is brought to the front before the canvas
        // gets the keyboard focus.
        HWND root = document->floatingWindow != nullptr ? document->floatingWindow : state.mainWindow;
        ::SetForegroundWindow(root);
        ::SetFocus(document->canvas);
        ReportDocument(state, index);
    } else if (name == L"document-minimize") {
        ::ShowWindow(state.mainWindow, SW_MINIMIZE);
        Report(state, "{\"event\":\"host.minimized\"}");
    } else if (name == L"document-restore") {
        ::ShowWindow(state.mainWindow, SW_RESTORE);
        ::SetForegroundWindow(state.mainWindow);
        Report(state, "{\"event\":\"host.restored\"}");
    } else {
        return false;
    }
    return true;
}

}  // namespace brisel::stand_in
