// Choosing the document viewport: the choice as a table, and the search over a window hierarchy
// built here the way Photoshop builds its own.

#include "native/document_toolbar/document_viewport.h"

#include <gtest/gtest.h>

#include <vector>

namespace brisel {
namespace {

BriselViewportCandidate Candidate(int score, bool previous = false) {
    BriselViewportCandidate candidate;
    candidate.focusScore = score;
    candidate.matchesPrevious = previous;
    return candidate;
}

TEST(DocumentViewportChoice, FocusThenSingleThenPrevious) {
    const struct {
        const char* name;
        std::vector<BriselViewportCandidate> candidates;
        int chosen;
    } cases[] = {
        {"no candidate", {}, -1},
        {"the only one, unfocused", {Candidate(0)}, 0},
        {"focus in a canvas beats focus in a document window", {Candidate(1), Candidate(3)}, 1},
        {"focus in a view beats the previous document", {Candidate(0, true), Candidate(2)}, 1},
        {"two unfocused: the previous stays", {Candidate(0), Candidate(0, true)}, 1},
        {"two unfocused without a previous: none", {Candidate(0), Candidate(0)}, -1},
        {"two sharing the best focus: none, even with a previous", {Candidate(2, true), Candidate(2)}, -1},
        {"one focused among unfocused", {Candidate(0, true), Candidate(1), Candidate(0)}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(BriselChooseViewportCandidate(c.candidates), c.chosen) << c.name;
}

// Photoshop's window hierarchy in this process: roots with documents, each a document window,
// a view and a "Static" canvas.
class DocumentWindows : public ::testing::Test {
protected:
    struct Document {
        HWND document;
        HWND view;
        HWND canvas;
    };

    static void SetUpTestSuite() {
        for (const wchar_t* name : {L"Photoshop", L"OWL.DocumentWindow", L"OWL.Document", L"PSViewC"}) {
            WNDCLASSEXW window_class{sizeof(window_class)};
            window_class.lpfnWndProc = ::DefWindowProcW;
            window_class.hInstance = ::GetModuleHandleW(nullptr);
            window_class.lpszClassName = name;
            ::RegisterClassExW(&window_class);
        }
    }
    void TearDown() override {
        for (HWND root : roots_) ::DestroyWindow(root);
    }

    HWND Root(const wchar_t* class_name, RECT rect) {
        HWND root = ::CreateWindowExW(WS_EX_TOOLWINDOW, class_name, L"", WS_POPUP | WS_VISIBLE, rect.left, rect.top,
                                      rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                      ::GetModuleHandleW(nullptr), nullptr);
        roots_.push_back(root);
        return root;
    }
    static HWND Child(const wchar_t* class_name, HWND parent, RECT rect, DWORD extra_style = WS_VISIBLE) {
        return ::CreateWindowExW(0, class_name, L"", WS_CHILD | extra_style, rect.left, rect.top, rect.right - rect.left,
                                 rect.bottom - rect.top, parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    }
    // A document at `rect` in the root's client area; the canvas leaves a 20-pixel ruler at the top.
    static Document AddDocument(HWND root, RECT rect, DWORD canvas_style = WS_VISIBLE) {
        Document d{};
        d.document = Child(L"OWL.Document", root, rect);
        const RECT inner{0, 0, rect.right - rect.left, rect.bottom - rect.top};
        d.view = Child(L"PSViewC", d.document, inner);
        d.canvas = Child(L"Static", d.view, RECT{0, 20, inner.right, inner.bottom}, canvas_style);
        return d;
    }
    static RECT ScreenRect(HWND window) {
        RECT rect{};
        ::GetClientRect(window, &rect);
        ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }

    const DWORD pid_ = ::GetCurrentProcessId();
    std::vector<HWND> roots_;
};

TEST_F(DocumentWindows, FocusedCanvasThenTheRememberedDocument) {
    HWND root = Root(L"Photoshop", RECT{0, 0, 1200, 800});
    const Document left = AddDocument(root, RECT{0, 0, 600, 700});
    const Document right = AddDocument(root, RECT{600, 0, 1200, 700});

    BriselDocumentViewport viewport;
    ASSERT_TRUE(viewport.Resolve(pid_, root, right.canvas));
    EXPECT_EQ(viewport.canvasWindow, right.canvas);
    EXPECT_EQ(viewport.viewWindow, right.view);
    EXPECT_EQ(viewport.documentWindow, right.document);
    EXPECT_EQ(viewport.root, root);
    EXPECT_FALSE(viewport.floating);
    const RECT expected = ScreenRect(right.canvas);
    EXPECT_TRUE(::EqualRect(&viewport.rect, &expected));

    // The focus leaves both canvases: the document last chosen stays, with its fresh rectangle.
    ::MoveWindow(right.document, 650, 10, 500, 600, TRUE);
    ::MoveWindow(right.view, 0, 0, 500, 600, TRUE);
    ASSERT_TRUE(viewport.Resolve(pid_, root, root));
    EXPECT_EQ(viewport.canvasWindow, right.canvas);
    const RECT moved = ScreenRect(right.canvas);
    EXPECT_TRUE(::EqualRect(&viewport.rect, &moved));

    // Focus inside a canvas beats focus that only lies in the other document's window.
    ASSERT_TRUE(viewport.Resolve(pid_, root, left.document));
    EXPECT_EQ(viewport.canvasWindow, left.canvas);

    // Without a remembered document and without focus, two documents leave the choice open.
    BriselDocumentViewport fresh;
    EXPECT_FALSE(fresh.Resolve(pid_, root, nullptr));
    EXPECT_EQ(fresh.canvasWindow, nullptr);
    EXPECT_TRUE(::IsRectEmpty(&fresh.rect));
}

TEST_F(DocumentWindows, RootsAndCanvasesThatDoNotCount) {
    HWND root = Root(L"Photoshop", RECT{0, 0, 1000, 800});
    const Document only = AddDocument(root, RECT{0, 0, 1000, 800});
    BriselDocumentViewport viewport;

    EXPECT_FALSE(viewport.Resolve(0, root, nullptr)) << "no process";
    EXPECT_FALSE(viewport.Resolve(pid_ + 1, root, nullptr)) << "a root of another process";
    EXPECT_FALSE(viewport.Resolve(pid_, nullptr, nullptr));
    ASSERT_TRUE(viewport.Resolve(pid_, root, nullptr)) << "the only document needs no focus";

    ::ShowWindow(only.canvas, SW_HIDE);
    EXPECT_FALSE(viewport.Resolve(pid_, root, only.canvas)) << "an invisible Static is no canvas";
    ::ShowWindow(only.canvas, SW_SHOWNA);

    ::ShowWindow(root, SW_MINIMIZE);
    EXPECT_FALSE(viewport.Resolve(pid_, root, only.canvas)) << "a minimised root";
    ::ShowWindow(root, SW_RESTORE);
    EXPECT_TRUE(viewport.Resolve(pid_, root, only.canvas));

    // A Static outside any view (a status bar text, say) is never a canvas.
    Child(L"Static", root, RECT{0, 780, 200, 800});
    EXPECT_TRUE(viewport.Resolve(pid_, root, only.canvas));
    EXPECT_EQ(viewport.canvasWindow, only.canvas);

    // A root of another class holds no document as far as the toolbar knows.
    HWND other = Root(L"PSViewC", RECT{0, 0, 400, 400});
    AddDocument(other, RECT{0, 0, 400, 400});
    EXPECT_FALSE(viewport.Resolve(pid_, other, nullptr));
}

TEST_F(DocumentWindows, FloatingDocumentWindowIsARoot) {
    HWND main = Root(L"Photoshop", RECT{0, 0, 1000, 800});
    AddDocument(main, RECT{0, 0, 1000, 800});
    HWND floating = Root(L"OWL.DocumentWindow", RECT{200, 100, 700, 500});
    const Document document = AddDocument(floating, RECT{0, 0, 500, 400});

    BriselDocumentViewport viewport;
    ASSERT_TRUE(viewport.Resolve(pid_, floating, nullptr)) << "only the floating window's own document counts";
    EXPECT_EQ(viewport.canvasWindow, document.canvas);
    EXPECT_TRUE(viewport.floating);
    EXPECT_EQ(viewport.root, floating);
}

}  // namespace
}  // namespace brisel
