// The command palette window in-process: slots run by release and by click, the assignment menu
// with its Photoshop read (snapshot and completion in either order), search, keyboard and commit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "native/palettes/command_catalog.h"
#include "native/palettes/command_palette_slots.h"
#include "native/palettes/command_palette_window.h"
#include "tests/support/test_support.h"

namespace brisel {
namespace {

using test::PumpUntil;

// Records every request, refused ones included, so tests can filter and count what was sent. An
// accepted request gets the next sequence number counting up from 101, so lastSeq is the latest
// accepted request's number.
class RecordingSink : public BriselCommandSink {
public:
    int Enqueue(const BriselPluginRequest& request, std::uint64_t* seqOut) override {
        requests.push_back(request);
        // A refusal returns before a number is handed out, so lastSeq keeps the previous request's
        // value.
        if (refuse) return kBriselEnqueueNoRoom;
        if (seqOut != nullptr) *seqOut = ++lastSeq;
        return kBriselEnqueueAccepted;
    }
    std::vector<BriselPluginRequest> requests;
    std::uint64_t lastSeq = 100;
    bool refuse = false;
};

// The connection id that tool reads and replies carry. Replies with any other id are ignored by
// the palette, as a later test checks.
constexpr std::uint64_t kConnection = 9;

class CommandPaletteWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::CreateDirectoryW(folder_.Join(L"Brisel").c_str(), nullptr);
        // Group 0 starts with a tool in slot 0 and a command in slot 2, and all other slots are
        // empty. The handlers below record errors, runs, commits and engaged changes, and answer
        // runs and commits with flags the tests can flip.
        auto& group = settings_.groups[0];
        group.slots[0] = {"tool", "moveTool"};
        group.slots[2] = {"command", "photoshop.adjustment.levels"};
        palette_.SetOperationErrorHandler([this](std::string_view text) { errors_.emplace_back(text); });
        palette_.SetQuickActionHandler([this](std::string_view kind, std::string_view action) {
            runs_.push_back(std::string(kind) + ":" + std::string(action));
            return acceptRuns_;
        });
        palette_.SetSettingsCommitHandler([this](const BriselCommandPaletteProductSettings& s) {
            commits_.push_back(s);
            return acceptCommits_;
        });
        palette_.SetEngagedHandler([this](bool engaged) { engaged_.push_back(engaged); });
        palette_.SetCommandSink(&sink_);
        palette_.SetProductSettings(settings_);
        // A failing Create reports its text through the error handler, and that text is shown with
        // the failed assertion.
        ASSERT_EQ(palette_.Create(::GetModuleHandleW(nullptr)), S_OK) << (errors_.empty() ? "" : errors_.back());
        palette_.SetToolNamesConnection(kConnection);
    }

    void Show(POINT at = {400, 350}) {
        // The pointer is tracked at the showing point itself, the centre dead zone, so nothing is
        // highlighted until a test moves it.
        palette_.ShowAt(at);
        palette_.TrackPointer(at);
        ASSERT_TRUE(palette_.IsShown());
    }

    std::vector<BriselPluginRequest> Requests(int type) const {
        // Refused requests are included, since the sink records them before refusing.
        std::vector<BriselPluginRequest> out;
        for (const auto& r : sink_.requests) {
            if (r.type == type) out.push_back(r);
        }
        return out;
    }

    BriselToolbarToolsSnapshot Tools(std::uint64_t seq) const {
        // A tool-list reply for the given request on the test connection. It has one group led by
        // moveTool with two tools, one group with no lead holding lassoTool, and rulerTool as an
        // extra tool.
        BriselToolbarToolsSnapshot s;
        s.requestSeq = seq;
        s.connectionId = kConnection;
        s.groups = {{std::string("moveTool"), {{"moveTool", "移动工具"}, {"artboardTool", "画板工具"}}},
                    {std::nullopt, {{"lassoTool", "套索工具"}}}};
        s.extraTools = {{"rulerTool", "标尺工具"}};
        return s;
    }

    BriselOperationResult Done(std::uint64_t seq, int status = kBriselOperationSucceeded) const {
        // A completion for a tool-list request. Its message is the text a failed completion
        // reports through the error handler.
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
        // Shift is held, so a middle press on a slot starts an assignment rather than a hold.
        palette_.HandlePointerEvent(WM_MBUTTONDOWN, palette_.SlotCenter(slot), true, false);
        const auto reads = Requests(kBriselRequestToolbarTools);
        // Gives 0 only while no tool-list request has ever reached the sink. Otherwise it gives
        // the sink's latest number, which is this read's when the sink accepted it.
        return reads.empty() ? 0 : sink_.lastSeq;
    }

