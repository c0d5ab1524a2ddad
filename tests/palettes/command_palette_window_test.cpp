// The command palette window in-process: slots run by release and by click, the assignment menu
// with its Photoshop read (snapshot and completion in either order), search, keyboard and commit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "native/palettes/command_palette_slots.h"
#include "native/palettes/command_palette_window.h"
#include "tests/support/test_support.h"

namespace brisel {
namespace {

class RecordingSink : public BriselCommandSink {
public:
    int Enqueue(const BriselPluginRequest& request, std::uint64_t* seqOut) override {
        requests.push_back(request);
        if (refuse) return kBriselEnqueueNoRoom;
        if (seqOut != nullptr) *seqOut = ++lastSeq;
        return kBriselEnqueueAccepted;
    }
    std::vector<BriselPluginRequest> requests;
    std::uint64_t lastSeq = 100;
    bool refuse = false;
};

// Runs the thread's messages until the condition holds.
bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = 10000) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (condition()) return true;
        if (::GetTickCount64() >= deadline) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

constexpr std::uint64_t kConnection = 9;

class CommandPaletteWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::CreateDirectoryW(folder_.Join(L"Brisel").c_str(), nullptr);
        auto& group = settings_.groups[0];
        group.slots[0] = {"tool", "moveTool"};
        group.slots[2] = {"command", "photoshop.adjustment.levels"};
        palette_.SetOperationErrorHandler([this](std::string_view text) { errors_.emplace_back(text); });
        palette_.SetQuickActionHandler([this](std::string_view kind, std::string_view action) {
            runs_.push_back(std::string(kind) + ":" + std::string(action));
            return true;
        });
        palette_.SetSettingsCommitHandler([this](const BriselCommandPaletteProductSettings& s) {
            commits_.push_back(s);
            return acceptCommits_;
        });
        palette_.SetEngagedHandler([this](bool engaged) { engaged_.push_back(engaged); });
        palette_.SetCommandSink(&sink_);
        palette_.SetProductSettings(settings_);
        ASSERT_EQ(palette_.Create(::GetModuleHandleW(nullptr)), S_OK) << (errors_.empty() ? "" : errors_.back());
        palette_.SetToolNamesConnection(kConnection);
    }

    void Show(POINT at = {400, 350}) {
        palette_.ShowAt(at);
        palette_.TrackPointer(at);
        ASSERT_TRUE(palette_.IsShown());
    }

    std::vector<BriselPluginRequest> Requests(int type) const {
        std::vector<BriselPluginRequest> out;
        for (const auto& r : sink_.requests) {
            if (r.type == type) out.push_back(r);
        }
        return out;
    }

    BriselToolbarToolsSnapshot Tools(std::uint64_t seq) const {
        BriselToolbarToolsSnapshot s;
        s.requestSeq = seq;
        s.connectionId = kConnection;
        s.groups = {{std::string("moveTool"), {{"moveTool", "移动工具"}, {"artboardTool", "画板工具"}}},
                    {std::nullopt, {{"lassoTool", "套索工具"}}}};
        s.extraTools = {{"rulerTool", "标尺工具"}};
        return s;
    }

    BriselOperationResult Done(std::uint64_t seq, int status = kBriselOperationSucceeded) const {
        BriselOperationResult r;
        r.seq = seq;
        r.kind = kBriselRequestToolbarTools;
        r.status = status;
        r.connectionId = kConnection;
        r.message = "Photoshop could not list its tools.";
        return r;
    }

    // Shift + middle button on a slot: the Photoshop read goes out.
    std::uint64_t BeginAssignment(int slot) {
        palette_.HandlePointerEvent(WM_MBUTTONDOWN, palette_.SlotCenter(slot), true, false);
        const auto reads = Requests(kBriselRequestToolbarTools);
        return reads.empty() ? 0 : sink_.lastSeq;
    }

    // Shows the palette and opens the menu for a slot with Photoshop's answer.
    void OpenMenu(int slot) {
        Show();
        const std::uint64_t seq = BeginAssignment(slot);
        palette_.ApplyToolbarToolsSnapshot(Tools(seq));
        palette_.HandleToolbarToolsResult(Done(seq));
        ASSERT_TRUE(palette_.IsMenuShown()) << (errors_.empty() ? "" : errors_.back());
    }

    void TypeSearch(const wchar_t* text) {
        ::SetWindowTextW(palette_.SearchBox(), text);
        PumpUntil([] { return true; }, 0);
    }

    void Key(UINT key) { ::SendMessageW(palette_.SearchBox(), WM_KEYDOWN, key, 0); }

    // The palette's graphics are COM objects, as in the run function's apartment; it outlives them.
    struct ComApartment {
        ComApartment() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
        ~ComApartment() { ::CoUninitialize(); }
    } apartment_;
    test::ScratchFolder folder_{L"brisel-command-palette"};
    test::ScopedEnvironmentVariable appdata_{L"APPDATA", &folder_.Path()};
    BriselCommandPaletteProductSettings settings_;
    RecordingSink sink_;
    std::vector<std::string> errors_;
    std::vector<std::string> runs_;
    std::vector<BriselCommandPaletteProductSettings> commits_;
    std::vector<bool> engaged_;
    bool acceptCommits_ = true;
    BriselCommandPaletteWindow palette_;
};

