/*
 * Tests drive the brush-mode palette window through direct calls and synchronous window messages,
 * then check what reaches a recording command sink, the error handler and the settings-commit
 * handler. The fixture creates and connects the palette with a known "normal" brush and parks the
 * real pointer away from it. Each test shows the palette at a fixed point, and the shown window
 * rectangle maps 550-unit design coordinates to client and screen points. Interaction() reads 0
 * when idle, 1 after a middle press and 2 once sorting starts after messages are pumped. The
 * mode-menu test reads the popup menu from a thread timer while the menu's modal loop runs.
 */
#include "native/palettes/brush_mode_palette_window.h"

#include "native/palettes/palette_geometry.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <cmath>
#include <string>
#include <vector>

namespace brisel {
namespace {

using test::PumpPending;
using test::PumpUntil;

// Records each request instead of sending it and answers with result. A test sets result to a
// non-zero value to make a submission fail.
class ModeRecordingSink : public BriselCommandSink {
public:
    int Enqueue(const BriselPluginRequest& request, std::uint64_t* seqOut) override {
        requests.push_back(request);
        // seqOut may be null; the sequence is the count after the push, so the first request gets
        // 1.
        if (seqOut != nullptr) *seqOut = requests.size();
        return result;
    }
    std::vector<BriselPluginRequest> requests;
    int result = 0;
};

class BrushModePaletteWindowTest : public testing::Test {
public:
    // COM is started apartment-threaded before the window is created, and TearDown undoes it only
    // after the window is gone.
    void SetUp() override {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        palette_ = std::make_unique<BriselBrushModePaletteWindow>();
        palette_->SetCommandSink(&sink_);
        palette_->SetOperationErrorHandler([this](std::string_view text) { errors_.emplace_back(text); });
        palette_->SetSettingsCommitHandler([this](const BriselBrushModePaletteProductSettings& favorites) {
            saved_.push_back(favorites);
            return true;
        });
        // An ASSERT in SetUp stops the test when Create fails, so no test body runs against a
        // window that was never made.
        ASSERT_EQ(palette_->Create(::GetModuleHandleW(nullptr)), S_OK);
        palette_->SetConnected(true);
        palette_->ApplyBrushStateSnapshot(KnownBrush("normal"));
        // The real pointer goes off the palette before it is shown: a window shown under the
        // pointer is sent a WM_MOUSEMOVE at the pointer's real place, which would replace the hover
        // a test set with TrackPointer (an earlier test may have left the pointer anywhere).
        const POINT away{::GetSystemMetrics(SM_CXSCREEN) - 1, ::GetSystemMetrics(SM_CYSCREEN) - 1};
        ::SetCursorPos(away.x, away.y);
        // The move may only be seen after a round of messages, so the fixture waits until
        // GetCursorPos reports the corner before any test begins.
        ASSERT_TRUE(PumpUntil([&] {
            POINT now{};
            return ::GetCursorPos(&now) && now.x == away.x && now.y == away.y;
        }));
    }
    void TearDown() override {
        if (HasFailure()) {
            // What a failed wait needs to tell a lost press from a failed palette.
            std::cout << "interaction " << palette_->Interaction() << ", capture held "
                      << (::GetCapture() == palette_->GetHwnd()) << ", graphics failure 0x" << std::hex
                      << static_cast<unsigned long>(palette_->GraphicsFailure()) << std::dec << "\n";
            for (const std::string& error : errors_) std::cout << "reported: " << error << "\n";
        }
        // The palette is destroyed first, and the messages its destruction leaves are pumped,
        // before COM is shut down.
        palette_.reset();
        PumpPending();
        ::CoUninitialize();
    }

    // Document and mode both available with a nonzero read version; tests that need a missing or
    // unknown state change fields of this snapshot.
    static BriselBrushStateSnapshot KnownBrush(const std::string& mode) {
        BriselBrushStateSnapshot snapshot;
        snapshot.documentAvailable = true;
        snapshot.modeAvailable = true;
        snapshot.mode = mode;
        snapshot.readVersion = 1;
        return snapshot;
    }

