#pragma once
// Tooltips shared by the HUD windows: a status label for the whole window and a delayed hover tip
// for the item under the pointer. UI thread only; no global state.

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace brisel {

// The status label's window: a never-activated tooltip owned by the owner window; null with the
// error in GetLastError on failure.
HWND BriselCreateStatusTooltipWindow(HWND owner);

class BriselTooltipLabel {
public:
    using WindowFactory = HWND (*)(HWND owner);

    BriselTooltipLabel() = default;
    ~BriselTooltipLabel();
    BriselTooltipLabel(const BriselTooltipLabel&) = delete;
    BriselTooltipLabel& operator=(const BriselTooltipLabel&) = delete;

    // Creates the owner's tooltip window with one tool covering the owner window; the maximum
    // width follows the owner's DPI. A window that cannot be created gives its Win32 error; with no
    // error code the owner goes on without a label (S_FALSE, TooltipWindow() null). A refused tool
    // gives E_FAIL.
    HRESULT Create(HWND owner);
    // False when the id and the text are the stored ones (nothing sent to the tooltip).
    bool SetText(std::uint8_t textId, std::string_view text);
    void Destroy();

    // Tests replace the tooltip window's creation.
    void SetWindowFactory(WindowFactory factory) { windowFactory_ = factory; }

    std::uint8_t TextId() const { return textId_; }
    const std::string& Text() const { return text_; }
    HWND TooltipWindow() const { return tooltip_; }

private:
    std::uint8_t textId_ = 0;
    std::string text_;
    std::wstring wideText_;
    HWND owner_ = nullptr;
    HWND tooltip_ = nullptr;
    WindowFactory windowFactory_ = &BriselCreateStatusTooltipWindow;
};

// The hover tip's window: a click-through, never-activated tracking tooltip owned by the owner
// window; null with the error in GetLastError on failure.
HWND BriselCreateHoverTooltipWindow(HWND owner);

class BriselHoverTooltip {
public:
    static constexpr UINT kHoverDelayMs = 1000;
    using WindowFactory = HWND (*)(HWND owner);

    BriselHoverTooltip() = default;
    ~BriselHoverTooltip();
    BriselHoverTooltip(const BriselHoverTooltip&) = delete;
    BriselHoverTooltip& operator=(const BriselHoverTooltip&) = delete;

    // Creates the tracking tooltip (tool id 1) of the owner; timerId is the owner's hover timer.
    // A window that cannot be created gives its Win32 error; with no error code the owner goes on
    // without a tip (S_FALSE, TooltipWindow() null). The subclass or the tool failing gives E_FAIL.
    HRESULT Create(HWND owner, UINT_PTR timerId);
    HRESULT SetHoverItemWide(std::int32_t item, std::wstring_view text, POINT anchor);
    HRESULT SetHoverItem(std::int32_t item, std::string_view text, POINT anchor);
    void Hide();
    void Destroy();
    // The owner's part on its timer message.
    void OnTimer();
    // Tests replace the tick count and the tooltip window's creation.
    void SetClock(std::uint64_t (*clock)()) { clock_ = clock; }
    void SetWindowFactory(WindowFactory factory) { windowFactory_ = factory; }

    std::int32_t HoveredItem() const { return hoveredItem_; }
    std::uint64_t HoverStart() const { return hoverStart_; }
    const std::wstring& Text() const { return text_; }
    HWND TooltipWindow() const { return tooltip_; }

private:
    HWND owner_ = nullptr;
    HWND tooltip_ = nullptr;
    UINT_PTR timerId_ = 0;
    std::int32_t hoveredItem_ = -1;
    std::uint64_t hoverStart_ = 0;
    POINT anchor_{};
    std::wstring text_;
    std::uint64_t (*clock_)() = &::GetTickCount64;
    WindowFactory windowFactory_ = &BriselCreateHoverTooltipWindow;
};

}  // namespace brisel