TEST_F(CommandPaletteWindowTest, ReleaseRunsTheHighlightedSlotOnlyWhenTheShowingWasNotUsed) {
    Show();
    palette_.TrackPointer(palette_.SlotCenter(2));
    EXPECT_EQ(palette_.HoveredSlot(), 2);
    palette_.Close(true);
    EXPECT_EQ(runs_, std::vector<std::string>{"command:photoshop.adjustment.levels"});

    // A left click runs at once; the later release runs nothing more.
    Show();
    palette_.HandlePointerEvent(WM_LBUTTONDOWN, palette_.SlotCenter(0), false, false);
    palette_.HandlePointerEvent(WM_LBUTTONUP, palette_.SlotCenter(0), false, false);
    palette_.Close(true);
    EXPECT_EQ(runs_.size(), 2u);
    EXPECT_EQ(runs_.back(), "tool:moveTool");

    // An empty slot highlights and runs nothing, without an error; the dead zone runs nothing.
    Show();
    palette_.HandlePointerEvent(WM_LBUTTONDOWN, palette_.SlotCenter(5), false, false);
    EXPECT_EQ(palette_.HoveredSlot(), 5);
    palette_.Close(true);
    Show({400, 350});
    palette_.Close(true);
    EXPECT_EQ(runs_.size(), 2u);
    EXPECT_TRUE(errors_.empty()) << errors_.front();

    // Outer slots of a group without them are never hit.
    settings_.groups[0].outerSlotsEnabled = false;
    settings_.groups[0].slots[12] = {"tool", "handTool"};
    palette_.SetProductSettings(settings_);
    Show();
    palette_.HandlePointerEvent(WM_LBUTTONDOWN, palette_.SlotCenter(12), false, false);
    palette_.Close(false);
    EXPECT_EQ(runs_.size(), 2u);
}

