#pragma once
// The strip's pointer gestures as a state machine over plain values: left presses and releases
// (slots, the current-tool button, special controls with the timer's 450 ms hold and the recording
// control's Shift+Alt stop, swatches with their double click, brush dials with their dead zone, the
// more and update buttons), the middle button's 160 ms hold that starts a drag, and the drag itself.
// Everything the machine needs from the window, the screen, the clock, the keyboard and the timers
// comes through `BriselToolbarPointerHost`; what it decides goes back through it too, so a test
// drives the machine with a fake host and reads the calls it made.
//
// Press     -> (left) slot or current tool runs at once, special control waits for its release,
//              swatch arms a click or double click, dial starts a click-or-drag gesture
//           -> (middle) drag phase 1 + timer 1 (160 ms) -> phase 2 (preview) -> release: FinishDrag
// Release   -> special control: its action (or the Shift+Alt stop); dial: commit; swatch: picker,
//              reset or exchange; update button: the update action
// Row       -> (middle, on the more menu or a group flyout) the same hold -> the surface closes, the
//              row is dragged on -> release: the row joins the strip, or the member leaves its group
// The open more surface's clicks and the group flyouts' hover are not handled here.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>

namespace brisel {

// Timer ids of the toolbar window.
inline constexpr int kBriselToolbarSortingTimer = 1;
inline constexpr int kBriselToolbarToolsTimer = 4;
inline constexpr int kBriselToolbarTimerHoldTimer = 5;
inline constexpr unsigned kBriselToolbarSortingHoldMs = 160;
inline constexpr unsigned kBriselToolbarTimerHoldMs = 450;
inline constexpr unsigned kBriselToolbarToolsTimeoutMs = 5000;

// Brush parameter kinds as the dials name them.
inline constexpr int kBriselBrushParameterOpacity = 2;
inline constexpr int kBriselBrushParameterFlow = 3;
inline constexpr int kBriselBrushParameterHardness = 4;
inline constexpr int kBriselBrushParameterAngle = 5;

// Drag kinds.
inline constexpr int kBriselToolbarDragSlot = 0;
inline constexpr int kBriselToolbarDragDivider = 1;
inline constexpr int kBriselToolbarDragSpecial = 2;
inline constexpr int kBriselToolbarDragTimer = 3;

// Swatch gestures.
inline constexpr int kBriselSwatchNone = 0;
inline constexpr int kBriselSwatchClick = 1;
inline constexpr int kBriselSwatchDoubleClick = 2;
inline constexpr int kBriselSwatchReset = 3;
inline constexpr int kBriselSwatchExchange = 4;

// Which of the toolbar's windows lies under a point.
enum class BriselToolbarWindowAt { Other, Toolbar, Indicator, More };

// What a finished drag edits (the window applies it to a copy of the settings).
struct BriselToolbarDragResult {
    int kind = 0;
    int source = -1;
    int target = -1;
    bool removes = false;
    bool ctrl = false;
    int groupTarget = -1;
    // A member dragged out of a group's flyout: its slot and its place among the members.
    bool groupMember = false;
    int sourceGroup = -1;
    int sourceMember = -1;

    friend bool operator==(const BriselToolbarDragResult&, const BriselToolbarDragResult&) = default;
};

class BriselToolbarPointerHost {
public:
    virtual ~BriselToolbarPointerHost() = default;

    // Time, the window under a point and the timers. The modifier keys come with each event, as
    // the input hook saw them.
    virtual std::uint64_t Now() const = 0;
    virtual BriselToolbarWindowAt WindowAt(POINT point) const = 0;
    virtual bool StartTimer(int id, unsigned milliseconds) = 0;
    virtual void KillTimer(int id) = 0;
    virtual unsigned DoubleClickTime() const = 0;
    virtual SIZE DoubleClickSize() const = 0;  // at the toolbar's DPI
    virtual unsigned Dpi() const = 0;

    // The toolbar's state as the window knows it.
    virtual bool ShownAndReady() const = 0;
    virtual bool UpdateOffered() const = 0;
    virtual bool ColorStatusShown() const = 0;
    virtual bool CommandPaletteOpen() const = 0;

    // Geometry of the placement (screen pixels).
    virtual bool OnUpdateButton(POINT point) const = 0;
    virtual int SpecialItemAt(POINT point) const = 0;  // -1 none
    virtual bool OnMoreButton(POINT point) const = 0;
    virtual int SwatchAt(POINT point) const = 0;  // 0 none, 1 foreground, 2 background
    virtual int BrushParameterAt(POINT point) const = 0;  // 0 none
    virtual bool OnCurrentToolButton(POINT point) const = 0;  // its rectangle, for presses
    virtual bool OnCurrentToolCircle(POINT point) const = 0;  // its circle, for middle clicks
    virtual int SlotAt(POINT point) const = 0;  // -1 none
    virtual bool SlotHasKind(int slot) const = 0;
    virtual int DividerAt(POINT point) const = 0;  // -1 none
    virtual bool InStripBody(POINT point) const = 0;
    virtual int DropPositionAt(POINT point) const = 0;
    virtual int SpecialDropIndex(POINT point) const = 0;
    virtual bool InsideToolbarOrIndicator(POINT point) const = 0;  // window and indicator rectangles
    virtual bool CanGroupInto(int source, int slot) const = 0;
    virtual bool CanMoveGroupMember(int group, int member, int slot) const = 0;
    // The open more surface lies under the point there and shows that row.
    virtual bool OnMenuRow(POINT point, int row) const = 0;