    // Shift + middle button on the slot and both parts of the tool read: the menu is shown.
    void OpenMenu(int slot, const std::function<BriselToolbarToolsSnapshot(std::uint64_t)>& tools) {
        // Answers the read with both its snapshot and its completion, so the menu must be showing
        // afterwards. The tools callback lets a test supply its own list.
        Show();
        const std::uint64_t seq = BeginAssignment(slot);
        ASSERT_NE(seq, 0u);
        palette_.ApplyToolbarToolsSnapshot(tools(seq));
        palette_.HandleToolbarToolsResult(Done(seq));
        ASSERT_TRUE(palette_.IsMenuShown()) << (errors_.empty() ? "" : errors_.back());
    }
    void OpenMenu(int slot) {
        OpenMenu(slot, [this](std::uint64_t seq) { return Tools(seq); });
    }

    // Screen centre of a visible row's cell in the shown menu.
    POINT RowPoint(int row) const {
        // Cell rects are in the menu's own coordinates with the content scrolled, so the menu's
        // origin is added and the scroll offset subtracted.
        const BriselMenuLayout& layout = palette_.MenuLayout();
        const RECT menu = palette_.MenuRect();
        for (const BriselMenuCell& cell : layout.cells) {
            if (cell.itemIndex != row) continue;
            return POINT{menu.left + (cell.rect.left + cell.rect.right) / 2,
                         menu.top + (cell.rect.top + cell.rect.bottom) / 2 - layout.scrollOffset};
        }
        ADD_FAILURE() << "row " << row << " has no cell";
        return POINT{};
    }

    // The n-th visible row of a kind (item or header), -1 when there is none.
    int NthRow(int rowKind, int n) const {
        const auto& rows = palette_.VisibleRows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // n counts down on each matching row, and the row returned is the one where it reaches
            // zero: n = 1 returns the second row of that kind.
            if (rows[i].rowKind == rowKind && n-- == 0) return static_cast<int>(i);
        }
        return -1;
    }

    // Puts the real pointer there and waits until the desktop reports it: the tooltip and the
    // names' refresh read the cursor.
    static bool PointerAt(POINT at) {
        ::SetCursorPos(at.x, at.y);
        // The desktop may report the new position a little later, so it is polled until
        // GetCursorPos gives the same point.
        return PumpUntil([&] {
            POINT now{};
            return ::GetCursorPos(&now) && now.x == at.x && now.y == at.y;
        });
    }

    void TypeSearch(const wchar_t* text) {
        ::SetWindowTextW(palette_.SearchBox(), text);
        // A pump with an always-true condition and no wait lets queued work from the text change
        // run before the test looks at the rows.
        PumpUntil([] { return true; }, 0);
    }

    // The key goes straight to the search box, where a key typed in the menu arrives.
    void Key(UINT key) { ::SendMessageW(palette_.SearchBox(), WM_KEYDOWN, key, 0); }

    // The palette's graphics are COM objects, as in the run function's apartment; it outlives them.
    struct ComApartment {
        ComApartment() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
        ~ComApartment() { ::CoUninitialize(); }
    } apartment_;
    // The scratch folder and APPDATA are declared before the palette, so the palette's settings
    // file lands in the folder for the palette's whole life. The apartment is declared first of
    // all and the palette last, so the apartment is built before the palette and torn down after
    // it.
    test::ScratchFolder folder_{L"brisel-command-palette"};
    test::ScopedEnvironmentVariable appdata_{L"APPDATA", &folder_.Path()};
    BriselCommandPaletteProductSettings settings_;
    RecordingSink sink_;
    std::vector<std::string> errors_;
    std::vector<std::string> runs_;
    std::vector<BriselCommandPaletteProductSettings> commits_;
    std::vector<bool> engaged_;
    // The commit and run handlers return these flags; a test sets one false to make the palette
    // meet a refusal.
    bool acceptCommits_ = true;
    bool acceptRuns_ = true;
    BriselCommandPaletteWindow palette_;
};

TEST_F(CommandPaletteWindowTest, ReleaseRunsTheHighlightedSlotOnlyWhenTheShowingWasNotUsed) {
    Show();
    palette_.TrackPointer(palette_.SlotCenter(2));
    EXPECT_EQ(palette_.HoveredSlot(), 2);
    // Closing with true is the release: slot 2 is highlighted and the showing was not used, so its
    // command runs.
    palette_.Close(true);
    EXPECT_EQ(runs_, std::vector<std::string>{"command:photoshop.adjustment.levels"});

    // A left click runs at once; the later release runs nothing more.
    Show();
    palette_.HandlePointerEvent(WM_LBUTTONDOWN, palette_.SlotCenter(0), false, false);
    palette_.HandlePointerEvent(WM_LBUTTONUP, palette_.SlotCenter(0), false, false);
    // The press already ran slot 0, so this release adds nothing and two runs remain.
    palette_.Close(true);
    EXPECT_EQ(runs_.size(), 2u);
    EXPECT_EQ(runs_.back(), "tool:moveTool");

    // An empty slot highlights and runs nothing, without an error; the dead zone runs nothing.
    Show();
    palette_.HandlePointerEvent(WM_LBUTTONDOWN, palette_.SlotCenter(5), false, false);
    EXPECT_EQ(palette_.HoveredSlot(), 5);
    // Slot 5 is empty. In the next showing the pointer stays in the centre, where no slot is hit.
    palette_.Close(true);
    Show({400, 350});
    palette_.Close(true);
    EXPECT_EQ(runs_.size(), 2u);
    EXPECT_TRUE(errors_.empty()) << errors_.front();

    // Outer slots of a group without them are never hit.
    settings_.groups[0].outerSlotsEnabled = false;
    settings_.groups[0].slots[12] = {"tool", "handTool"};
    // The settings are applied again so the palette sees the outer slots turned off and the tool
    // in slot 12.
    palette_.SetProductSettings(settings_);
    Show();
    // Slot 12 is an outer slot. With outer slots off the press hits nothing, so the count stays at
    // two.
    palette_.HandlePointerEvent(WM_LBUTTONDOWN, palette_.SlotCenter(12), false, false);
    palette_.Close(false);
    EXPECT_EQ(runs_.size(), 2u);
}