TEST_F(CommandPaletteWindowTest, AssignmentOpensWhenSnapshotAndCompletionHaveArrivedInEitherOrder) {
    for (bool snapshotFirst : {true, false}) {
        Show();
        const std::uint64_t seq = BeginAssignment(4);
        ASSERT_NE(seq, 0u);
        EXPECT_EQ(Requests(kBriselRequestToolbarTools).back().connectionId, kConnection);
        EXPECT_TRUE(palette_.IsAssigningSlot());
        EXPECT_EQ(engaged_.back(), true);
        palette_.ApplyToolbarToolsSnapshot(Tools(seq + 1));  // another request: ignored
        if (snapshotFirst) {
            palette_.ApplyToolbarToolsSnapshot(Tools(seq));
            EXPECT_FALSE(palette_.IsMenuShown());
            EXPECT_TRUE(palette_.HandleToolbarToolsResult(Done(seq)));
        } else {
            EXPECT_TRUE(palette_.HandleToolbarToolsResult(Done(seq)));
            EXPECT_FALSE(palette_.IsMenuShown());
            palette_.ApplyToolbarToolsSnapshot(Tools(seq));
        }
        ASSERT_TRUE(palette_.IsMenuShown()) << (errors_.empty() ? "" : errors_.back());
        EXPECT_TRUE(::IsWindowVisible(palette_.MenuWindow()));
        palette_.Close(false);
        EXPECT_FALSE(palette_.IsMenuShown());
        EXPECT_EQ(engaged_.back(), false);
    }
    EXPECT_TRUE(runs_.empty());
}

TEST_F(CommandPaletteWindowTest, SearchSelectsByKeyboardAndCommitsTheSlot) {
    Show();
    const std::uint64_t seq = BeginAssignment(4);
    palette_.ApplyToolbarToolsSnapshot(Tools(seq));
    palette_.HandleToolbarToolsResult(Done(seq));
    ASSERT_TRUE(palette_.IsMenuShown());
    TypeSearch(L"  LASSO ");
    ASSERT_FALSE(palette_.VisibleRows().empty());
    EXPECT_EQ(palette_.VisibleRows()[static_cast<std::size_t>(palette_.SelectedRow())].slot.action, "lassoTool");
    TypeSearch(L"level");
    Key(VK_UP);  // the last item row
    Key(VK_DOWN);  // stays on it
    EXPECT_EQ(palette_.VisibleRows()[static_cast<std::size_t>(palette_.SelectedRow())].slot.action,
              "photoshop.adjustment.levels");
    TypeSearch(L"nothing-matches-this");
    EXPECT_TRUE(palette_.VisibleRows().empty());
    Key(VK_RETURN);  // nothing to choose
    EXPECT_TRUE(commits_.empty());
    TypeSearch(L"ruler");
    Key(VK_RETURN);
    ASSERT_EQ(commits_.size(), 1u);
    EXPECT_EQ(commits_[0].groups[0].slots[4], (BriselCommandPaletteSlotProductSettings{"tool", "rulerTool"}));
    EXPECT_EQ(palette_.Groups().groups[0].slots[4].action, "rulerTool");
    EXPECT_FALSE(palette_.IsMenuShown());
    EXPECT_FALSE(palette_.IsAssigningSlot());
    palette_.Close(true);
    EXPECT_TRUE(runs_.empty()) << "the release after an assignment runs nothing";

    // A refused commit leaves the slot as it was.
    acceptCommits_ = false;
    Show();
    const std::uint64_t again = BeginAssignment(4);
    palette_.HandleToolbarToolsResult(Done(again));
    palette_.ApplyToolbarToolsSnapshot(Tools(again));
    TypeSearch(L"lasso");
    Key(VK_RETURN);
    EXPECT_EQ(commits_.size(), 2u);
    EXPECT_EQ(palette_.Groups().groups[0].slots[4].action, "rulerTool");
    palette_.Close(false);
}