    // What the machine decides. The bool answers say whether the action was queued.
    virtual void Render() = 0;
    virtual void CancelInteraction() = 0;  // the window's own part: previews, menus, tooltips
    // location: the machine's operation that closes them, which the window's diagnostics name.
    virtual void CloseMenus(std::source_location location) = 0;
    // The surface closes; a menu row or group member dragged from it goes on being dragged.
    virtual void CloseMenusKeepingDrag() = 0;
    virtual void ReportError(const std::string& text) = 0;
    virtual bool RunSlot(int slot) = 0;
    virtual bool RunCurrentTool() = 0;  // the last brush tool
    // A left release over the special control that was pressed: its click action, the recording
    // control's Shift+Alt stop, or nothing once the timer's hold has opened its popup.
    virtual void ReleaseSpecialControl(int kind, bool recordingStopArmed, bool timerHoldFired) = 0;
    virtual void InvokeUpdateAction() = 0;
    virtual bool RequestToolbarTools() = 0;
    virtual void OpenMoreMenuIfReady() = 0;
    virtual void UpdateMenuHover(POINT point) = 0;
    virtual void OpenTimerPopup() = 0;
    virtual bool OpenForegroundPicker() = 0;
    virtual bool RunColorCommand(const std::string& action) = 0;
    virtual double BrushValue(int parameter) const = 0;
    // Applies the pointer's travel since the press, in DIP, to the value the drag started from;
    // true when the value changed.
    virtual bool DragBrushParameter(int parameter, double startValue, double dxDip, double dyDip) = 0;
    virtual void SubmitBrushParameter(int parameter, bool commit, std::optional<double> value) = 0;
    virtual void RenderBrushControls() = 0;
    virtual void ToggleIndicators() = 0;
    virtual void ToggleRecordingStatus() = 0;
    virtual bool ShowDragPreview(POINT point) = 0;  // phase 2 begins; false: the preview failed
    virtual void MoveDragPreview(POINT point, bool redraw) = 0;
    virtual void CommitDrag(const BriselToolbarDragResult& drag) = 0;
    // Puts the dragged menu row on the strip at a gap (-1: released on the row itself).
    virtual void AddDraggedMenuRow(int insertAt) = 0;
    virtual void PreviewOnCommandPalette(POINT point) = 0;
    virtual void DropOnCommandPalette(POINT point, int slot) = 0;
    virtual void EndCommandPaletteCopy() = 0;
    virtual bool CanCopyToCommandPalette(int slot) const = 0;
    // Draws the preview again once a copy starts over a removal; false: it failed (reported).
    virtual bool RenderCopyPreview() = 0;
};

struct BriselToolbarPointerEvent {
    UINT message = 0;
    POINT point{};
    std::uint64_t time = 0;  // 0: now
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
    std::optional<RECT> movementBox;  // pixels covered by coalesced movement since the last event
};

class BriselToolbarPointerMachine {
public:
    explicit BriselToolbarPointerMachine(BriselToolbarPointerHost& host) : host_(host) {}

    void HandlePointerEvent(const BriselToolbarPointerEvent& event);
    void HandleTimer(int id);
    // Ends every gesture without an edit.
    void CancelInteraction();
    void BeginCopyToCommandPalette(POINT point);
    // A middle press on a row of the more menu (groupMember false) or of a group's flyout: the
    // drag waits for its 160 ms hold like one on the strip. kind: the drag kind of the row.
    void BeginSurfaceDrag(int kind, int row, POINT point, bool groupMember, int group);
    // The item of this drag kind that a drag past its hold takes off the strip itself, -1 for none.
    // A menu row's or group member's source is a row, which names no item of the strip.
    int StripItemDragged(int kind) const;

    // The gesture state, named as the window names it.
    int pressedSpecialItem = -1;
    bool timerHoldFired = false;
    bool recordingStopArmed = false;
    bool updateButtonPressed = false;
    bool currentToolPressed = false;
    int hoveredSlot = -1;
    bool statusAreaPressed = false;
    int swatchAction = kBriselSwatchNone;
    bool swatchClickPending = false;
    POINT swatchClickPoint{};
    std::uint64_t swatchClickTime = 0;
    int activeBrushParameter = 0;
    int brushDragging = 0;
    POINT brushPressPoint{};
    double brushDragStartValue = 0.0;
    int dragPhase = 0;
    int dragKind = 0;
    int dragSource = -1;
    int dragTarget = -1;
    POINT dragPoint{};
    bool dropRemoves = false;
    bool groupModifier = false;
    int groupDropTarget = -1;
    bool copyingToPalette = false;
    bool draggingMenuRow = false;
    bool draggingGroupMember = false;
    int dragSourceGroup = -1;
    int dragSourceMember = -1;
    bool awaitingToolbarTools = false;
    bool surfaceOpenedByPress = false;
    std::uint64_t toolbarToolsRequestTick = 0;

private:
    void LeftPress(const BriselToolbarPointerEvent& event);
    void LeftRelease(const BriselToolbarPointerEvent& event);
    void MiddlePress(const BriselToolbarPointerEvent& event);
    void MiddleRelease(const BriselToolbarPointerEvent& event);
    void Move(const BriselToolbarPointerEvent& event);
    void SurfaceDragEvent(const BriselToolbarPointerEvent& event);
    void BeginSorting();
    void ToolsTimeout();
    void TimerHold();
    void UpdateDrag(POINT point);
    void CloseMenus(std::source_location location = std::source_location::current());
    bool HitTest(POINT point) const;
    bool IsDoubleClick(POINT point, std::uint64_t time) const;
    // Leaves the click: the movement stays inside the dial's dead zone until it does.
    bool LeavesDeadZone(POINT point, const std::optional<RECT>& box) const;
    bool DragBrush(POINT point, const std::optional<RECT>& box);
    void EndBrushGesture();

    BriselToolbarPointerHost& host_;
    bool previousGroupModifier_ = false;
};

}  // namespace brisel
