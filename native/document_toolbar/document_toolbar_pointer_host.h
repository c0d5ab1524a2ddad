#pragma once
// The toolbar window as the pointer machine sees it: the clock, the window under a point, the
// window's timers, the placement's hit areas, and the actions the machine decides, each turned into
// a request to the plug-in, a settings commit or a redraw. Thin: every decision is the machine's.

#include "native/document_toolbar/toolbar_pointer_machine.h"
#include "native/document_toolbar/toolbar_special_actions.h"

namespace brisel {

class BriselDocumentToolbarWindow;

class BriselDocumentToolbarPointerHost final : public BriselToolbarPointerHost {
public:
    explicit BriselDocumentToolbarPointerHost(BriselDocumentToolbarWindow& window) : window_(window) {}

    std::uint64_t Now() const override;
    BriselToolbarWindowAt WindowAt(POINT point) const override;
    bool StartTimer(int id, unsigned milliseconds) override;
    void KillTimer(int id) override;
    unsigned DoubleClickTime() const override;
    SIZE DoubleClickSize() const override;
    unsigned Dpi() const override;

    bool ShownAndReady() const override;
    bool UpdateOffered() const override;
    bool ColorStatusShown() const override;
    bool CommandPaletteOpen() const override;

    bool OnUpdateButton(POINT point) const override;
    int SpecialItemAt(POINT point) const override;
    bool OnMoreButton(POINT point) const override;
    int SwatchAt(POINT point) const override;
    int BrushParameterAt(POINT point) const override;
    bool OnCurrentToolButton(POINT point) const override;
    bool OnCurrentToolCircle(POINT point) const override;
    int SlotAt(POINT point) const override;
    bool SlotHasKind(int slot) const override;
    int DividerAt(POINT point) const override;
    bool InStripBody(POINT point) const override;
    int DropPositionAt(POINT point) const override;
    int SpecialDropIndex(POINT point) const override;
    bool InsideToolbarOrIndicator(POINT point) const override;
    bool CanGroupInto(int source, int slot) const override;
    bool CanMoveGroupMember(int group, int member, int slot) const override;
    bool OnMenuRow(POINT point, int row) const override;

    void Render() override;
    void CancelInteraction() override;
    void CloseMenus(std::source_location location) override;
    void CloseMenusKeepingDrag() override;
    void ReportError(const std::string& text) override;
    bool RunSlot(int slot) override;
    bool RunCurrentTool() override;
    void ReleaseSpecialControl(int kind, bool recordingStopArmed, bool timerHoldFired) override;
    void InvokeUpdateAction() override;
    bool RequestToolbarTools() override;
    void OpenMoreMenuIfReady() override;
    void UpdateMenuHover(POINT point) override;
    void OpenTimerPopup() override;
    bool OpenForegroundPicker() override;
    bool RunColorCommand(const std::string& action) override;
    double BrushValue(int parameter) const override;
    bool DragBrushParameter(int parameter, double startValue, double dxDip, double dyDip) override;
    void SubmitBrushParameter(int parameter, bool commit, std::optional<double> value) override;
    void RenderBrushControls() override;
    void ToggleIndicators() override;
    void ToggleRecordingStatus() override;
    bool ShowDragPreview(POINT point) override;
    void MoveDragPreview(POINT point, bool redraw) override;
    void CommitDrag(const BriselToolbarDragResult& drag) override;
    void AddDraggedMenuRow(int insertAt) override;
    void PreviewOnCommandPalette(POINT point) override;
    void DropOnCommandPalette(POINT point, int slot) override;
    void EndCommandPaletteCopy() override;
    bool CanCopyToCommandPalette(int slot) const override;
    bool RenderCopyPreview() override;

    // A click on a special control's row of the more menu.
    void ActivateSpecialControl(int kind);

private:
    void CarryOut(const BriselSpecialControlDecision& decision);

    BriselDocumentToolbarWindow& window_;
};

}  // namespace brisel
