// The per-tick update of the toolbar: when it shows and hides (foreground, document, visibility mode,
// settings window), the context refresh that resolves the viewport and places the strip, and the
// intake of Photoshop's brush, colour, tool and recording state.

#include "native/document_toolbar/document_toolbar_window.h"

#include "native/app/tool_catalog_request.h"
#include "native/app/text_conversion.h"
#include "native/document_toolbar/toolbar_presentation.h"
#include "native/palettes/command_catalog.h"

#include <commctrl.h>

namespace brisel {
namespace {

bool OwnedByChain(HWND window, HWND owner) {
    for (HWND w = window; w != nullptr; w = ::GetWindow(w, GW_OWNER)) {
        if (w == owner) return true;
    }
    return false;
}

bool MouseButtonDown() {
    return (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0 || (::GetAsyncKeyState(VK_RBUTTON) & 0x8000) != 0 ||
           (::GetAsyncKeyState(VK_MBUTTON) & 0x8000) != 0;
}

}  // namespace

bool BriselDocumentToolbarWindow::SettingsWindowOverPhotoshop() const {
    return settingsWindow_ != nullptr && ::IsWindowVisible(settingsWindow_) && photoshopRootWindow_ != nullptr &&
           ::GetWindow(settingsWindow_, GW_OWNER) == photoshopRootWindow_;
}

bool BriselDocumentToolbarWindow::RefreshContextNow(unsigned long processId, bool active) noexcept {
    lastViewportQueryTick_ = 0;
    return RefreshContext(processId, active);
}

bool BriselDocumentToolbarWindow::RefreshContext(unsigned long processId, bool active) noexcept {
    contextReady_ = active;
    if (settingsWindow_ != nullptr && !::IsWindowVisible(settingsWindow_)) {
        settingsWindow_ = nullptr;
        UpdateBrushContextVisibility();
        RefreshRecordingStatus();
    }
    HWND foreground = ::GetForegroundWindow();
    if (settingsWindow_ != nullptr && foreground != nullptr && OwnedByChain(foreground, settingsWindow_) &&
        window_ != nullptr && SUCCEEDED(firstFailure_) && shown_ && contextReady_ && placement_.valid &&
        SettingsWindowOverPhotoshop() && ::IsWindowVisible(photoshopRootWindow_) &&
        ::IsWindowEnabled(photoshopRootWindow_)) {
        return true;
    }
    if (countdownPhase_ == 1 && foreground != nullptr && foreground != moreWindow_.Get() &&
        ::GetAncestor(foreground, GA_ROOT) != photoshopRootWindow_) {
        // The user went to another application while typing: the entry closes and leaves it there.
        BeginCountdownEnding("foreground-left-countdown-session");
    }
    if (countdownPhase_ == 2) CloseMenus(false, countdownEndReason_);
    if (countdownPhase_ == 1 && contextReady_ && ::IsWindow(photoshopRootWindow_) &&
        ::IsWindowEnabled(photoshopRootWindow_) && ::IsWindowVisible(photoshopRootWindow_)) {
        if (presentationDirty_ && !RevalidatePresentationAfterDisplayChange()) return false;
        return placement_.valid;
    }
    if (window_ == nullptr || FAILED(firstFailure_) || !contextReady_) {
        lastViewportQueryTick_ = 0;
        ResetPlacement();
        Hide("context-ineligible-or-graphics-unavailable");
        return false;
    }
    DWORD foregroundPid = 0;
    if (foreground != nullptr) ::GetWindowThreadProcessId(foreground, &foregroundPid);
    const bool qualifies = foreground != nullptr &&
                           ((processId == 0 && hostCheck_.IsHost(foreground, foregroundPid)) ||
                            (processId != 0 && foregroundPid == processId));
    if (!qualifies) {
        lastViewportQueryTick_ = 0;
        ResetPlacement();
        Hide("foreground-is-not-photoshop");
        return false;
    }
    HWND root = ::GetAncestor(foreground, GA_ROOT);
    GUITHREADINFO thread{sizeof(thread)};
    HWND focus = ::GetGUIThreadInfo(::GetWindowThreadProcessId(foreground, nullptr), &thread) ? thread.hwndFocus : nullptr;
    if (root != photoshopRootWindow_) {
        Hide("photoshop-root-changed");
        lastViewportQueryTick_ = 0;
        ResetPlacement();
    } else if (focus != focusWindow_ || (viewport_.canvasWindow != nullptr && !::IsWindowVisible(viewport_.canvasWindow))) {
        lastViewportQueryTick_ = 0;
        ResetPlacement();
    }
    photoshopRootWindow_ = root;
    focusWindow_ = focus;

    const std::uint64_t now = ::GetTickCount64();
    if (lastViewportQueryTick_ == 0 || now - lastViewportQueryTick_ >= 100) {
        lastViewportQueryTick_ = now;
        const BriselDocumentViewport before = viewport_;
        if (!viewport_.Resolve(foregroundPid, root, focus)) {
            viewportRect_ = RECT{};
            ResetPlacement();
        } else {
            if (!viewport_.SameWindows(before)) Hide("document-viewport-changed");
            viewportRect_ = viewport_.rect;
            if (FAILED(RefreshPresentationState(viewportRect_))) {
                ResetPlacement();
                Hide("display-dpi-unavailable");
                if (operationErrorHandler_) {
                    operationErrorHandler_("Cannot determine the document Toolbar display DPI and work area.");
                }
                // The next tick probes again instead of waiting for a display change.
                presentationDirty_ = true;
                return false;
            }
            placement_ = ResolvePlacement();
        }
        if (placement_.valid) {
            const bool unchanged = ::EqualRect(&placement_.body, &appliedBodyRect_) &&
                                   ::EqualRect(&placement_.window, &appliedWindowRect_) && side_ == appliedSide_ &&
                                   static_cast<std::uint32_t>(placement_.brushControlCount) == indicatorControlCount_;
            if (!unchanged) {
                Hide("toolbar-placement-changed");
                // The stored placement is already the new one, so Position must not take it as applied.
                placementApplied_ = false;
            }
            const BriselDocumentToolbarPlacement next = placement_;
            Position(next);
        }
    }
    if (FAILED(firstFailure_)) return false;
    if (placement_.valid) return true;
    Hide("document-viewport-unavailable");
    return false;
}

void BriselDocumentToolbarWindow::Update(unsigned long processId, bool active, bool hudDragActive) noexcept {
    if (!RefreshContext(processId, active)) return;
    HWND foreground = ::GetForegroundWindow();
    if ((settingsWindow_ != nullptr && foreground != nullptr && OwnedByChain(foreground, settingsWindow_)) ||
        countdownPhase_ == 1) {
        return;
    }
    if (proximityMode_ && !hudDragActive && !IsAnyMenuOpen()) {
        POINT cursor{};
        if (MouseButtonDown()) {
            if (settingsWindow_ != nullptr && ::IsWindowVisible(settingsWindow_)) {
                ::PostMessageW(settingsWindow_, WM_CLOSE, 0, 0);
            }
            Hide("proximity-pointer-owned");
            return;
        }
        if (!::GetCursorPos(&cursor)) {
            Hide("proximity-pointer-unavailable");
            return;
        }
        RECT nearby = appliedWindowRect_;
        const int reach = BriselRoundPixels(dpi_ / 96.0 * 72.0);
        ::InflateRect(&nearby, reach, reach);
        if (!::PtInRect(&viewportRect_, cursor) || !::PtInRect(&nearby, cursor)) {
            Hide("proximity-pointer-outside");
            return;
        }
    }
    if (!shown_) {
        if (skewlineRefreshHandler_) {
            skewlineRefreshHandler_();
            if (!RefreshContext(processId, active)) return;
        }
        ::ShowWindow(window_, SW_SHOWNOACTIVATE);
        if (!::SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE)) {
            const DWORD error = ::GetLastError();
            ReportFailure(error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL, "show document toolbar window");
            return;
        }
        shown_ = true;
        RequestToolNames();
        UpdateBrushContextVisibility();
        RefreshRecordingStatus();
        ::InvalidateRect(window_, nullptr, FALSE);
        Render();
    }
    POINT cursor{};
    if (::GetCursorPos(&cursor)) {
        if (!hudDragActive && !MouseButtonDown()) {
            UpdateItemTooltip(cursor);
            // The pointer may rest or leave without a move reaching the toolbar: the flyout's
            // grace period runs out on the tick too.
            UpdateGroupHover(cursor, ::GetTickCount64());
        }
    } else {
        itemTooltip_.Hide();
    }
    const std::uint64_t now = ::GetTickCount64();
    if (shown_ && !::IsRectEmpty(&placement_.timer) && pointer_.StripItemDragged(kBriselToolbarDragTimer) < 0 && recording_.valid &&
        recording_.timerActive && now - timerRepaintTick_ >= 100) {
        timerRepaintTick_ = now;
        // A face that reads the same (a whole second not yet gone, no arc to grow) is not drawn again.
        if (BriselMakeTimerFace(recording_, recordingReceivedTick_, now) != timerFace_) Render();
    }
}

void BriselDocumentToolbarWindow::UpdateBrushContextVisibility() {
    if (!indicatorWindow_) return;
    const int dials = BrushControlCount();
    const bool visible = shown_ && contextReady_ && !(IsAnyMenuOpen() && !IsOnlyFlyoutOpen()) &&
                         !SettingsWindowOverPhotoshop() && dials > 0 && dials == placement_.brushControlCount &&
                         static_cast<std::uint32_t>(dials) == indicatorControlCount_ && !indicatorsCollapsed_;
    ::ShowWindow(indicatorWindow_.Get(), visible ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void BriselDocumentToolbarWindow::ApplyBrushStateSnapshot(const BriselBrushStateSnapshot& snapshot) noexcept {
    if (!snapshot.documentAvailable) {
        brush_.sizeAvailable = brush_.opacityAvailable = brush_.flowAvailable = brush_.hardnessAvailable =
            brush_.angleAvailable = false;
        CancelInteraction("");
        lastViewportQueryTick_ = 0;
        if (indicatorWindow_) ::ShowWindow(indicatorWindow_.Get(), SW_HIDE);
        if (window_ != nullptr) ::InvalidateRect(window_, nullptr, FALSE);
        return;
    }
    if (!toolModel_.IsCurrentToolBrush() || snapshot.toolRef != toolModel_.CurrentToolId()) return;
    const BriselBrushAvailability availability{snapshot.sizeAvailable, snapshot.opacityAvailable, snapshot.flowAvailable,
                                               snapshot.hardnessAvailable, snapshot.angleAvailable};
    if (pointer_.activeBrushParameter != 0) {
        const bool flagsChanged = brush_.sizeAvailable != availability.size ||
                                  brush_.opacityAvailable != availability.opacity ||
                                  brush_.flowAvailable != availability.flow ||
                                  brush_.hardnessAvailable != availability.hardness ||
                                  brush_.angleAvailable != availability.angle;
        brush_.sizeAvailable = availability.size;
        brush_.opacityAvailable = availability.opacity;
        brush_.flowAvailable = availability.flow;
        brush_.hardnessAvailable = availability.hardness;
        brush_.angleAvailable = availability.angle;
        if (!brush_.IsAvailable(pointer_.activeBrushParameter)) {
            CancelInteraction("brush-parameter-unavailable");
        } else if (pointer_.brushDragging != 0) {
            if (flagsChanged) {
                const HRESULT result = RenderBrushControls();
                if (FAILED(result)) ReportFailure(result, "render toolbar brush controls");
            }
            return;
        }
    }
    const int dialsBefore = placement_.brushControlCount;
    const bool changed = brush_.Assign(snapshot.sizePx, snapshot.opacity, snapshot.flow, snapshot.hardness,
                                       snapshot.angle, snapshot.zoom, availability);
    if (!changed || !indicatorWindow_) return;
    const int dials = BrushControlCount();
    if (dials != dialsBefore || static_cast<std::uint32_t>(dials) != indicatorControlCount_) {
        lastViewportQueryTick_ = 0;
        ::ShowWindow(indicatorWindow_.Get(), SW_HIDE);
    } else if (dials == 0) {
        ::ShowWindow(indicatorWindow_.Get(), SW_HIDE);
    } else {
        const HRESULT result = RenderBrushControls();
        if (FAILED(result)) ReportFailure(result, "render toolbar brush controls");
        UpdateBrushContextVisibility();
    }
}

void BriselDocumentToolbarWindow::ApplyColorState(const std::array<int, 3>& foreground,
                                                  const std::array<int, 3>& background, bool known) {
    if (known == colorKnown_ && (!known || (foreground == foreground_ && background == background_))) return;
    colorKnown_ = known;
    if (known) {
        foreground_ = foreground;
        background_ = background;
    }
    if (shown_) Render();
}

void BriselDocumentToolbarWindow::ApplyPhotoshopState(const BriselPhotoshopToolSnapshot& snapshot) {
    const int dialsBefore = BrushControlCount();
    const bool sameDocument = snapshot.documentId == toolModel_.DocumentId();
    const bool sameTool = snapshot.toolRef == toolModel_.CurrentToolId();
    // Photoshop repeats its state: a snapshot that changes nothing draws nothing.
    if (!toolModel_.ApplyToolSnapshot(snapshot)) return;
    if (!(sameDocument && sameTool)) {
        brush_.sizeAvailable = brush_.opacityAvailable = brush_.flowAvailable = brush_.hardnessAvailable =
            brush_.angleAvailable = false;
        pointer_.activeBrushParameter = 0;
        pointer_.brushDragging = 0;
        firstBrushRequest_ = lastBrushRequest_ = 0;
        brushRequestKind_ = 0;
        if (indicatorWindow_) ::ShowWindow(indicatorWindow_.Get(), SW_HIDE);
    }
    if (!sameDocument) CloseMenus(false, "photoshop-document-changed");
    if (BrushControlCount() != dialsBefore) lastViewportQueryTick_ = 0;
    if (!(sameDocument && sameTool) && BrushControlCount() > 0) {
        const HRESULT result = RenderBrushControls();
        if (FAILED(result)) ReportFailure(result, "render toolbar brush controls");
    } else {
        UpdateBrushContextVisibility();
    }
    // Any change of the snapshot (a quick mask change included) draws the strip again, and an open
    // menu marks the new current tool.
    if (shown_) Render();
    if (surfaceOpen_ && surfaceKind_ != 2) {
        const HRESULT result = RenderMoreSurface();
        if (FAILED(result)) ReportFailure(result, "render actual Photoshop menu state");
    }
}

void BriselDocumentToolbarWindow::ApplyRecordingSnapshot(const BriselRecordingSnapshot& snapshot) {
    if (snapshot.valid && recording_.valid && snapshot.connectionId == recording_.connectionId &&
        recording_.revision >= snapshot.revision) {
        return;
    }
    if (snapshot.active != recording_.active || snapshot.paused != recording_.paused) recordingStatusHidden_ = false;
    const bool receivedChanged = snapshot.valid != recording_.valid;
    recording_ = snapshot;
    recordingReceivedTick_ = ::GetTickCount64();
    if (receivedChanged) {
        Hide("");
        lastViewportQueryTick_ = 0;
        placementApplied_ = false;
    } else if (shown_) {
        Render();
    }
    RefreshRecordingStatus();
}

void BriselDocumentToolbarWindow::HandleBrushParameterResult(const BriselOperationResult& result) noexcept {
    if (pointer_.activeBrushParameter == 0 || firstBrushRequest_ == 0) return;
    if (result.seq >= firstBrushRequest_ && result.seq <= lastBrushRequest_ && result.kind == brushRequestKind_ &&
        result.status != kBriselOperationSucceeded) {
        CancelInteraction("brush-parameter-write-failed");
    }
}

void BriselDocumentToolbarWindow::SetBrushSynchronizationStatus(bool pending, std::string_view text) {
    if (!brushStatusLabel_.SetText(pending ? 1 : 0, text)) return;
    if (pending || !text.empty()) {
        if (pointer_.activeBrushParameter != 0 && pointer_.brushDragging != 0) {
            brush_.SetNormalizedValue(pointer_.activeBrushParameter, pointer_.brushDragStartValue);
        }
        pointer_.activeBrushParameter = 0;
        pointer_.brushDragging = 0;
        firstBrushRequest_ = lastBrushRequest_ = 0;
        brushRequestKind_ = 0;
    }
    if (indicatorWindow_ && BrushControlCount() > 0) {
        const HRESULT result = RenderBrushControls();
        if (FAILED(result)) ReportFailure(result, "render toolbar synchronization status");
    }
}

void BriselDocumentToolbarWindow::SetColorSynchronizationStatus(bool pending, std::string_view text) {
    if (!colorStatusLabel_.SetText(pending ? 1 : 0, text)) return;
    if (pending || !text.empty()) {
        pointer_.swatchAction = 0;
        pointer_.swatchClickPending = false;
    }
    Render();
}

void BriselDocumentToolbarWindow::RelayStatusTooltips(UINT message, POINT point) {
    for (BriselTooltipLabel* label : {&brushStatusLabel_, &colorStatusLabel_}) {
        HWND tip = label->TooltipWindow();
        if (tip == nullptr) continue;
        HWND owner = label == &brushStatusLabel_ ? indicatorWindow_.Get() : window_;
        if (!label->Text().empty() && owner != nullptr && ::GetAncestor(::WindowFromPoint(point), GA_ROOT) == owner) {
            ::SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, ::MulDiv(520, static_cast<int>(dpi_), 96));
            POINT client = point;
            ::ScreenToClient(owner, &client);
            MSG relayed{owner, message, 0, MAKELPARAM(client.x, client.y), static_cast<DWORD>(::GetTickCount()), point};
            ::SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
        } else {
            ::SendMessageW(tip, TTM_POP, 0, 0);
        }
    }
}

void BriselDocumentToolbarWindow::SetColorPickerActive(bool active) {
    if (active == colorPickerActive_) return;
    colorPickerActive_ = active;
    if (shown_) Render();
}

void BriselDocumentToolbarWindow::SetSkewlineState(bool installed, bool available) {
    if (skewlineStateKnown_ && installed == skewlineInstalled_ && available == skewlineAvailable_) return;
    skewlineInstalled_ = installed;
    skewlineAvailable_ = available;
    skewlineStateKnown_ = true;
    if (!pointer_.awaitingToolbarTools) Hide("");
    lastViewportQueryTick_ = 0;
    placementApplied_ = false;
}

void BriselDocumentToolbarWindow::SetSettingsWindow(HWND window) noexcept {
    if (window == settingsWindow_) return;
    settingsWindow_ = window;
    if (SettingsWindowOverPhotoshop()) CloseMenus(false, "");
    UpdateBrushContextVisibility();
    RefreshRecordingStatus();
}

void BriselDocumentToolbarWindow::SetToolNamesConnection(std::uint64_t connection) noexcept {
    if (connection == toolNames_.connectionId) return;
    toolNames_.Cancel();
    toolNames_.connectionId = connection;
    itemTooltip_.Hide();
    if (shown_) RequestToolNames();
}

void BriselDocumentToolbarWindow::SetToolbarToolsConnection(std::uint64_t connection) noexcept {
    if (connection == toolbarToolsConnection_) return;
    toolbarToolsConnection_ = connection;
    CloseMenus(false, "toolbar-connection-changed");
}

void BriselDocumentToolbarWindow::SetUpdateAction(std::function<void()> action) {
    const bool had = static_cast<bool>(updateAction_);
    updateAction_ = std::move(action);
    pointer_.updateButtonPressed = false;
    if (had != static_cast<bool>(updateAction_)) {
        placementApplied_ = false;
        lastViewportQueryTick_ = 0;
    }
}

bool BriselDocumentToolbarWindow::CanApplySkewlineState() const {
    if (IsAnyMenuOpen()) return false;
    return settingsWindow_ == nullptr || !::IsWindowVisible(settingsWindow_);
}

bool BriselDocumentToolbarWindow::WantsBrushState() const { return shown_ && BrushControlCount() > 0; }

void BriselDocumentToolbarWindow::UpdateItemTooltip(POINT point) {
    const bool allowed = shown_ && contextReady_ && !(surfaceOpen_ && surfaceKind_ != 3) && pointer_.dragPhase == 0 &&
                         pointer_.activeBrushParameter == 0 && !MouseButtonDown();
    if (!allowed) {
        itemTooltip_.Hide();
        return;
    }
    HWND at = ::GetAncestor(::WindowFromPoint(point), GA_ROOT);
    const bool overIndicator = at == indicatorWindow_.Get();
    const bool overToolbar = at == window_ || (at != nullptr && at == itemTooltip_.TooltipWindow());
    std::int32_t id = -1;
    std::string text;
    // A slot's or a flyout row's name: the tool's display name or the command's catalogue name.
    const auto nameItem = [&](std::int32_t item, const BriselDocumentToolbarSlotProductSettings& record) {
        if (record.kind == "tool") {
            id = item;
            text = std::string(toolNames_.DisplayName(record.action));
        } else if (const BriselCommandCatalogEntry* command = BriselFindCommand(record.action)) {
            id = item;
            text = BriselWideToUtf8Replacing(std::wstring(command->name));
        }
    };
    if (overIndicator) {
        const int dial = BriselHitTestToolbarDial(point, placement_);
        const int kind = BriselVisibleBrushDialKind(DialFlags(), dial);
        if (kind == kBriselBrushOpacity) {
            id = 10011;
            text = "不透明度（单击设为 100%，拖动调整）";
        } else if (kind == kBriselBrushFlow) {
            id = 10012;
            text = "流量（单击设为 100%，拖动调整）";
        }
    } else if (at != nullptr && at == moreWindow_.Get() && IsOnlyFlyoutOpen()) {
        const int row = MenuRowAt(point);
        if (row >= 0 && static_cast<std::size_t>(row) < menuItems_.size()) {
            nameItem(20000 + row, menuItems_[static_cast<std::size_t>(row)].slot);
        }
    } else if (overToolbar) {
        static const char* const kSpecialTexts[6] = {"录制", "保存步骤图", "设置", "计时", "Skewline", "QV-ColorPicker"};
        const auto inside = [&](const RECT& r) { return ::PtInRect(&r, point) != FALSE; };
        if (inside(placement_.timer)) {
            text = BriselWideToUtf8Replacing(TimerTooltipText(recording_));
            if (!text.empty()) id = 10003;
        }
        for (int i = 0; id < 0 && i < placement_.specialItemCount && i < static_cast<int>(visibleSpecialItems_.size());
             ++i) {
            if (inside(placement_.specialItems[static_cast<std::size_t>(i)])) {
                const int index = visibleSpecialItems_[static_cast<std::size_t>(i)];
                id = 10000 + index;
                text = kSpecialTexts[index];
            }
        }
        if (id < 0 && BriselPointInCircle(placement_.circles[4], point)) {
            id = 10006;
            text = std::string(toolNames_.DisplayName(toolModel_.LastBrushToolId()));
        } else if (id < 0 && BriselPointInCircle(placement_.circles[5], point)) {
            id = 10007;
            text = "前景色（双击打开拾色器；Alt+左键重置，Shift+左键调换）";
        } else if (id < 0 && BriselPointInCircle(placement_.circles[6], point)) {
            id = 10008;
            text = "背景色（Alt+左键重置，Shift+左键调换）";
        } else if (id < 0 && inside(placement_.moreButton)) {
            id = 10009;
            text = "收纳菜单";
        } else if (id < 0 && updateAction_ && inside(placement_.updateButton)) {
            id = 10010;
            text = "更新版本";
        } else if (id < 0) {
            const int slot = BriselHitTestToolbarSlot(point, placement_);
            if (slot >= 0 && slot < static_cast<int>(settings_.slots.size())) {
                nameItem(slot, settings_.slots[static_cast<std::size_t>(slot)]);
            }
        }
    }
    // Without a tooltip window (its creation failed without an error code) there is nothing to show.
    if (id < 0 || itemTooltip_.TooltipWindow() == nullptr) {
        itemTooltip_.Hide();
        return;
    }
    if (FAILED(itemTooltip_.SetHoverItem(id, text, point)) && operationErrorHandler_) {
        operationErrorHandler_(overIndicator ? "Could not show the Toolbar brush parameter hint."
                                             : "Could not show the Toolbar icon name.");
    }
}

}  // namespace brisel