// A slot whose run cannot be queued, by release or by click, is reported.
TEST_F(CommandPaletteWindowTest, ASlotThatCannotBeQueuedIsReported) {
    struct RefusalCase {
        const char* what;
        bool withHandler;
        std::function<void()> run;
    };
    // Both cases run with runs refused. The release case reaches the handler, which records the
    // run and returns false. The click case has no handler at all.
    const RefusalCase cases[] = {
        {"release, the handler refuses", true,
         [&] {
             Show();
             palette_.TrackPointer(palette_.SlotCenter(2));
             palette_.Close(true);
         }},
        {"click, no handler", false,
         [&] {
             Show();
             palette_.HandlePointerEvent(WM_LBUTTONDOWN, palette_.SlotCenter(0), false, false);
             // A click whose run is refused leaves the palette shown.
             EXPECT_TRUE(palette_.IsShown());
             palette_.Close(false);
         }},
    };
    acceptRuns_ = false;
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        errors_.clear();
        // Once cleared, the handler stays cleared for the rest of the test, so the case with a
        // handler must come first.
        if (!c.withHandler) palette_.SetQuickActionHandler(nullptr);
        c.run();
        EXPECT_EQ(errors_, std::vector<std::string>{"Could not queue the Photoshop quick command."});
    }
    // Only the release case reached the handler, so exactly one run is recorded.
    EXPECT_EQ(runs_, std::vector<std::string>{"command:photoshop.adjustment.levels"});
    EXPECT_TRUE(commits_.empty());
}