    // Every test shows at the same screen point; windowRect_ is read here because Client,
    // SlotClient and Screen depend on it, and each later Show refreshes it.
    void Show() {
        palette_->ShowAt(POINT{400, 400});
        ASSERT_TRUE(palette_->IsShown());
        ASSERT_TRUE(::GetWindowRect(palette_->GetHwnd(), &windowRect_));
    }

    // A client point in design units of the 550 x 550 window.
    POINT Client(double x, double y) const {
        // Scale is the real width over the design width: at 150% the window is 825 wide, so design
        // point (470, 80) becomes client (705, 120); at 100% points pass unchanged.
        const double scale = (windowRect_.right - windowRect_.left) / 550.0;
        return POINT{static_cast<LONG>(std::lround(x * scale)), static_cast<LONG>(std::lround(y * scale))};
    }
    // Uses the shared geometry's slot centres, so tests press the same points the palette lays
    // out; slot must be a valid index into that table.
    POINT SlotClient(int slot) const {
        const BriselPalettePoint& p = BriselPaletteSlotCenters()[slot];
        return Client(p.x, p.y);
    }
    // Adds the window's top-left corner to a client point, giving the screen point that
    // TrackPointer takes.
    POINT Screen(POINT client) const { return POINT{client.x + windowRect_.left, client.y + windowRect_.top}; }

    // SendMessageW runs the window procedure before it returns, so every effect of the message is
    // visible on the next line.
    void Send(UINT message, WPARAM wparam, POINT client) {
        ::SendMessageW(palette_->GetHwnd(), message, wparam, MAKELPARAM(client.x, client.y));
    }

