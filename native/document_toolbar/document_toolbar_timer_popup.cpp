// The timer popup on the more surface: opened by the 450 ms hold on the timer control, its place
// beside the control, its picture, and what its mode, confirm and stop buttons send.

#include "native/app/popup_placement.h"
#include "native/document_toolbar/document_toolbar_window.h"

#include <cmath>

namespace brisel {
namespace {

constexpr const char* kTimerDoesNotFit = "Timer settings do not fit the Toolbar display.";

Gdiplus::Color OpaquePopupColor(int r, int g, int b) {
    return Gdiplus::Color(255, static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b));
}

void AddRounded(Gdiplus::GraphicsPath* path, Gdiplus::RectF rect, float radius) {
    const float d = 2 * radius;
    path->AddArc(rect.X, rect.Y, d, d, 180, 90);
    path->AddArc(rect.X + rect.Width - d, rect.Y, d, d, 270, 90);
    path->AddArc(rect.X + rect.Width - d, rect.Y + rect.Height - d, d, d, 0, 90);
    path->AddArc(rect.X, rect.Y + rect.Height - d, d, d, 90, 90);
    path->CloseFigure();
}

Gdiplus::RectF PopupRectF(const BriselMenuRect& r) {
    return Gdiplus::RectF(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.Width()),
                          static_cast<float>(r.Height()));
}

}  // namespace

void BriselDocumentToolbarWindow::OpenTimerPopup() {
    if (pointer_.pressedSpecialItem != kBriselToolbarTimerControl || !shown_ || !contextReady_) return;
    pointer_.timerHoldFired = true;
    if (!recording_.valid || !recordingActionHandler_) return;
    CloseMenus(false, "");
    surfaceKind_ = 2;
    // The press that opened it is still down; its release does nothing else.
    pointer_.surfaceOpenedByPress = true;
    pressedMenuRow_ = -1;
    timerPopup_.Reset(recording_.timerMode, recording_.durationSeconds);
    ShowTimerPopup();
}

bool BriselDocumentToolbarWindow::ShowTimerPopup() {
    menuItems_ = timerPopup_.BuildItems();
    menuLayout_ = timerPopup_.Layout(scale_);
    if (!menuLayout_.valid) {
        CloseMenus(false, "");
        if (operationErrorHandler_) operationErrorHandler_(kTimerDoesNotFit);
        return false;
    }
    const BriselPopupPlacement placed = BriselPlacePopupBesideAnchor(workArea_, placement_.timer, side_, menuLayout_.width,
                                                                     menuLayout_.height, scale_, false, true, 4);
    if (!placed.placed) {
        CloseMenus(false, "");
        if (operationErrorHandler_) operationErrorHandler_(kTimerDoesNotFit);
        return false;
    }
    surfaceRect_ = placed.popup;
    menuMarkerRect_ = placed.arrow;
    hoveredMenuRow_ = -1;
    return ShowExpandedMenu();
}

void BriselDocumentToolbarWindow::SelectTimerPopupRow(int row) {
    // The duration fields take their clicks and keys through the countdown entry's own session.
    if (timerPopup_.countdownOpen && row >= 3 && row <= 5) return;
    BriselTimerPopupAction action;
    if (timerPopup_.ActivateItem(row, &action)) {
        const bool stop = action.kind == 1;
        CloseMenus(false, stop ? "timer-stop" : "timer-commit");
        Render();
        if (recording_.valid && recordingActionHandler_) {
            recordingActionHandler_(stop ? "timer.stop" : "timer.select", action.mode,
                                    static_cast<double>(action.durationSeconds));
        }
        return;
    }
    // The countdown entry opened, or its confirm was refused: the popup shows it again.
    if (!timerPopup_.editing) EndCountdownInput(true);
    ShowTimerPopup();
}