// A slot shows its label until the HUD icon set is bound, then the set's picture of its command.
TEST_F(CommandPaletteWindowTest, SlotsShowTheirHudIconOnceTheIconSetIsBound) {
    settings_.groups[0].slots[3] = {"command", "photoshop.proof.toggleColors"};  // a built-in picture
    palette_.SetProductSettings(settings_);
    // Captures the 29 by 29 block of the presented frame around slot 3's centre. Frame pixels are
    // indexed by window position row by row, so the screen point is offset by the window's origin
    // and multiplied by the window width.
    const auto slotPixels = [&] {
        std::vector<std::uint32_t> block;
        Show();
        test::PumpPending();
        std::vector<std::uint32_t> pixels;
        EXPECT_EQ(palette_.Renderer().Presenter()->ReadFramePixels(&pixels), S_OK);
        RECT window{};
        ::GetWindowRect(palette_.Window(), &window);
        const POINT centre = palette_.SlotCenter(3);
        const LONG width = window.right - window.left;
        for (LONG y = centre.y - 14; y <= centre.y + 14; ++y) {
            for (LONG x = centre.x - 14; x <= centre.x + 14; ++x) {
                block.push_back(pixels[static_cast<std::size_t>((y - window.top) * width + (x - window.left))]);
            }
        }
        palette_.Close(false);
        return block;
    };
    const std::vector<std::uint32_t> labelled = slotPixels();
    // The set is built without an installation index and kept static so it outlives every use by
    // the palette. This command's picture does not need the index.
    static const photoshop_icons::HudIcons icons(photoshop_icons::HudIcons::WithoutIndex{"no installation here"});
    palette_.SetPhotoshopIcons(&icons);
    const std::vector<std::uint32_t> pictured = slotPixels();
    ASSERT_EQ(pictured.size(), labelled.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < pictured.size(); ++i) changed += pictured[i] != labelled[i];
    // More than a tenth of the block must differ for the slot to count as redrawn with a picture
    // instead of its label.
    EXPECT_GT(changed, pictured.size() / 10) << "the slot looks as it did with its label";
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(CommandPaletteWindowTest, AssignmentOpensWhenSnapshotAndCompletionHaveArrivedInEitherOrder) {
    // Both orders of arrival are tried. The menu may open only once the snapshot and the
    // completion for the pending seq are both in.
    for (bool snapshotFirst : {true, false}) {
        Show();
        const std::uint64_t seq = BeginAssignment(4);
        ASSERT_NE(seq, 0u);
        EXPECT_EQ(Requests(kBriselRequestToolbarTools).back().connectionId, kConnection);
        EXPECT_TRUE(palette_.IsAssigningSlot());
        // Starting the read reports the palette as engaged until the assignment ends.
        EXPECT_EQ(engaged_.back(), true);
        palette_.ApplyToolbarToolsSnapshot(Tools(seq + 1));  // another request: ignored
        if (snapshotFirst) {
            palette_.ApplyToolbarToolsSnapshot(Tools(seq));
            // The snapshot alone does not open the menu, since the completion is still awaited.
            EXPECT_FALSE(palette_.IsMenuShown());
            EXPECT_TRUE(palette_.HandleToolbarToolsResult(Done(seq)));
        } else {
            EXPECT_TRUE(palette_.HandleToolbarToolsResult(Done(seq)));
            // The completion is accepted but does not open the menu until the snapshot for the
            // same seq arrives.
            EXPECT_FALSE(palette_.IsMenuShown());
            palette_.ApplyToolbarToolsSnapshot(Tools(seq));
        }
        ASSERT_TRUE(palette_.IsMenuShown()) << (errors_.empty() ? "" : errors_.back());
        EXPECT_TRUE(::IsWindowVisible(palette_.MenuWindow()));
        palette_.Close(false);
        EXPECT_FALSE(palette_.IsMenuShown());
        // Closing ends the assignment, and the palette reports itself no longer engaged.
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
    // Matching ignores case and surrounding spaces, and the first matching item becomes the
    // selected row.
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
    // Enter commits the selected row into slot 4 through the commit handler, then closes the menu
    // and ends the assignment.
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
    // Here the completion arrives before the snapshot, the other accepted order.
    palette_.HandleToolbarToolsResult(Done(again));
    palette_.ApplyToolbarToolsSnapshot(Tools(again));
    TypeSearch(L"lasso");
    Key(VK_RETURN);
    // The commit handler is still called, but it returns false, so the palette keeps rulerTool in
    // slot 4.
    EXPECT_EQ(commits_.size(), 2u);
    EXPECT_EQ(palette_.Groups().groups[0].slots[4].action, "rulerTool");
    palette_.Close(false);
}

TEST_F(CommandPaletteWindowTest, ReadFailuresEndTheAssignmentWithTheirText) {
    Show();
    std::uint64_t seq = BeginAssignment(1);
    // A failed completion for the pending seq is taken, ends the assignment, and reports its
    // message.
    EXPECT_TRUE(palette_.HandleToolbarToolsResult(Done(seq, kBriselOperationFailed)));
    EXPECT_FALSE(palette_.IsAssigningSlot());
    EXPECT_EQ(errors_.back(), "Photoshop could not list its tools.");

    // Cut off by the closed connection: the server fails the read before it publishes the change,
    // and either order ends the assignment as the change does, without an error.
    for (const bool failureFirst : {true, false}) {
        SCOPED_TRACE(failureFirst ? "failure first" : "connection change first");
        seq = BeginAssignment(1);
        ASSERT_TRUE(palette_.IsAssigningSlot());
        const std::size_t errorsBefore = errors_.size();
        BriselOperationResult closed = Done(seq, kBriselOperationFailed);
        closed.message = "The connection closed before the operation was sent.";
        closed.connectionClosed = true;
        // With the failure first, the completion is still matched and taken. After the connection
        // change it is no longer matched and returns false. Either way no assignment remains and
        // no new error is reported.
        if (failureFirst) EXPECT_TRUE(palette_.HandleToolbarToolsResult(closed));
        palette_.SetToolNamesConnection(0);
        if (!failureFirst) EXPECT_FALSE(palette_.HandleToolbarToolsResult(closed));
        EXPECT_FALSE(palette_.IsAssigningSlot());
        EXPECT_EQ(engaged_.back(), false);
        EXPECT_EQ(errors_.size(), errorsBefore) << errors_.back();
        palette_.SetToolNamesConnection(kConnection);
    }

    // A refused queue ends the assignment at once with its own error and drops the engaged state.
    sink_.refuse = true;
    BeginAssignment(1);
    EXPECT_EQ(errors_.back(), "Could not queue the Photoshop tool list.");
    EXPECT_EQ(engaged_.back(), false);
    sink_.refuse = false;

    // With connection 0 the press reports that nothing is connected and starts no read.
    palette_.SetToolNamesConnection(0);
    BeginAssignment(1);
    EXPECT_EQ(errors_.back(), "Cannot load functions: Photoshop is not connected.");
    EXPECT_FALSE(palette_.IsAssigningSlot());
    palette_.SetToolNamesConnection(kConnection);

    // No reply: the 5 s deadline ends the assignment.
    Show();
    seq = BeginAssignment(1);
    ASSERT_TRUE(palette_.IsAssigningSlot());
    // The wait allows 15 s, well past the deadline, so the test fails only if the timer never ends
    // the assignment.
    ASSERT_TRUE(PumpUntil([&] { return !palette_.IsAssigningSlot(); }, 15000));
    EXPECT_EQ(errors_.back(), "The Photoshop tool list did not arrive in time.");
    palette_.Close(false);
}

TEST_F(CommandPaletteWindowTest, ClearAndGroupSwitchGoThroughTheSettings) {
    Show();
    // With the fourth argument also true, the press clears slot 2 through one commit instead of
    // starting a read.
    palette_.HandlePointerEvent(WM_MBUTTONDOWN, palette_.SlotCenter(2), true, true);
    ASSERT_EQ(commits_.size(), 1u);
    EXPECT_TRUE(palette_.Groups().groups[0].slots[2].kind.empty());
    // Switching stores the active group in the settings file, which is read back as 2. Group 3 is
    // out of range, and switching to the current group again still succeeds.
    EXPECT_TRUE(palette_.SwitchGroup(2));
    EXPECT_EQ(palette_.ActiveGroup(), 2);
    std::string error;
    EXPECT_EQ(BriselReadCommandPaletteActiveGroup(&error), 2) << error;
    EXPECT_FALSE(palette_.SwitchGroup(3));
    EXPECT_TRUE(palette_.SwitchGroup(2));
    palette_.Close(true);
    EXPECT_TRUE(runs_.empty());
}

TEST_F(CommandPaletteWindowTest, MenuRowsCommitOnlyAPressAndReleaseOnTheSameRow) {
    OpenMenu(4);
    // The row indexes come from one opening and are reused in each case, since every opening lists
    // the same snapshot.
    const int first = NthRow(kBriselMenuRowItem, 0);
    const int second = NthRow(kBriselMenuRowItem, 1);
    const int header = NthRow(kBriselMenuRowHeader, 0);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_GE(header, 0);
    const BriselDocumentToolbarSlotProductSettings firstSlot = palette_.VisibleRows()[static_cast<std::size_t>(first)].slot;
    // This first opening only gathers the row indexes; it is closed without committing anything.
    palette_.Close(false);

    struct Case {
        const char* what;
        int press, release;
        bool commits;
    };
    const Case cases[] = {
        {"release on another row", first, second, false},
        {"header click", header, header, false},
        {"press and release on one row", first, first, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        commits_.clear();
        OpenMenu(4);
        // Hovering selects the row under the pointer; a header leaves the selection where it was.
        palette_.HandlePointerEvent(WM_MOUSEMOVE, RowPoint(second), false, false);
        EXPECT_EQ(palette_.SelectedRow(), second);
        palette_.HandlePointerEvent(WM_MOUSEMOVE, RowPoint(header), false, false);
        EXPECT_EQ(palette_.SelectedRow(), second);

        palette_.HandlePointerEvent(WM_LBUTTONDOWN, RowPoint(c.press), false, false);
        // A commit needs the press and the release on the same item row. A release on another row,
        // or a click on a header, commits nothing.
        palette_.HandlePointerEvent(WM_LBUTTONUP, RowPoint(c.release), false, false);
        if (c.commits) {
            ASSERT_EQ(commits_.size(), 1u);
            EXPECT_EQ(commits_[0].groups[0].slots[4], (BriselCommandPaletteSlotProductSettings{firstSlot.kind, firstSlot.action}));
            EXPECT_EQ(palette_.Groups().groups[0].slots[4].action, firstSlot.action);
            EXPECT_FALSE(palette_.IsMenuShown());
            EXPECT_FALSE(palette_.IsAssigningSlot());
        } else {
            EXPECT_TRUE(commits_.empty());
            EXPECT_TRUE(palette_.IsMenuShown()) << "a click inside the menu keeps it open";
        }
        // This release comes after a used showing, so no run is recorded by the end of the test.
        palette_.Close(true);
    }
    EXPECT_TRUE(runs_.empty());
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(CommandPaletteWindowTest, RightClickClickOutsideAndEscEndTheAssignmentButEscWaitsForTheIme) {
    struct Case {
        const char* what;
        std::function<void()> end;
    };
    // Each way of ending is tried on a fresh menu. All of them must hide the menu window, drop the
    // engaged state and leave the palette shown.
    const Case cases[] = {
        {"right click", [&] { palette_.HandlePointerEvent(WM_RBUTTONDOWN, RowPoint(NthRow(kBriselMenuRowItem, 0)), false, false); }},
        {"click outside",
         [&] {
             const RECT menu = palette_.MenuRect();
             // A point 20 pixels above and to the left of the menu's corner lies outside it.
             palette_.HandlePointerEvent(WM_LBUTTONDOWN, POINT{menu.left - 20, menu.top - 20}, false, false);
         }},
        {"Esc", [&] { Key(VK_ESCAPE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenMenu(4);
        c.end();
        EXPECT_FALSE(palette_.IsMenuShown());
        EXPECT_FALSE(palette_.IsAssigningSlot());
        EXPECT_FALSE(::IsWindowVisible(palette_.MenuWindow()));
        EXPECT_EQ(engaged_.back(), false);
        EXPECT_TRUE(palette_.IsShown()) << "the palette stays open under a cancelled menu";
        palette_.Close(false);
    }

    // Esc typed while an IME composes goes to the IME; once the composition ends it cancels.
    OpenMenu(4);
    ::SendMessageW(palette_.SearchBox(), WM_IME_STARTCOMPOSITION, 0, 0);
    // The composition-start message was sent straight to the search box, so the box counts as
    // composing and this Esc does not cancel.
    Key(VK_ESCAPE);
    EXPECT_TRUE(palette_.IsMenuShown());
    ::SendMessageW(palette_.SearchBox(), WM_IME_ENDCOMPOSITION, 0, 0);
    // After the composition-end message, the same key cancels the menu.
    Key(VK_ESCAPE);
    EXPECT_FALSE(palette_.IsMenuShown());
    palette_.Close(false);
    EXPECT_TRUE(commits_.empty());
    EXPECT_TRUE(runs_.empty());
}

TEST_F(CommandPaletteWindowTest, AWheelNotchScrollsThreeRowsAtThePaletteScale) {
    // Enough tool groups that the menu scrolls on any work area here.
    const auto manyTools = [](std::uint64_t seq) {
        // Sixty groups of two tools each make the content taller than the viewport on any work
        // area.
        BriselToolbarToolsSnapshot s;
        s.requestSeq = seq;
        s.connectionId = kConnection;
        for (int i = 0; i < 60; ++i) {
            const std::string id = "generated" + std::to_string(i);
            s.groups.push_back({id + "ATool", {{id + "ATool", id + " A"}, {id + "BTool", id + " B"}}});
        }
        return s;
    };
    const struct {
        int percent;
        int offset;  // trunc(102 x scale)
    } cases[] = {{100, 102}, {150, 153}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        palette_.SetPanelScalePercent(c.percent);
        OpenMenu(4, manyTools);
        // This is a reference to the palette's live layout, so scrollOffset is read fresh after
        // each wheel call.
        const BriselMenuLayout& layout = palette_.MenuLayout();
        ASSERT_GT(layout.contentHeight, layout.viewport.Height());
        const RECT menu = palette_.MenuRect();
        const POINT inside{menu.left + (layout.viewport.left + layout.viewport.right) / 2,
                           menu.top + (layout.viewport.top + layout.viewport.bottom) / 2};
        EXPECT_TRUE(palette_.HitTestMenuScroll(inside));
        // A positive delta scrolls up. The menu is already at the top, so the offset stays 0,
        // while -120 moves one notch down.
        palette_.HandleMenuWheel(inside, 120);  // already at the top
        EXPECT_EQ(layout.scrollOffset, 0);
        palette_.HandleMenuWheel(inside, -120);
        EXPECT_EQ(layout.scrollOffset, c.offset);
        // The wheel outside the menu scrolls nothing.
        palette_.HandleMenuWheel(POINT{menu.left - 20, menu.top - 20}, -120);
        EXPECT_EQ(layout.scrollOffset, c.offset);
        palette_.Close(false);
    }
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(CommandPaletteWindowTest, ToolReadRepliesOfAnotherConnectionOrRequestAreIgnored) {
    Show();
    const std::uint64_t seq = BeginAssignment(4);
    ASSERT_NE(seq, 0u);
    // Each reply differs from the pending read in one field only: its connection, its request
    // number or its kind.
    BriselToolbarToolsSnapshot otherConnection = Tools(seq);
    otherConnection.connectionId = kConnection + 1;
    BriselOperationResult otherResult = Done(seq);
    otherResult.connectionId = kConnection + 1;
    BriselOperationResult otherRequest = Done(seq + 1);
    BriselOperationResult otherKind = Done(seq);
    otherKind.kind = kBriselRequestToolNames;
    palette_.ApplyToolbarToolsSnapshot(otherConnection);
    palette_.ApplyToolbarToolsSnapshot(Tools(seq + 1));
    EXPECT_FALSE(palette_.HandleToolbarToolsResult(otherResult));
    EXPECT_FALSE(palette_.HandleToolbarToolsResult(otherRequest));
    EXPECT_FALSE(palette_.HandleToolbarToolsResult(otherKind));
    EXPECT_FALSE(palette_.IsMenuShown());
    EXPECT_TRUE(palette_.IsAssigningSlot());
    // A failed completion of another connection does not end the assignment either.
    otherResult.status = kBriselOperationFailed;
    // A failure on another connection is not matched either, so the pending assignment and the
    // error list stay as they were.
    EXPECT_FALSE(palette_.HandleToolbarToolsResult(otherResult));
    EXPECT_TRUE(palette_.IsAssigningSlot());
    EXPECT_TRUE(errors_.empty()) << errors_.front();

    // The matching completion and snapshot still open the menu after the ignored replies.
    EXPECT_TRUE(palette_.HandleToolbarToolsResult(Done(seq)));
    palette_.ApplyToolbarToolsSnapshot(Tools(seq));
    EXPECT_TRUE(palette_.IsMenuShown());
    palette_.Close(false);
}

TEST_F(CommandPaletteWindowTest, ASlotDraggedFromTheToolbarIsCopiedOnlyWhenAssignable) {
    struct Case {
        const char* what;
        int slot;
        bool outerSlots;
        BriselDocumentToolbarSlotProductSettings item;
        bool accepted;
    };
    const Case cases[] = {
        {"an assignable tool", 1, true, {"tool", "lassoTool"}, true},
        {"a catalogue command on an outer slot", 12, true, {"command", "photoshop.adjustment.levels"}, true},
        {"a tool id that fails the tool-id rule", 1, true, {"tool", "lasso"}, false},
        {"an unknown command", 1, true, {"command", "photoshop.no.such.command"}, false},
        {"an outer slot with outer slots off", 12, false, {"tool", "lassoTool"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings_.groups[0].outerSlotsEnabled = c.outerSlots;
        palette_.SetProductSettings(settings_);
        commits_.clear();
        Show();
        const POINT at = palette_.SlotCenter(c.slot);
        // Only slots below 8 are inner slots. An outer slot previews a drop only while outer slots
        // are on, whatever the item.
        EXPECT_EQ(palette_.PreviewCopyFromToolbar(at), c.outerSlots || c.slot < 8);
        EXPECT_EQ(palette_.AcceptCopyFromToolbar(at, c.item), c.accepted);
        EXPECT_EQ(commits_.size(), c.accepted ? 1u : 0u);
        // A refused copy leaves the slot as the settings had it, empty or not.
        const BriselCommandPaletteSlotProductSettings expected =
            c.accepted ? BriselCommandPaletteSlotProductSettings{c.item.kind, c.item.action}
                       : settings_.groups[0].slots[static_cast<std::size_t>(c.slot)];
        EXPECT_EQ(palette_.Groups().groups[0].slots[static_cast<std::size_t>(c.slot)], expected);
        // The showing was used by the copy: the release runs nothing.
        palette_.Close(true);
    }
    // Each showing was used by the copy attempt, so no release in the loop ran a slot.
    EXPECT_TRUE(runs_.empty());
}

TEST_F(CommandPaletteWindowTest, SlotTooltipTextsBeforeAndAfterTheToolNamesArrive) {
    // unnamedTool is not in the names snapshot below, so once the names arrive its tooltip becomes
    // the unavailable text.
    settings_.groups[0].slots[1] = {"tool", "unnamedTool"};
    palette_.SetProductSettings(settings_);
    Show();
    const auto nameReads = Requests(kBriselRequestToolNames);
    ASSERT_FALSE(nameReads.empty());
    // Showing the palette sent the names read, so the sink's latest number is that read's seq.
    const std::uint64_t seq = sink_.lastSeq;
    const BriselCommandCatalogEntry* levels = BriselFindCommand("photoshop.adjustment.levels");
    ASSERT_NE(levels, nullptr);

    const auto hover = [&](int slot) {
        const POINT at = palette_.SlotCenter(slot);
        // The tooltip reads the real cursor, so the cursor is moved to the slot before the move
        // event.
        EXPECT_TRUE(PointerAt(at));
        palette_.HandlePointerEvent(WM_MOUSEMOVE, at, false, false);
        return palette_.TooltipText();
    };
    struct Case {
        int slot;
        std::wstring before, after;
    };
    const Case cases[] = {
        {0, L"Loading tool name...", L"移动工具"},
        {1, L"Loading tool name...", L"Tool name unavailable in Photoshop."},
        {2, std::wstring(levels->name), std::wstring(levels->name)},
        {5, L"Shift + 中键分配功能", L"Shift + 中键分配功能"},
    };
    // A command slot shows its catalogue name and an empty slot its hint, before and after the
    // names alike. Tool slots wait for the names.
    for (const Case& c : cases) EXPECT_EQ(hover(c.slot), c.before) << "slot " << c.slot;

    // The names arrive with the pointer on slot 0: its tooltip changes where it stands.
    EXPECT_EQ(hover(0), L"Loading tool name...");
    BriselToolNamesSnapshot names;
    names.requestSeq = seq;
    names.connectionId = kConnection;
    names.tools = {{"moveTool", "移动工具"}};
    palette_.ApplyToolNamesSnapshot(names);
    // The names change the tooltip of the hovered slot in place, with no new pointer event.
    EXPECT_EQ(palette_.TooltipText(), L"移动工具");
    for (const Case& c : cases) EXPECT_EQ(hover(c.slot), c.after) << "slot " << c.slot;
    palette_.Close(false);
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(CommandPaletteWindowTest, APressAndItsHoldKeepTheHighlight) {
    Show();
    palette_.TrackPointer(palette_.SlotCenter(2));
    ASSERT_EQ(palette_.HoveredSlot(), 2);
    // A middle press without Shift starts a hold that keeps slot 2 highlighted.
    palette_.HandlePointerEvent(WM_MBUTTONDOWN, palette_.SlotCenter(2), false, false);
    // Within the 160 ms hold (nothing is pumped, so its timer cannot fire) the pointer moves on.
    palette_.TrackPointer(palette_.SlotCenter(5));
    palette_.HandlePointerEvent(WM_MOUSEMOVE, palette_.SlotCenter(6), false, false);
    EXPECT_EQ(palette_.HoveredSlot(), 2);
    // The early release ends the press; the highlight follows the pointer again.
    palette_.HandlePointerEvent(WM_MBUTTONUP, palette_.SlotCenter(6), false, false);
    // The release ends the hold early, and the highlight moves to the slot under the last event.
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
        // The commit is applied back to the palette, so each edit passes through
        // SetProductSettings as it would in use.
        palette_.SetProductSettings(s);
        return true;
    });
    Show();
    const auto names = [this] { return Requests(kBriselRequestToolNames).size(); };
    std::size_t before = names();
    ASSERT_TRUE(palette_.AcceptCopyFromToolbar(palette_.SlotCenter(3), {"tool", "lassoTool"}));
    // The names read is counted before and after each edit, and each edit must add exactly one
    // read.
    EXPECT_EQ(names(), before + 1) << "a toolbar slot copied onto the palette";

    before = names();
    ASSERT_NO_FATAL_FAILURE(OpenMenu(4));
    TypeSearch(L"ruler");
    Key(VK_RETURN);
    ASSERT_EQ(palette_.Groups().groups[0].slots[4].action, "rulerTool");
    // Choosing rulerTool in the menu must also cost exactly one more names read, no more.
    EXPECT_EQ(names(), before + 1) << "a function chosen in the menu";
    palette_.Close(false);
}

TEST_F(CommandPaletteWindowTest, TheSearchTakesIdeographicSpacesAsSpaces) {
    ASSERT_NO_FATAL_FAILURE(OpenMenu(4));
    const std::size_t all = palette_.VisibleRows().size();
    // U+3000 is the ideographic space. A search of only such spaces keeps every row and selects
    // none.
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
    // Locks the bitmap for reading and returns the address of its pixel rows, or null when the
    // lock fails. For a bitmap built on given memory, that address is the memory itself.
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
        // Only item rows ending inside the viewport are hovered, so the point is on a visible row.
        // The menu is unscrolled here, so no offset is subtracted.
        if (row.rowKind != kBriselMenuRowItem || cell.rect.bottom > layout.viewport.bottom) continue;
        const int middle = (cell.rect.top + cell.rect.bottom) / 2;
        const POINT at{menu.left + (cell.rect.left + cell.rect.right) / 2, menu.top + middle};
        palette_.HandlePointerEvent(WM_MOUSEMOVE, at, false, false);
        ASSERT_EQ(palette_.SelectedRow(), cell.itemIndex) << row.slot.action;
        EXPECT_EQ(palette_.MenuBitmap(), bitmap) << row.slot.action;
        Gdiplus::Color colour;
        // GetPixel takes menu coordinates, one pixel in from the cell's left edge on the row's
        // middle line.
        ASSERT_EQ(bitmap->GetPixel(cell.rect.left + 1, middle, &colour), Gdiplus::Ok);
        EXPECT_EQ(colour.GetValue(), 0xFF423625u) << "the hovered row is painted: " << row.slot.action;
        // Two rows are enough to show that each hover repaints into the same bitmap.
        if (++hovered == 2) break;
    }
    EXPECT_EQ(hovered, 2);

    // A keystroke narrows the list: the menu shrinks and is painted into the opening's pixels.
    TypeSearch(L"lasso");
    ASSERT_NE(palette_.MenuBitmap(), nullptr);
    EXPECT_LT(palette_.MenuLayout().height, layout.height);
    EXPECT_EQ(palette_.MenuBitmap()->GetHeight(), static_cast<UINT>(palette_.MenuLayout().height));
    // The shorter menu reuses the pixel memory of the opening instead of getting a new buffer.
    EXPECT_EQ(palette_.MenuPixels(), pixels);
    EXPECT_EQ(paintsInto(palette_.MenuBitmap()), pixels);
    palette_.Close(false);
    // Closing releases the menu bitmap.
    EXPECT_EQ(palette_.MenuBitmap(), nullptr);
}

}  // namespace
}  // namespace brisel