    std::unique_ptr<BriselBrushModePaletteWindow> palette_;
    ModeRecordingSink sink_;
    // Texts the palette reports through its operation-error handler, checked and cleared by the
    // tests.
    std::vector<std::string> errors_;
    // Each favourites commit the palette asks for; the handler returns true, so every commit is
    // accepted.
    std::vector<BriselBrushModePaletteProductSettings> saved_;
    RECT windowRect_{};
};

TEST_F(BrushModePaletteWindowTest, ReleaseCommitsTheFavouriteInThePointersDirection) {
    Show();
    // At 100% the window has the full design size, so Client leaves coordinates as they are in
    // this test.
    EXPECT_EQ(windowRect_.right - windowRect_.left, 550);
    EXPECT_EQ(windowRect_.bottom - windowRect_.top, 550);
    // Beyond slot 1 in its direction: the direction picks it.
    palette_->TrackPointer(Screen(Client(470, 80)));
    EXPECT_EQ(palette_->HoveredSlot(), 1);
    ASSERT_TRUE(PumpUntil([] { return true; }));
    // Close(true) commits the hovered favourite: slot 1 holds "multiply", so one request of type
    // 14 naming it is enqueued and the window is hidden.
    palette_->Close(true);
    ASSERT_EQ(sink_.requests.size(), 1u);
    EXPECT_EQ(sink_.requests[0].type, 14);
    EXPECT_EQ(sink_.requests[0].mode, "multiply");
    EXPECT_FALSE(palette_->IsShown());
    EXPECT_FALSE(::IsWindowVisible(palette_->GetHwnd()));
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(palette_->GraphicsFailure(), S_OK);
}

TEST_F(BrushModePaletteWindowTest, ReleasesThatCommitNothing) {
    // Each case sets up a state in which the release must send nothing: prepare changes the
    // palette (or is absent), and pointer gives the client point tracked before the close.
    struct Case {
        const char* what;
        std::function<void(BrushModePaletteWindowTest&)> prepare;
        POINT (*pointer)(const BrushModePaletteWindowTest&);
    };
    auto onSlot1 = [](const BrushModePaletteWindowTest& t) { return t.SlotClient(1); };
    const Case cases[] = {
        {"pointer in the dead zone", nullptr, [](const BrushModePaletteWindowTest& t) { return t.Client(275, 290); }},
        {"after a left click on the centre",
         [](BrushModePaletteWindowTest& t) { t.Send(WM_LBUTTONDOWN, MK_LBUTTON, t.Client(275, 275)); }, onSlot1},
        {"after a middle press released early",
         [](BrushModePaletteWindowTest& t) {
             // The press sets interaction 1, and the release arrives before any pumping could
             // start sorting.
             t.Send(WM_MBUTTONDOWN, MK_MBUTTON, t.SlotClient(4));
             t.Send(WM_MBUTTONUP, 0, t.SlotClient(4));
         },
         onSlot1},
        {"not connected", [](BrushModePaletteWindowTest& t) { t.palette_->SetConnected(false); }, onSlot1},
        {"no document",
         [](BrushModePaletteWindowTest& t) {
             // The document is gone while the mode is still known.
             BriselBrushStateSnapshot none = KnownBrush("normal");
             none.documentAvailable = false;
             t.palette_->ApplyBrushStateSnapshot(none);
         },
         onSlot1},
        {"mode unknown",
         [](BrushModePaletteWindowTest& t) {
             // The mode is unavailable and its name empty.
             BriselBrushStateSnapshot unknown = KnownBrush("");
             unknown.modeAvailable = false;
             t.palette_->ApplyBrushStateSnapshot(unknown);
         },
         onSlot1},
        {"read pending", [](BrushModePaletteWindowTest& t) { t.palette_->SetBrushSynchronizationStatus(true, ""); },
         onSlot1},
    };
    // Each pass first restores connection, brush and sync status, because the previous case's
    // prepare changed one of them, then shows the palette again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        palette_->SetConnected(true);
        palette_->ApplyBrushStateSnapshot(KnownBrush("normal"));
        palette_->SetBrushSynchronizationStatus(false, "");
        Show();
        // The dead-zone case has no prepare and only moves the pointer.
        if (c.prepare) c.prepare(*this);
        palette_->TrackPointer(Screen(c.pointer(*this)));
        palette_->Close(true);
        EXPECT_TRUE(sink_.requests.empty());
        // The ternary keeps errors_[0] from being read when the vector is empty.
        EXPECT_TRUE(errors_.empty()) << (errors_.empty() ? "" : errors_[0]);
        // Cleared each pass so any request or error is tied to its own case.
        sink_.requests.clear();
        errors_.clear();
    }
}

TEST_F(BrushModePaletteWindowTest, LeftClickCommitsAtOnceAndOnlyOnce) {
    Show();
    palette_->TrackPointer(Screen(SlotClient(3)));
    // A left press commits at once, before any close; slot 3 holds "overlay".
    Send(WM_LBUTTONDOWN, MK_LBUTTON, SlotClient(3));
    ASSERT_EQ(sink_.requests.size(), 1u);
    EXPECT_EQ(sink_.requests[0].mode, "overlay");
    // The close after the click sends nothing more, so the count stays at 1.
    palette_->Close(true);
    EXPECT_EQ(sink_.requests.size(), 1u);
}

TEST_F(BrushModePaletteWindowTest, FavouritesThatCannotBeCommitted) {
    BriselBrushModePaletteProductSettings favorites;
    // "behind" is labelled and enabled in the frame yet refused when clicked below; an unknown
    // mode gets the unknown label and is disabled; an empty string leaves the slot with no
    // content.
    favorites.slots[1] = "behind";
    favorites.slots[2] = "noSuchMode";
    favorites.slots[3] = "";
    palette_->SetProductSettings(favorites);
    const BriselPaletteFrame frame = palette_->BuildFrame();
    EXPECT_EQ(frame.slots[1].label, "背后");
    EXPECT_TRUE(frame.slots[1].enabled);
    EXPECT_EQ(frame.slots[2].label, "未知模式");
    EXPECT_FALSE(frame.slots[2].enabled);
    EXPECT_FALSE(frame.slots[3].hasContent);
    EXPECT_TRUE(frame.slots[3].label.empty());
    EXPECT_TRUE(frame.slots[0].current);  // "normal" is Photoshop's mode
    // Slot 8 exists in the frame but is not shown.
    EXPECT_FALSE(frame.slots[8].visible);

    // Both clicks report the same message and enqueue nothing; Close(false) hides the palette
    // between them without committing.
    for (int slot : {1, 2}) {
        Show();
        Send(WM_LBUTTONDOWN, MK_LBUTTON, SlotClient(slot));
        palette_->Close(false);
    }
    EXPECT_TRUE(sink_.requests.empty());
    ASSERT_EQ(errors_.size(), 2u);
    for (const std::string& error : errors_) {
        EXPECT_EQ(error, "This favorite has an unverified brush mode. Assign a supported mode first.");
    }

    // A non-zero Enqueue result makes the submission of slot 0 fail, which is reported as its own
    // error.
    sink_.result = 1;
    Show();
    Send(WM_LBUTTONDOWN, MK_LBUTTON, SlotClient(0));
    EXPECT_EQ(errors_.back(), "Cannot submit the brush mode change.");
}

TEST_F(BrushModePaletteWindowTest, UnknownStateDimsEveryFavourite) {
    // A default snapshot has neither document nor mode, so all eight favourites are disabled and
    // none is marked current.
    palette_->ApplyBrushStateSnapshot(BriselBrushStateSnapshot{});
    const BriselPaletteFrame frame = palette_->BuildFrame();
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(frame.slots[i].enabled) << i;
        EXPECT_FALSE(frame.slots[i].current) << i;
    }
}