TEST_F(CommandPaletteWindowTest, ReadFailuresEndTheAssignmentWithTheirText) {
    Show();
    std::uint64_t seq = BeginAssignment(1);
    EXPECT_TRUE(palette_.HandleToolbarToolsResult(Done(seq, kBriselOperationFailed)));
    EXPECT_FALSE(palette_.IsAssigningSlot());
    EXPECT_EQ(errors_.back(), "Photoshop could not list its tools.");

    sink_.refuse = true;
    BeginAssignment(1);
    EXPECT_EQ(errors_.back(), "Could not queue the Photoshop tool list.");
    EXPECT_EQ(engaged_.back(), false);
    sink_.refuse = false;

    palette_.SetToolNamesConnection(0);
    BeginAssignment(1);
    EXPECT_EQ(errors_.back(), "Cannot load functions: Photoshop is not connected.");
    EXPECT_FALSE(palette_.IsAssigningSlot());
    palette_.SetToolNamesConnection(kConnection);

    // No reply: the 5 s deadline ends the assignment.
    Show();
    seq = BeginAssignment(1);
    ASSERT_TRUE(palette_.IsAssigningSlot());
    ASSERT_TRUE(PumpUntil([&] { return !palette_.IsAssigningSlot(); }, 15000));
    EXPECT_EQ(errors_.back(), "The Photoshop tool list did not arrive in time.");
    palette_.Close(false);
}

TEST_F(CommandPaletteWindowTest, ClearAndGroupSwitchGoThroughTheSettings) {
    Show();
    palette_.HandlePointerEvent(WM_MBUTTONDOWN, palette_.SlotCenter(2), true, true);
    ASSERT_EQ(commits_.size(), 1u);
    EXPECT_TRUE(palette_.Groups().groups[0].slots[2].kind.empty());
    EXPECT_TRUE(palette_.SwitchGroup(2));
    EXPECT_EQ(palette_.ActiveGroup(), 2);
    std::string error;
    EXPECT_EQ(BriselReadCommandPaletteActiveGroup(&error), 2) << error;
    EXPECT_FALSE(palette_.SwitchGroup(3));
    EXPECT_TRUE(palette_.SwitchGroup(2));
    palette_.Close(true);
    EXPECT_TRUE(runs_.empty());
}

TEST_F(CommandPaletteWindowTest, APressAndItsHoldKeepTheHighlight) {
    Show();
    palette_.TrackPointer(palette_.SlotCenter(2));
    ASSERT_EQ(palette_.HoveredSlot(), 2);
    palette_.HandlePointerEvent(WM_MBUTTONDOWN, palette_.SlotCenter(2), false, false);
    // Within the 160 ms hold (nothing is pumped, so its timer cannot fire) the pointer moves on.
    palette_.TrackPointer(palette_.SlotCenter(5));
    palette_.HandlePointerEvent(WM_MOUSEMOVE, palette_.SlotCenter(6), false, false);
    EXPECT_EQ(palette_.HoveredSlot(), 2);
    // The early release ends the press; the highlight follows the pointer again.
    palette_.HandlePointerEvent(WM_MBUTTONUP, palette_.SlotCenter(6), false, false);
    EXPECT_EQ(palette_.HoveredSlot(), 6);
    palette_.TrackPointer(palette_.SlotCenter(5));
    EXPECT_EQ(palette_.HoveredSlot(), 5);
    EXPECT_TRUE(commits_.empty());
    palette_.Close(false);
}

TEST_F(CommandPaletteWindowTest, AnEditAsksForTheToolNamesOnce) {
    // As the run function's handler does, the commit applies the edited settings back to the palette.
    palette_.SetSettingsCommitHandler([this](const BriselCommandPaletteProductSettings& s) {
        commits_.push_back(s);
        palette_.SetProductSettings(s);
        return true;
    });
    Show();
    const auto names = [this] { return Requests(kBriselRequestToolNames).size(); };
    std::size_t before = names();
    ASSERT_TRUE(palette_.AcceptCopyFromToolbar(palette_.SlotCenter(3), {"tool", "lassoTool"}));
    EXPECT_EQ(names(), before + 1) << "a toolbar slot copied onto the palette";

    before = names();
    ASSERT_NO_FATAL_FAILURE(OpenMenu(4));
    TypeSearch(L"ruler");
    Key(VK_RETURN);
    ASSERT_EQ(palette_.Groups().groups[0].slots[4].action, "rulerTool");
    EXPECT_EQ(names(), before + 1) << "a function chosen in the menu";
    palette_.Close(false);
}

