/*
 * Each class implements one seam interface and also derives from InertHud, which is what IsInert
 * detects through dynamic_cast. Every setter drops what it is given, so no callback handed to
 * these objects is ever invoked. Create and UpdateLayout report S_OK so start-up carries on, and
 * queries mostly answer false, nullptr, zero or empty. Only two classes keep state:
 * InertDocumentToolbar remembers the tool from the last ApplyPhotoshopState for CurrentTool, and
 * InertSkewlineSession keeps a running flag set by a successful Start and cleared by Shutdown.
 * Those fields are protected, so derived classes can read and set them.
 */
#pragma once
// Inert stand-ins for the HUDs behind the seams: never shown, never hit, refusing what they cannot
// do. Tests derive their fakes from them, and the companion variant for tests its recording views.

#include "native/app/program/seams/color_picker_seam.h"
#include "native/app/program/seams/color_slider_seam.h"
#include "native/app/program/seams/brush_palette_seam.h"
#include "native/app/program/seams/brush_mode_palette_seam.h"
#include "native/app/program/seams/command_palette_seam.h"
#include "native/app/program/seams/document_toolbar_seam.h"
#include "native/app/program/seams/settings_window_seam.h"
#include "native/app/program/seams/skewline_session_seam.h"
#include "native/app/program/seams/workspace_input_seam.h"
#include "native/app/program/seams/inert_hud.h"

#include <string>