TEST_F(BrushModePaletteWindowTest, MiddleDragSwapsFavourites) {
    Show();
    // A middle press on slot 2 arms a drag (1); sorting (2) begins only after messages are pumped.
    Send(WM_MBUTTONDOWN, MK_MBUTTON, SlotClient(2));
    ASSERT_EQ(palette_->Interaction(), 1);
    ASSERT_TRUE(PumpUntil([&] { return palette_->Interaction() == 2; }));
    // While sorting the region is the whole window.
    ScopedGdiObject<HRGN> region(::CreateRectRgn(0, 0, 0, 0));
    ASSERT_NE(::GetWindowRgn(palette_->GetHwnd(), region.Get()), ERROR);
    // Corner (3, 3) lies inside the region while sorting and outside it once the drop ends
    // sorting.
    EXPECT_TRUE(::PtInRegion(region.Get(), 3, 3));
    Send(WM_MOUSEMOVE, MK_MBUTTON, SlotClient(5));
    EXPECT_TRUE(palette_->BuildFrame().slots[5].dropTarget);
    EXPECT_TRUE(palette_->BuildFrame().slots[2].dragSource);
    // Releasing over slot 5 swaps the two favourites, slot 2 had "screen" and slot 5 "colorDodge",
    // and commits once.
    Send(WM_MBUTTONUP, 0, SlotClient(5));
    EXPECT_EQ(palette_->Interaction(), 0);
    ASSERT_EQ(saved_.size(), 1u);
    EXPECT_EQ(saved_[0].slots[2], "colorDodge");
    EXPECT_EQ(saved_[0].slots[5], "screen");
    // The palette's own favourites equal what it committed.
    EXPECT_EQ(palette_->Favorites(), saved_[0]);
    ASSERT_NE(::GetWindowRgn(palette_->GetHwnd(), region.Get()), ERROR);
    EXPECT_FALSE(::PtInRegion(region.Get(), 3, 3));

    // Dropping on the same favourite or outside the inner discs changes nothing.
    for (POINT drop : {SlotClient(2), Client(275, 275)}) {
        // A drop on the source slot itself or on the centre, outside every inner disc, changes
        // nothing, so saved_ still holds one entry.
        Send(WM_MBUTTONDOWN, MK_MBUTTON, SlotClient(2));
        ASSERT_TRUE(PumpUntil([&] { return palette_->Interaction() == 2; }));
        Send(WM_MBUTTONUP, 0, drop);
    }
    EXPECT_EQ(saved_.size(), 1u);
}