TEST_F(CommandPaletteWindowTest, TheSearchTakesIdeographicSpacesAsSpaces) {
    ASSERT_NO_FATAL_FAILURE(OpenMenu(4));
    const std::size_t all = palette_.VisibleRows().size();
    TypeSearch(L"\u3000\u3000");
    EXPECT_EQ(palette_.VisibleRows().size(), all);
    EXPECT_EQ(palette_.SelectedRow(), -1) << "only spaces select nothing";
    TypeSearch(L"\u3000\u5957\u7d22\u3000\u5de5\u5177\u3000");  // 套索 工具 as an IME types them
    ASSERT_GE(palette_.SelectedRow(), 0);
    EXPECT_EQ(palette_.VisibleRows()[static_cast<std::size_t>(palette_.SelectedRow())].slot.action, "lassoTool");
    palette_.Close(false);
}

TEST_F(CommandPaletteWindowTest, TheMenuRepaintsIntoOneKeptBitmap) {
    ASSERT_NO_FATAL_FAILURE(OpenMenu(4));
    Gdiplus::Bitmap* const bitmap = palette_.MenuBitmap();
    const std::uint32_t* const pixels = palette_.MenuPixels();
    ASSERT_NE(bitmap, nullptr);
    const auto paintsInto = [](Gdiplus::Bitmap* target) {
        const Gdiplus::Rect all(0, 0, static_cast<INT>(target->GetWidth()), static_cast<INT>(target->GetHeight()));
        Gdiplus::BitmapData data{};
        if (target->LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) != Gdiplus::Ok) {
            return static_cast<void*>(nullptr);
        }
        target->UnlockBits(&data);
        return data.Scan0;
    };
    EXPECT_EQ(paintsInto(bitmap), pixels) << "the bitmap is drawn on the kept pixels";
    const BriselMenuLayout layout = palette_.MenuLayout();
    const RECT menu = palette_.MenuRect();
    int hovered = 0;
    for (const BriselMenuCell& cell : layout.cells) {
        const auto& row = palette_.VisibleRows()[static_cast<std::size_t>(cell.itemIndex)];
        if (row.rowKind != kBriselMenuRowItem || cell.rect.bottom > layout.viewport.bottom) continue;
        const int middle = (cell.rect.top + cell.rect.bottom) / 2;
        const POINT at{menu.left + (cell.rect.left + cell.rect.right) / 2, menu.top + middle};
        palette_.HandlePointerEvent(WM_MOUSEMOVE, at, false, false);
        ASSERT_EQ(palette_.SelectedRow(), cell.itemIndex) << row.slot.action;
        EXPECT_EQ(palette_.MenuBitmap(), bitmap) << row.slot.action;
        Gdiplus::Color colour;
        ASSERT_EQ(bitmap->GetPixel(cell.rect.left + 1, middle, &colour), Gdiplus::Ok);
        EXPECT_EQ(colour.GetValue(), 0xFF423625u) << "the hovered row is painted: " << row.slot.action;
        if (++hovered == 2) break;
    }
    EXPECT_EQ(hovered, 2);

    // A keystroke narrows the list: the menu shrinks and is painted into the opening's pixels.
    TypeSearch(L"lasso");
    ASSERT_NE(palette_.MenuBitmap(), nullptr);
    EXPECT_LT(palette_.MenuLayout().height, layout.height);
    EXPECT_EQ(palette_.MenuBitmap()->GetHeight(), static_cast<UINT>(palette_.MenuLayout().height));
    EXPECT_EQ(palette_.MenuPixels(), pixels);
    EXPECT_EQ(paintsInto(palette_.MenuBitmap()), pixels);
    palette_.Close(false);
    EXPECT_EQ(palette_.MenuBitmap(), nullptr);
}

}  // namespace
}  // namespace brisel