HRESULT BriselDocumentToolbarWindow::DrawTimerPopup(Gdiplus::Bitmap& bitmap) {
    const BriselMenuLayout& layout = menuLayout_;
    if (!layout.valid || static_cast<int>(bitmap.GetWidth()) != layout.width ||
        static_cast<int>(bitmap.GetHeight()) != layout.height) {
        return E_FAIL;
    }
    const float s = static_cast<float>(layout.scale);
    Gdiplus::Graphics graphics(&bitmap);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
    const Gdiplus::RectF whole(0, 0, static_cast<float>(layout.width), static_cast<float>(layout.height));
    {
        Gdiplus::GraphicsPath path;
        AddRounded(&path, whole, 8 * s);
        Gdiplus::SolidBrush fill(OpaquePopupColor(0x42, 0x42, 0x42));
        graphics.FillPath(&fill, &path);
        Gdiplus::GraphicsPath outline;
        AddRounded(&outline, Gdiplus::RectF(s / 2, s / 2, whole.Width - s, whole.Height - s), 15 * s);
        Gdiplus::Pen pen(OpaquePopupColor(0x75, 0x75, 0x75), s);
        graphics.DrawPath(&pen, &outline);
    }
    Gdiplus::FontFamily family(L"Microsoft YaHei UI");
    Gdiplus::Font buttonFont(&family, 13 * s, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    Gdiplus::Font titleFont(&family, 12 * s, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    Gdiplus::Font noteFont(&family, 12 * s, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    Gdiplus::SolidBrush text(OpaquePopupColor(0xEB, 0xEB, 0xEB));
    Gdiplus::SolidBrush note(OpaquePopupColor(0xBF, 0xBF, 0xBF));
    Gdiplus::StringFormat left;
    left.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::StringFormat centred;
    centred.SetAlignment(Gdiplus::StringAlignmentCenter);
    centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    const Gdiplus::RectF title(16 * s, 10 * s, 278 * s, 26 * s);
    graphics.DrawString(L"计时器", -1, &titleFont, title, &left, &text);
    for (const BriselMenuCell& cell : layout.cells) {
        if (cell.itemIndex < 0 || static_cast<std::size_t>(cell.itemIndex) >= menuItems_.size()) continue;
        const BriselFunctionMenuItem& row = menuItems_[static_cast<std::size_t>(cell.itemIndex)];
        const Gdiplus::RectF rect = PopupRectF(cell.rect);
        if (row.rowKind == kBriselMenuRowHeader) {
            graphics.DrawString(row.label.c_str(), -1, &noteFont, rect, &left, &note);
            continue;
        }
        Gdiplus::GraphicsPath path;
        AddRounded(&path, rect, 8 * s);
        const bool field = row.rowKind == kBriselMenuRowField;
        if (field || cell.itemIndex == hoveredMenuRow_) {
            Gdiplus::SolidBrush fill(field ? OpaquePopupColor(0x30, 0x30, 0x30) : OpaquePopupColor(0x50, 0x50, 0x50));
            graphics.FillPath(&fill, &path);
        }
        const bool stop = row.slot.action == "stop";
        if (!stop) {
            const bool focused = field && row.selected;
            Gdiplus::Pen pen(focused ? OpaquePopupColor(0xFF, 0xB5, 0x4D) : OpaquePopupColor(0x75, 0x75, 0x75), s);
            graphics.DrawPath(&pen, &path);
            graphics.DrawString(row.label.c_str(), -1, &buttonFont, rect, &centred, &text);
        } else {
            const float inset = std::round(30 * s);
            const Gdiplus::RectF label(rect.X + inset, rect.Y, rect.Width - std::round(36 * s), rect.Height);
            // The stop mark: a rounded square where the icon goes.
            const float mark = std::round(12 * s);
            Gdiplus::GraphicsPath square;
            AddRounded(&square, Gdiplus::RectF(rect.X + std::round(10 * s), rect.Y + (rect.Height - mark) / 2, mark, mark),
                       2 * s);
            Gdiplus::SolidBrush red(OpaquePopupColor(0xFF, 0x4D, 0x4D));
            graphics.FillPath(&red, &square);
            graphics.DrawString(row.label.c_str(), -1, &buttonFont, label, &left, &text);
        }
    }
    return graphics.GetLastStatus() == Gdiplus::Ok ? S_OK : E_FAIL;
}

}  // namespace brisel