TEST_F(BrushModePaletteWindowTest, StatusTextEndsADragAndShowsTheBadge) {
    Show();
    Send(WM_MBUTTONDOWN, MK_MBUTTON, SlotClient(2));
    ASSERT_TRUE(PumpUntil([&] { return palette_->Interaction() == 2; }));
    // A status with a message while sorting ends the drag at once and raises the warning badge.
    palette_->SetBrushSynchronizationStatus(false, "Photoshop did not answer.");
    EXPECT_EQ(palette_->Interaction(), 0);
    EXPECT_TRUE(palette_->Renderer().warningBadge);
    // The release now finds no drag and saves nothing; favourites stay disabled while this status
    // stands.
    Send(WM_MBUTTONUP, 0, SlotClient(5));
    EXPECT_TRUE(saved_.empty());
    EXPECT_FALSE(palette_->BuildFrame().slots[0].enabled);
}

TEST_F(BrushModePaletteWindowTest, ShiftAltMiddleClickEmptiesAFavourite) {
    Show();
    // Mouse messages carry Shift in wParam but have no Alt flag, so Alt is set in the thread's
    // keyboard state (high bit meaning pressed) and cleared after the press.
    BYTE keys[256] = {};
    ASSERT_TRUE(::GetKeyboardState(keys));
    keys[VK_MENU] = 0x80;
    ASSERT_TRUE(::SetKeyboardState(keys));
    Send(WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, SlotClient(6));
    keys[VK_MENU] = 0;
    ::SetKeyboardState(keys);
    // Shift+Alt middle press empties slot 6 at once and commits the favourites.
    ASSERT_EQ(saved_.size(), 1u);
    EXPECT_EQ(saved_[0].slots[6], "");
    EXPECT_FALSE(palette_->BuildFrame().slots[6].hasContent);
    // The palette was used: the release commits nothing.
    palette_->Close(true);
    EXPECT_TRUE(sink_.requests.empty());
}

TEST_F(BrushModePaletteWindowTest, RefusedPressesAreDropped) {
    // A claim handler answering HandleNatively makes the window drop the press, so the left click
    // on slot 0 commits nothing.
    palette_->SetPointerClaimHandlers([](HWND, unsigned, unsigned long) { return BriselNativePointerDelivery::HandleNatively; },
                                      nullptr);
    Show();
    Send(WM_LBUTTONDOWN, MK_LBUTTON, SlotClient(0));
    EXPECT_TRUE(sink_.requests.empty());
    // A press the hooks completed already may click but never start sorting.
    palette_->SetPointerClaimHandlers(
        [](HWND, unsigned, unsigned long) { return BriselNativePointerDelivery::AlreadyCompleted; }, nullptr);
    // AlreadyCompleted keeps a middle press from arming a drag, so interaction stays 0.
    Send(WM_MBUTTONDOWN, MK_MBUTTON, SlotClient(2));
    EXPECT_EQ(palette_->Interaction(), 0);
    // The same answer still lets a left press commit slot 0, the only request.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, SlotClient(0));
    EXPECT_EQ(sink_.requests.size(), 1u);
}

