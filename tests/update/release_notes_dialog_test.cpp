// The release-notes dialog: its geometry as a table, and the live dialog driven from another thread.

#include "native/update/release_notes_dialog.h"
#include "native/update/release_notes_layout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace brisel {
namespace {

// Used as both the work area and the reference rectangle, so in the table the dialog centres on
// the whole work area.
const RECT kWork{0, 0, 1920, 1040};
// The non-client size (16 wide, 39 high) that the layout adds to the client size to get the outer
// window size.
const SIZE kFrame{16, 39};

TEST(ReleaseNotesLayout, Geometry) {
    struct Case {
        const char* name;
        RECT work;
        UINT dpi;
        int content;
        bool fits;
        int width;
        int notes;
        bool scrollBar;
    };
    // Worked rows at 96 DPI: content 100 gives a 102-high notes box, and 478 gives exactly 480
    // with no scroll bar, while 2000 is capped at 480 with one. At 144 DPI the width becomes 840.
    // A 400-wide area leaves 400 - 16 - 32 = 352, while 96 leaves 48 and is refused. A 300-high
    // area leaves 300 - 39 - 64 - 72 - 24 - 32 = 69 for notes, and 21 is refused.
    const Case cases[] = {
        {"short notes", kWork, 96, 100, true, 560, 102, false},
        {"long notes", kWork, 96, 2000, true, 560, 480, true},
        {"exactly fitting notes", kWork, 96, 478, true, 560, 480, false},
        {"144 DPI", kWork, 144, 100, true, 840, 103, false},
        {"narrow work area", RECT{0, 0, 400, 1040}, 96, 100, true, 400 - 16 - 32, 102, false},
        {"too narrow", RECT{0, 0, 16 + 32 + 48, 1040}, 96, 100, false, 0, 0, false},
        {"low work area", RECT{0, 0, 1920, 300}, 96, 2000, true, 560, 300 - 39 - 64 - 72 - 24 - 32, true},
        {"too low", RECT{0, 0, 1920, 39 + 64 + 72 + 24 + 32 + 21}, 96, 100, false, 0, 0, false},
        {"no notes height", kWork, 96, 0, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BriselReleaseNotesLayout layout;
        // The work area is passed again as the reference rectangle, and the layout succeeds only
        // when fits says it should.
        ASSERT_EQ(BriselLayoutReleaseNotes(c.work, kFrame, c.dpi, c.work, c.content, &layout), c.fits);
        if (!c.fits) continue;
        // Scales a 96-DPI design value to the case's DPI, so the expected geometry below follows
        // the same rule as the layout.
        const auto s = [&](int v) { return BriselNotesScaleForDpi(v, c.dpi); };
        EXPECT_EQ(layout.clientWidth, c.width);
        EXPECT_EQ(layout.notesHeight, c.notes);
        EXPECT_EQ(layout.notesScrollBar, c.scrollBar);
        // The footer starts below the 72 header, the notes box and the 24 gap.
        EXPECT_EQ(layout.footerTop, s(72) + c.notes + s(24));
        EXPECT_EQ(layout.notes.bottom - layout.notes.top, c.notes);
        // Buttons stay right-aligned in the footer.
        EXPECT_EQ(layout.laterButton.right, c.width - s(24));
        // The install button's right edge sits 122 in from the client edge, 98 left of the later
        // button's.
        EXPECT_EQ(layout.installButton.right, c.width - s(122));
        EXPECT_EQ(layout.laterButton.top, layout.footerTop + s(14));
        EXPECT_EQ(layout.window.right - layout.window.left, c.width + kFrame.cx);
        // At 96 DPI with short notes, the height is 39 + 72 + 102 + 24 + 64 = 301.
        EXPECT_EQ(layout.window.bottom - layout.window.top, kFrame.cy + s(72) + c.notes + s(24) + s(64));
        EXPECT_GE(layout.window.left, c.work.left);
        EXPECT_LE(layout.window.right, c.work.right);
        EXPECT_GE(layout.window.top, c.work.top);
        EXPECT_LE(layout.window.bottom, c.work.bottom);
    }
}

// Checks how the window is placed rather than how it is sized, using 100 of content at 96 DPI and
// so a window 576 wide.
TEST(ReleaseNotesLayout, CentredOnTheReferenceAndKeptInTheWorkArea) {
    BriselReleaseNotesLayout layout;
    ASSERT_TRUE(BriselLayoutReleaseNotes(kWork, kFrame, 96, RECT{900, 400, 1000, 500}, 100, &layout));
    // The reference centre x is 950 and the window is 560 + 16 = 576 wide, so left is 950 - 288 =
    // 662.
    EXPECT_EQ(layout.window.left, 950 - 576 / 2);
    // A reference near the bottom-right corner would push the window out, so it is clamped to meet
    // the work area's right and bottom edges.
    ASSERT_TRUE(BriselLayoutReleaseNotes(kWork, kFrame, 96, RECT{1850, 1000, 1900, 1030}, 100, &layout));
    EXPECT_EQ(layout.window.right, kWork.right);
    EXPECT_EQ(layout.window.bottom, kWork.bottom);
    // A reference above and left of the screen clamps the window to the work area's top-left
    // corner.
    ASSERT_TRUE(BriselLayoutReleaseNotes(kWork, kFrame, 96, RECT{-500, -500, -400, -400}, 100, &layout));
    EXPECT_EQ(layout.window.left, 0);
    EXPECT_EQ(layout.window.top, 0);
}

// Shows the dialog on a thread of its own; the test thread acts as the user.
class OpenDialog {
public:
    // The constructor polls every 20 ms, for up to 10 s, until the slot holds a visible dialog and
    // its thread has a focus window. After a timeout it returns anyway, so tests check Dialog()
    // for null.
    explicit OpenDialog(std::wstring notes) {
        // The lambda captures this. Destroying a future from std::async waits for the task, so the
        // dialog thread ends before the members it writes go away.
        result_ = std::async(std::launch::async, [this, notes = std::move(notes)] {
            thread_.store(::GetCurrentThreadId());
            // The dialog writes its own handle into slot_ through this pointer, and the test
            // expects it back at null once the call returns.
            const int result = BriselShowReleaseNotesDialog(nullptr, L"Brisel HUD v2.2", notes, &slot_);
            // Records the slot as it stood once the dialog returned, for SlotAfterReturn to
            // report.
            slotAfter_.store(slot_);
            return result;
        });
        // The slot is filled at the start of initialisation; the dialog shows once it is laid out.
        const ULONGLONG end = ::GetTickCount64() + 10000;
        while ((Dialog() == nullptr || !::IsWindowVisible(Dialog()) || Focus() == nullptr) && ::GetTickCount64() < end) {
            ::Sleep(20);
        }
    }

    // The dialog thread writes slot_ through a plain pointer while the test thread reads it, so
    // each read goes through atomic_ref.
    HWND Dialog() const { return std::atomic_ref<HWND>(const_cast<HWND&>(slot_)).load(); }
    // Gives null until thread_ is set, since thread id 0 makes GetGUIThreadInfo fail.
    HWND Focus() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        return ::GetGUIThreadInfo(thread_.load(), &info) ? info.hwndFocus : nullptr;
    }
    // Gives -100 if the dialog has not returned within 10 s. get() can be called only once on a
    // future, so each OpenDialog is asked once.
    int Result() { return result_.wait_for(std::chrono::seconds(10)) == std::future_status::ready ? result_.get() : -100; }
    HWND SlotAfterReturn() const { return slotAfter_.load(); }

private:
    HWND slot_ = nullptr;
    // Starts at a non-null value, so a null here shows the dialog actually cleared the slot rather
    // than never writing it.
    std::atomic<HWND> slotAfter_{reinterpret_cast<HWND>(1)};
    std::atomic<DWORD> thread_{0};
    std::future<int> result_;
};

TEST(ReleaseNotesDialog, KeysAndButtons) {
    struct Case {
        const char* name;
        UINT message;
        WPARAM key;
        int result;
    };
    const Case cases[] = {
        {"Enter", WM_KEYDOWN, VK_RETURN, kBriselReleaseNotesLater},
        {"Escape", WM_KEYDOWN, VK_ESCAPE, kBriselReleaseNotesClosed},
        {"close box", WM_CLOSE, 0, kBriselReleaseNotesClosed},
        {"install button", BM_CLICK, 0, kBriselReleaseNotesInstall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenDialog dialog(L"Faster strokes.\nNew palette.");
        const HWND window = dialog.Dialog();
        ASSERT_NE(window, nullptr);
        const HWND later = ::GetDlgItem(window, kBriselReleaseNotesLater);
        EXPECT_EQ(dialog.Focus(), later);
        wchar_t title[64];
        ::GetWindowTextW(window, title, 64);
        EXPECT_STREQ(title, L"Brisel HUD 更新");
        // Keys go to the focused control, not to the dialog window, as a real keystroke would.
        if (c.message == WM_KEYDOWN) ::PostMessageW(dialog.Focus(), WM_KEYDOWN, c.key, 0);
        else if (c.message == WM_CLOSE) ::PostMessageW(window, WM_CLOSE, 0, 0);
        else ::PostMessageW(::GetDlgItem(window, kBriselReleaseNotesInstall), BM_CLICK, 0, 0);
        EXPECT_EQ(dialog.Result(), c.result);
        EXPECT_EQ(dialog.SlotAfterReturn(), nullptr);
    }
}

TEST(ReleaseNotesDialog, NotesBoxFitsShortNotesAndScrollsLongOnes) {
    std::wstring long_notes;
    for (int i = 0; i < 80; ++i) long_notes += L"第 " + std::to_wstring(i) + L" 行 — line of the release notes\n";
    const struct {
        std::wstring notes;
        bool scrollBar;
    } cases[] = {{L"One short line.", false}, {long_notes, true}};
    for (const auto& c : cases) {
        OpenDialog dialog(c.notes);
        const HWND window = dialog.Dialog();
        ASSERT_NE(window, nullptr);
        // Control id 102 is taken as the notes box here.
        const HWND notes = ::GetDlgItem(window, 102);
        RECT box{};
        ::GetWindowRect(notes, &box);
        const int height = box.bottom - box.top;
        EXPECT_EQ((::GetWindowLongPtrW(notes, GWL_STYLE) & WS_VSCROLL) != 0, c.scrollBar);
        // 480 is the notes-height cap the layout table gives at 96 DPI.
        if (c.scrollBar) EXPECT_EQ(height, 480);
        else EXPECT_LT(height, 100);
        // The later button's right edge keeps the margin of the client area.
        RECT client{};
        ::GetClientRect(window, &client);
        RECT later{};
        ::GetWindowRect(::GetDlgItem(window, kBriselReleaseNotesLater), &later);
        POINT corner{later.right, later.bottom};
        ::ScreenToClient(window, &corner);
        // The 24 margin is the same one the layout's laterButton.right check uses.
        EXPECT_EQ(corner.x, client.right - 24);
        EXPECT_EQ(client.right, 560);
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(dialog.Result(), kBriselReleaseNotesClosed);
    }
}

}  // namespace
}  // namespace brisel