namespace brisel::seam {

// Stands in for the colour picker window: never shown, never hit.
class InertColorPicker : public ColorPickerHud, public InertHud {
public:
    // The session and sink pointers are not stored, so their lifetimes do not matter here.
    void SetColorEditSession(BriselColorEditSession*) override {}
    void SetCommandSink(BriselCommandSink*) override {}
    void SetErrorReporter(std::function<void(std::string_view)>) override {}
    void SetProfileCommitHandler(std::function<bool(PickerPresentation, const std::vector<std::string>&)>) override {}
    void SetPositionCommitHandler(std::function<bool(PickerPresentation, std::int32_t, std::int32_t)>) override {}
    void SetPresentationChangeHandler(std::function<void()>) override {}
    void SetDiagnosticsHandler(std::function<void(std::string_view, std::string_view)>) override {}
    // Reports success without doing any layout, so a caller that stops on a failed HRESULT keeps
    // going.
    HRESULT UpdateLayout(const BriselPopupLayoutProductSettings&, const BriselPickerProfileProductSettings&) override {
        return S_OK;
    }
    void ApplyLayoutSettings(const BriselPopupLayoutProductSettings&) override {}
    void SetHudScalePercent(int) override {}
    HRESULT Create(HINSTANCE) override { return S_OK; }
    // Present does nothing, so CurrentPresentation and PresentedProfile keep answering 0 however
    // often it is called.
    void Present(PickerPresentation, PickerInvocationPosition) override {}
    void Hide() override {}
    PickerPresentation CurrentPresentation() const override { return 0; }
    std::int32_t PresentedProfile() const override { return 0; }
    void HandlePointerEvent(UINT, POINT) override {}
    // Both adjustments report false, meaning nothing changed, whatever the step.
    bool AdjustHue(int) override { return false; }
    bool AdjustLightness(int) override { return false; }
    bool HitTest(POINT) const override { return false; }
    // False, so a caller asking whether to hold back a presentation change is never told to wait.
    bool DeferPresentationChange() const override { return false; }
    void SyncColorFromSession() override {}
    // The stale markers and the synchronisation status are dropped, as there is no colour state
    // here to mark.
    void MarkColorStateStale() override {}
    void ClearColorStateStale() override {}
    void SetColorSynchronizationStatus(bool, std::string_view) override {}
};

// Stands in for the colour slider window: never shown.
class InertColorSlider : public ColorSliderHud, public InertHud {
public:
    void SetColorEditSession(BriselColorEditSession*) override {}
    void SetErrorReporter(std::function<void(std::string_view)>) override {}
    void SetPresentationChangeHandler(std::function<void()>) override {}
    void SetChannels(const std::vector<int>&) override {}
    void SetHudScalePercent(int) override {}
    HRESULT Create(HINSTANCE) override { return S_OK; }
    void Show(POINT) override {}
    void Close(bool) override {}
    // Show records nothing, so IsVisible stays false even right after Show.
    bool IsVisible() const override { return false; }
    void HandlePointerEvent(UINT, POINT) override {}
    void SetColorStateAvailable(bool) override {}
    void SetColorSynchronizationStatus(bool, std::string_view) override {}
    void RefreshColor() override {}
};

// Stands in for the brush palette window: never shown; slot assignments are refused so the
// plug-in is told instead of waiting.
class InertBrushPalette : public BrushPaletteHud, public InertHud {
public:
    void SetOperationErrorHandler(std::function<void(std::string_view)>) override {}
    void SetCommandSink(BriselCommandSink*) override {}
    void SetPresentationChangeHandler(std::function<void()>) override {}
    // The delivery and release handlers are discarded, so this palette never takes pointer
    // delivery.
    void SetPointerClaimHandlers(std::function<BriselNativePointerDelivery(HWND, UINT, unsigned long)>,
                                 std::function<void(HWND)>) override {}
    HRESULT Create(HINSTANCE) override { return S_OK; }
    void SetProductSettings(const BriselBrushPaletteProductSettings&) override {}
    void ResetProductSettings(const BriselBrushPaletteProductSettings&) override {}
    void SetPanelScalePercent(int) override {}
    void SetHighlightColor(int) override {}
    void SwitchContext(int) override {}
    // SwitchGroup and Close both answer false: there is no group to switch to and nothing shown to
    // close.
    bool SwitchGroup(int) override { return false; }
    void ShowAt(POINT) override {}
    void TrackPointer(POINT) override {}
    bool Close(bool) override { return false; }
    void HandlePointerEvent(UINT, POINT) override {}
    // Writes the message only when error is non-null and returns false in both cases, so a caller
    // passing nullptr still learns of the refusal from the result.
    bool ApplySlotAssignment(const BriselBrushPresetSlotAssignment&, std::string* error) override {
        if (error != nullptr) *error = "The brush palette is not available.";
        return false;
    }
    // A null handle, since no window is ever created.
    HWND GetHwnd() const override { return nullptr; }
    bool IsShown() const override { return false; }
    bool HitTest(POINT) const override { return false; }
    bool IsSorting() const override { return false; }
};

// Stands in for the brush-mode palette window: never shown.
class InertBrushModePalette : public BrushModePaletteHud, public InertHud {
public:
    void SetOperationErrorHandler(std::function<void(std::string_view)>) override {}
    void SetCommandSink(BriselCommandSink*) override {}
    void SetPresentationChangeHandler(std::function<void()>) override {}
    void SetPointerClaimHandlers(std::function<BriselNativePointerDelivery(HWND, UINT, unsigned long)>,
                                 std::function<void(HWND)>) override {}
    void SetSettingsCommitHandler(std::function<bool(const BriselBrushModePaletteProductSettings&)>) override {}
    // The mode-menu handler is dropped and IsModeMenuOpen answers false, so the menu is never
    // reported as opening.
    void SetModeMenuOpenHandler(std::function<void(bool)>) override {}
    HRESULT Create(HINSTANCE) override { return S_OK; }
    void SetProductSettings(const BriselBrushModePaletteProductSettings&) override {}
    void SetPanelScalePercent(int) override {}
    void SetHighlightColor(int) override {}
    void ShowAt(POINT) override {}
    void TrackPointer(POINT) override {}
    void Close(bool) override {}
    void HandlePointerEvent(UINT, POINT) override {}
    // SetConnected, the synchronisation status and brush snapshots change nothing here.
    void SetConnected(bool) override {}
    void SetBrushSynchronizationStatus(bool, std::string_view) override {}
    void ApplyBrushStateSnapshot(const BriselBrushStateSnapshot&) override {}
    HWND GetHwnd() const override { return nullptr; }
    bool IsVisible() const override { return false; }
    bool IsModeMenuOpen() const override { return false; }
    bool IsSorting() const override { return false; }
};

// Stands in for the command palette window: never shown, takes no reply.
class InertCommandPalette : public CommandPaletteHud, public InertHud {
public:
    void SetPhotoshopIcons(const photoshop_icons::HudIcons*) override {}
    void SetOperationErrorHandler(std::function<void(std::string_view)>) override {}
    void SetCommandSink(BriselCommandSink*) override {}
    void SetPresentationChangeHandler(std::function<void()>) override {}
    void SetQuickActionHandler(std::function<bool(std::string_view, std::string_view)>) override {}
    void SetToolNameCancelHandler(std::function<bool(std::uint64_t)>) override {}
    void SetToolbarToolsCancelHandler(std::function<bool(std::uint64_t)>) override {}
    void SetSettingsCommitHandler(std::function<bool(const BriselCommandPaletteProductSettings&)>) override {}
    void SetEngagedHandler(std::function<void(bool)>) override {}
    void SetForegroundRefreshHandler(std::function<void()>) override {}
    void SetPointerClaimHandlers(std::function<bool(HWND)>,
                                 std::function<BriselNativePointerDelivery(HWND, unsigned long, POINT*)>,
                                 std::function<void(HWND)>) override {}
    HRESULT Create(HINSTANCE) override { return S_OK; }
    void SetProductSettings(const BriselCommandPaletteProductSettings&) override {}
    void ResetProductSettings(const BriselCommandPaletteProductSettings&) override {}
    void SetPanelScalePercent(int) override {}
    void SetHighlightColor(int) override {}
    // False, so every message goes on to the caller's normal handling instead of being consumed as
    // dialog navigation.
    bool PreTranslateMessage(MSG&) override { return false; }
    void ShowAt(POINT) override {}
    void TrackPointer(POINT) override {}
    bool SwitchGroup(int) override { return false; }
    // False, as in the real adapter where Close returns whether a palette was shown; here none
    // ever is.
    bool Close(bool) override { return false; }
    void HandlePointerEvent(UINT, POINT, bool, bool) override {}
    void HandleMenuWheel(POINT, int) override {}
    bool IsAssigningSlot() const override { return false; }
    void SetToolNamesConnection(std::uint64_t) override {}
    void ApplyToolNamesSnapshot(const BriselToolNamesSnapshot&) override {}
    void ApplyToolbarToolsSnapshot(const BriselToolbarToolsSnapshot&) override {}
    // Both reply handlers return false, so neither tool-name nor toolbar-tools results are taken.
    bool HandleToolNameResult(const BriselOperationResult&) override { return false; }
    bool HandleToolbarToolsResult(const BriselOperationResult&) override { return false; }
    // The copy gesture from the toolbar is refused at both preview and accept.
    bool PreviewCopyFromToolbar(POINT) override { return false; }
    bool AcceptCopyFromToolbar(POINT, const BriselDocumentToolbarSlotProductSettings&) override { return false; }
    void ClearHoveredSlot() override {}
    bool IsShown() const override { return false; }
    bool IsSorting() const override { return false; }
    bool HitTest(POINT) const override { return false; }
    bool HitTestMenuScroll(POINT) const override { return false; }
    // No search box exists, so SearchBoxAtPoint gives nullptr for any point and focus is never
    // reported.
    HWND SearchBoxAtPoint(POINT) const override { return nullptr; }
    bool SearchBoxHasFocus() const override { return false; }
};

// Stands in for the document toolbar: never shown, wants no state, takes no reply.
class InertDocumentToolbar : public DocumentToolbarHud, public InertHud {
public:
    void SetPhotoshopIcons(const photoshop_icons::HudIcons*) override {}
    void SetOperationErrorHandler(std::function<void(std::string_view)>) override {}
    void SetCommandSink(BriselCommandSink*) override {}
    void SetToolNameCancelHandler(std::function<bool(std::uint64_t)>) override {}
    void SetToolbarToolsCancelHandler(std::function<bool(std::uint64_t)>) override {}
    void SetSkewlineRefreshHandler(std::function<void()>) override {}
    void SetSkewlineOpenHandler(std::function<void()>) override {}
    void SetQuickActionHandler(std::function<bool(std::string_view, std::string_view)>) override {}
    void SetRecordingActionHandler(std::function<void(std::string_view, std::string_view, double)>) override {}
    void SetSettingsCommitHandler(std::function<bool(const BriselDocumentToolbarProductSettings&)>) override {}
    void SetCommandPaletteCopyHandlers(ToolbarCommandPaletteCopyHandlers) override {}
    void SetPresentationChangeHandler(std::function<void()>) override {}
    void SetCancelActivationsHandler(std::function<void()>) override {}
    void SetHookPressQuery(std::function<bool(HWND, POINT*)>) override {}
    void SetPointerReleaseHandler(std::function<void(HWND)>) override {}
    void SetDiagnosticsHandler(std::function<void(std::string_view, std::string_view)>) override {}
    void SetUpdateAction(std::function<void()>) override {}
    void SetSettingsWindow(HWND) override {}
    HRESULT Create(HINSTANCE) override { return S_OK; }
    void SetProductSettings(const BriselDocumentToolbarProductSettings&) override {}
    void SetSizeHudSettings(double, double, std::int32_t, bool) override {}
    void SetHudScalePercent(int) override {}
    void Update(DWORD, bool, bool) override {}
    // False, as no context is refreshed.
    bool RefreshContextNow(DWORD, bool) override { return false; }
    void HandlePointerEvent(UINT, POINT, std::uint64_t, bool, bool, bool, std::optional<RECT>) override {}
    void HandleMenuWheel(POINT, int) override {}
    void Hide(std::string_view, std::source_location) override {}
    // Keeps only toolRef from the snapshot; it is the one piece of state this class holds.
    void ApplyPhotoshopState(const BriselPhotoshopToolSnapshot& state) override { tool_ = state.toolRef; }
    void ApplyRecordingSnapshot(const BriselRecordingSnapshot&) override {}
    void ApplyToolNamesSnapshot(const BriselToolNamesSnapshot&) override {}
    void ApplyToolbarToolsSnapshot(const BriselToolbarToolsSnapshot&) override {}
    bool HandleToolNameResult(const BriselOperationResult&) override { return false; }
    bool HandleToolbarToolsResult(const BriselOperationResult&) override { return false; }
    void HandleBrushParameterResult(const BriselOperationResult&) override {}
    void SetToolNamesConnection(std::uint64_t) override {}
    void SetToolbarToolsConnection(std::uint64_t) override {}
    void ApplyBrushStateSnapshot(const BriselBrushStateSnapshot&) override {}
    void ApplyColorState(std::int32_t, std::int32_t, bool) override {}
    void SetBrushSynchronizationStatus(bool, std::string_view) override {}
    void SetColorSynchronizationStatus(bool, std::string_view) override {}
    void SetSkewlineState(bool, bool) override {}
    void SetColorPickerActive(bool) override {}
    bool ConsumeColorPickerRequest() override { return false; }
    // The zero point (0, 0), as there is no viewport to centre on.
    POINT DocumentViewportCenter() const override { return POINT{}; }
    bool WantsBrushState() const override { return false; }
    bool WantsColorState() const override { return false; }
    // Empty until ApplyPhotoshopState has run, then the last toolRef it received.
    std::string CurrentTool() const override { return tool_; }
    // True, unlike the other queries: with no menu and no settings window, nothing blocks applying
    // the state.
    bool CanApplySkewlineState() const override { return true; }
    bool IsInteractionOpen() const override { return false; }
    void BeginCopyToCommandPalette(POINT) override {}
    void CancelCopyToCommandPalette() override {}
    bool HitTest(POINT) const override { return false; }
    bool HitTestMenuScroll(POINT) const override { return false; }
    HWND CountdownInputWindowAt(POINT) const override { return nullptr; }
    // No countdown input exists, so a session never begins and CountdownInputWindowAt gives
    // nullptr for every point.
    bool BeginCountdownSession(HWND) override { return false; }
    bool CountdownInputHasFocus() const override { return false; }
    // False, with the three out-pointers left untouched, so a caller must not read them after this
    // call.
    bool SettingsEntryAnchor(RECT*, std::string*, double*) const override { return false; }

protected:
    // Kept so the settings window's "current tool" slot action works before the toolbar exists.
    std::string tool_;
};

// Stands in for the settings window: it cannot be opened, so the opener reports that.
class InertSettingsWindow : public SettingsWindowHud, public InertHud {
public:
    void ApplyProductSettings(const BriselProductSettings&) override {}
    void ApplySettingsSnapshot(const nlohmann::json&) override {}
    void ApplyUpdateState(const nlohmann::json&) override {}
    void SetReplyPump(std::function<void()>) override {}
    // Both the sink and the cancel callback are dropped, so no tool request is ever sent or
    // withdrawn from here.
    void SetToolRequestSink(BriselCommandSink*, std::function<bool(std::uint64_t)>) override {}
    void SetPhotoshopProcess(HANDLE) override {}
    void SetConnection(std::uint64_t) override {}
    void HandleRecordingMessage(const nlohmann::json&) override {}
    void ShowStatusMessage(std::string_view) override {}
    void ApplyToolbarToolsSnapshot(const BriselToolbarToolsSnapshot&) override {}
    bool HandleToolbarToolsResult(const BriselOperationResult&) override { return false; }
    // False: a failure for any sequence number is not taken here.
    bool HandleRequestFailure(std::uint64_t, std::string_view) override { return false; }
    void NotifyPluginReplies() override {}
    void RequestClose() override {}
    // Returns false whatever the process, anchor or scale, and GetVisibleWindow stays nullptr.
    bool Open(DWORD, const char*, const RECT*, std::string_view, double) override { return false; }
    bool PreTranslateMessage(MSG&) override { return false; }
    // Never foreground and never visible.
    bool IsForeground() const override { return false; }
    HWND GetVisibleWindow() const override { return nullptr; }
};

// Stands in for the Skewline integration: starts (so start-up goes on) but discovers
// nothing and never toggles.
class InertSkewlineSession : public SkewlineSession, public InertHud {
public:
    // A process id of 0 is refused and leaves running_ as it was, while any other id sets it.
    // Start(0) returns false, Start(1234) returns true, and a second Start while running also
    // returns true.
    bool Start(unsigned long photoshopProcessId) override {
        if (photoshopProcessId == 0) return false;
        running_ = true;
        return true;
    }
    // Mirrors running_: true after a successful Start, false before it and after Shutdown.
    bool RequestRefresh() override { return running_; }
    // A toggle is never accepted, and TakeState and TakeToggleResult report nothing, leaving their
    // out-pointers unwritten.
    bool RequestToggle() override { return false; }
    bool TakeState(SkewlineState*) override { return false; }
    bool TakeToggleResult(SkewlineResult*) override { return false; }
    // Clears running_ so RequestRefresh turns false; Start can set it again later.
    void Shutdown() override { running_ = false; }

protected:
    // Protected so a derived class can inspect or set the flag directly.
    bool running_ = false;
};

// Stands in for the workspace input channel: the publisher is never there, so no handoff ever begins.
class InertWorkspaceInputSession : public WorkspaceInputSession, public InertHud {
public:
    // Every Poll returns kWorkspacePollNoPublisher.
    int Poll() override { return kWorkspacePollNoPublisher; }
    // No handoff request is ever produced, so IsHandoffActive stays false and the acknowledge and
    // complete calls have nothing to act on.
    bool TakeHandoffRequest(WorkspaceInputHandoff*) override { return false; }
    bool IsHandoffActive() const override { return false; }
    void AcknowledgeHudRelease(const WorkspaceInputHandoff&) override {}
    void CompleteHandoff(const WorkspaceInputHandoff&, WorkspaceInputError) override {}
    // No failure is ever recorded, so the out-pointer is not written.
    bool TakeFailure(WorkspaceInputError*) override { return false; }
    // Retiring finishes at once with kWorkspaceRetireDone, since there is nothing to wind down.
    int Retire() override { return kWorkspaceRetireDone; }
};

}  // namespace brisel::seam