TEST_F(BrushModePaletteWindowTest, ScaleChangeReplacesAShownPalette) {
    Show();
    // Screen centre of the shown window, around which the scaled window is placed.
    const POINT centre{(windowRect_.left + windowRect_.right) / 2, (windowRect_.top + windowRect_.bottom) / 2};
    // 150% of 550 is 825.
    palette_->SetPanelScalePercent(150);
    RECT scaled{};
    ASSERT_TRUE(::GetWindowRect(palette_->GetHwnd(), &scaled));
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The size is 825 unless a work-area side is smaller; the parentheses around std::min keep the
    // windows.h min macro from expanding.
    const LONG expected = (std::min)({825L, work.right - work.left, work.bottom - work.top});
    EXPECT_EQ(scaled.right - scaled.left, expected);
    EXPECT_EQ(scaled.bottom - scaled.top, expected);
    EXPECT_GE(scaled.left, work.left);
    EXPECT_LE(scaled.right, work.right);
    // Around the point it was shown at, moved inside the work area where it would cross an edge.
    EXPECT_EQ(scaled.left, (std::min)((std::max)(centre.x - expected / 2, work.left), work.right - expected));
    EXPECT_EQ(scaled.top, (std::min)((std::max)(centre.y - expected / 2, work.top), work.bottom - expected));
    EXPECT_TRUE(palette_->IsShown());
    // The palette was used: the release commits nothing.
    palette_->Close(true);
    EXPECT_TRUE(sink_.requests.empty());
}

TEST_F(BrushModePaletteWindowTest, RendersWithoutFailure) {
    Show();
    palette_->TrackPointer(Screen(SlotClient(5)));
    // Lets the hover be drawn before failure state and pixels are read.
    PumpPending();
    EXPECT_EQ(palette_->GraphicsFailure(), S_OK);
    EXPECT_TRUE(errors_.empty());
    std::vector<std::uint32_t> pixels;
    ASSERT_EQ(palette_->Renderer().Presenter()->ReadFramePixels(&pixels), S_OK);
    // The frame is read as rows of 550 pixels, so the index is y * 550 + x + 20, a point 20 pixels
    // right of slot 5's centre, expected in the highlight colour.
    const POINT slot = SlotClient(5);
    // The hovered favourite in the highlight colour.
    EXPECT_EQ(pixels[static_cast<std::size_t>(slot.y) * 550 + slot.x + 20], 0xFFFFB219u);
}

}  // namespace
}  // namespace brisel

namespace brisel {
namespace {

// What a tracked popup menu shows, read by a timer of this thread once the menu window is up (Wine
// raises no menu-start WinEvent; the menu loop dispatches timers on both systems).
struct MenuSnapshot {
    // One entry per menu item, in menu order; texts, checked and grayed are parallel vectors.
    std::vector<std::wstring> texts;  // separators as empty texts
    std::vector<bool> checked;
    std::vector<bool> grayed;
    int separators = 0;
    // Posted to the menu window after reading; when empty the menu is ended instead.
    std::vector<WPARAM> keys;  // sent to the menu after reading it
};
// The snapshot the timer fills; null between menus, so the timer then does nothing.
MenuSnapshot* g_menu = nullptr;

// Returns this thread's first visible window of the system popup-menu class "#32768", or null; the
// callback stops enumeration at the match.
HWND ShownMenuWindowOfThisThread() {
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM out) -> BOOL {
            wchar_t name[16] = {};
            ::GetClassNameW(window, name, 16);
            if (std::wstring(name) != L"#32768" || !::IsWindowVisible(window)) return TRUE;
            *reinterpret_cast<HWND*>(out) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Runs on each 20 ms tick, returns until the menu window is up, and reads only once, since texts
// is no longer empty afterwards; it records each item's type, state and text, then ends the menu
// or posts the keys.
void CALLBACK ReadMenuWhenShown(HWND, UINT, UINT_PTR, DWORD) {
    if (g_menu == nullptr || !g_menu->texts.empty()) return;
    const HWND menuWindow = ShownMenuWindowOfThisThread();
    if (menuWindow == nullptr) return;
    // MN_GETHMENU asks the menu window for the menu it shows.
    const HMENU menu = reinterpret_cast<HMENU>(::SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    const int count = ::GetMenuItemCount(menu);
    if (count <= 0) return;
    for (int i = 0; i < count; ++i) {
        wchar_t text[64] = {};
        MENUITEMINFOW info{sizeof(info)};
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
        info.dwTypeData = text;
        // One less than the buffer so the terminating null always fits.
        info.cch = 63;
        ::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        const bool separator = (info.fType & MFT_SEPARATOR) != 0;
        g_menu->separators += separator ? 1 : 0;
        g_menu->texts.push_back(separator ? L"" : text);
        g_menu->checked.push_back((info.fState & MFS_CHECKED) != 0);
        g_menu->grayed.push_back((info.fState & MFS_DISABLED) != 0);
    }
    if (g_menu->keys.empty()) {
        ::EndMenu();
        return;
    }
    // Posted rather than sent, so the menu loop handles them in order after the timer returns.
    for (WPARAM key : g_menu->keys) ::PostMessageW(menuWindow, WM_KEYDOWN, key, 0);
}

TEST_F(BrushModePaletteWindowTest, ModeMenuListsEveryBlendMode) {
    // Records each open and close notification in order.
    std::vector<bool> menuOpen;
    palette_->SetModeMenuOpenHandler([&](bool open) { menuOpen.push_back(open); });
    // A thread timer with no window is dispatched by the menu's modal loop, so the reader runs
    // while Send is blocked in the menu.
    const UINT_PTR reader = ::SetTimer(nullptr, 0, 20, ReadMenuWhenShown);
    ASSERT_NE(reader, 0u);
    // Should the menu never be read, it is ended instead of holding the test.
    const UINT_PTR safety = ::SetTimer(nullptr, 0, 10000, [](HWND, UINT, UINT_PTR, DWORD) { ::EndMenu(); });
    // Dismissed without keys: the reader ends the menu after reading it.
    MenuSnapshot dismissed;
    g_menu = &dismissed;
    Show();
    // The press returns only once the menu has closed, so g_menu is cleared after both reads.
    Send(WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, SlotClient(1));  // favourite 1 holds "multiply"
    g_menu = nullptr;
    // 29 modes and a separator between every two groups.
    ASSERT_EQ(dismissed.texts.size(), 29u + dismissed.separators);
    EXPECT_EQ(dismissed.separators, 5);
    int checked = 0;
    for (std::size_t i = 0; i < dismissed.texts.size(); ++i) {
        const std::wstring& text = dismissed.texts[i];
        if (dismissed.checked[i]) {
            ++checked;
            EXPECT_EQ(text, L"正片叠底");
        }
        if (text.empty()) continue;  // a separator: its grey state is the system's own
        // Only those two labels are grayed; each other mode is enabled.
        EXPECT_EQ(dismissed.grayed[i], text == L"背后" || text == L"清除") << i;
    }
    EXPECT_EQ(checked, 1);
    // The normal mode comes first.
    EXPECT_EQ(dismissed.texts.front(), L"正常");
    // Dismissing the menu closes the palette and stores nothing.
    EXPECT_FALSE(palette_->IsShown());
    EXPECT_TRUE(saved_.empty());
    EXPECT_EQ(menuOpen, (std::vector<bool>{true, false}));

    // Choosing the first mode stores it in that favourite and closes the palette.
    MenuSnapshot chosen;
    // VK_DOWN highlights the first item of a menu with none highlighted and VK_RETURN chooses it,
    // so slot 1 becomes "normal".
    chosen.keys = {VK_DOWN, VK_RETURN};
    g_menu = &chosen;
    Show();
    Send(WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, SlotClient(1));
    // Both timers are killed right after, so none outlives the test.
    g_menu = nullptr;
    ::KillTimer(nullptr, reader);
    ::KillTimer(nullptr, safety);
    // Choosing stores the mode and closes the palette but sends no mode change.
    ASSERT_EQ(saved_.size(), 1u);
    EXPECT_EQ(saved_[0].slots[1], "normal");
    EXPECT_FALSE(palette_->IsShown());
    EXPECT_TRUE(sink_.requests.empty());
}

}  // namespace
}  // namespace brisel
