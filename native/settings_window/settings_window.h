/*
 * Declares the settings window class, together with the per-row and per-page records it keeps and
 * the callbacks through which it reaches its host. Data comes in through the Apply and Set methods
 * as JSON snapshots, product settings and toolbar snapshots. Each page's rows are kept in its own
 * BriselSettingsPage, and changes go out through BriselSettingsHostCallbacks. Private methods are
 * grouped by the source file that defines them. Tool catalogue traffic runs through a nested port
 * that a BriselToolCatalogExchange member calls into. Besides the WM_APP message numbers,
 * postTarget and closing are the only members declared atomic.
 */
#pragma once
// The companion's native settings window: seven pages of control rows, created on first opening,
// hidden and shown again for the whole run. Every change leaves through the host callbacks and
// comes back as a new snapshot. UI thread only, except RequestClose and NotifyPluginReplies.

#include "native/app/tool_catalog_request.h"
#include "native/bridge/plugin_request.h"
#include "native/bridge/snapshot_records.h"
#include "native/photoshop_icons/icon_bitmap.h"
#include "native/settings/product_settings.h"
#include "native/settings_window/settings_layout.h"
#include "native/settings_window/settings_rows.h"
#include "native/settings_window/settings_tool_catalog_exchange.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Forward declaration of the COM file-open dialog interface, so this header needs no shell
// include; it is used only through a raw pointer member.
struct IFileOpenDialog;

namespace brisel::photoshop_icons {
// Only forward-declared because the window holds it through a const pointer and never needs its
// layout here.
class HudIcons;
}

namespace brisel {

// The window's only outlets to the host. Each is a std::function, so calling one that was never
// set throws std::bad_function_call.
struct BriselSettingsHostCallbacks {
    // Receives a JSON patch of settings. The bool result and the error out-parameter carry whether
    // the host accepted it.
    std::function<bool(const nlohmann::json& patch, std::string* error)> commitSettingsPatch;
    // The returned number has the same type as the request ids that HandleRequestFailure later
    // receives.
    std::function<std::uint64_t(std::string action, nlohmann::json payload)> requestPlugin;
    std::function<void(std::wstring path)> openFolder;
    std::function<void(std::string palette, std::string action, int group)> paletteIconAction;
    std::function<void(std::string action, std::string version)> updateAction;
    // Same success-plus-error shape as commitSettingsPatch, but it carries no patch.
    std::function<bool(std::string* error)> restoreDefaults;
};

// One row: a label, a main control and the place in the data it shows.
struct BriselSettingsControl {
    HWND label = nullptr;
    HWND control = nullptr;
    std::string section;
    std::string key;
    std::string ownerKey;
    std::int32_t iconIndex = -1;
    BriselSettingsRowKind kind = BriselSettingsRowKind::Text;
    std::vector<BriselSettingsOption> options;
    nlohmann::json value;  // the shown value; null: the next sync rewrites the control
    std::vector<HWND> extraWindows;
    RECT frameRect{};
    RECT swatchRect{};
    RECT previewRect{};
    std::int32_t baseY = 0;
    std::int32_t nominalHeight = 0;
    std::int32_t group = -1;
    bool commitSuppressed = false;
    bool composing = false;
    bool visible = true;
};

// The size, footer and scale a page was laid out for. valid stays false in a default key, which
// sets it apart from a real layout whose numbers happen to be zero.
struct BriselSettingsLayoutKey {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t footer = 0;
    double scale = 0.0;
    bool valid = false;
};

// One child window's position, size and visibility. A page keeps a list of these beside its
// controls.
struct BriselSettingsPlacementRecord {
    HWND window = nullptr;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool visible = false;
};

// A width, a height and a raw byte buffer of pixels for a page's group icon.
struct BriselSettingsGroupIcon {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// All state of one page: its container window, its rows and panels, its layout key and placements,
// and its scroll offset and range. needsRebuild and needsSync are per page, so pages other than
// the current one can be marked without touching their windows.
struct BriselSettingsPage {
    HWND container = nullptr;
    HWND statusPanel = nullptr;
    std::vector<HWND> groupTitles;
    std::vector<HWND> panels;
    std::vector<BriselSettingsControl> controls;
    BriselSettingsLayoutKey layoutKey;
    std::vector<BriselSettingsPlacementRecord> placements;
    std::vector<RECT> groupFrames;
    RECT scrollThumb{};
    RECT tabStrip{};
    std::int32_t scrollOffset = 0;
    std::int32_t scrollRange = 0;
    BriselSettingsGroupIcon groupIcon;
    std::string groupIconKey;
    bool groupIconWhite = false;
    bool needsRebuild = false;
    bool needsSync = false;
};

// Private messages in the WM_APP range, which Windows leaves to applications, so they cannot
// collide with system or common-control messages.
inline constexpr UINT kBriselSettingsRebuildMessage = WM_APP + 1;
inline constexpr UINT kBriselSettingsCloseMessage = WM_APP + 2;
inline constexpr UINT kBriselSettingsLayoutMessage = WM_APP + 4;
inline constexpr UINT kBriselSettingsRepliesMessage = WM_APP + 5;

class BriselSettingsWindow {
public:
    // The callbacks are taken by rvalue and stored in the callbacks member. icons is kept only as
    // a const pointer.
    BriselSettingsWindow(BriselSettingsHostCallbacks&& callbacks, const photoshop_icons::HudIcons* icons);
    ~BriselSettingsWindow();
    // Copying is deleted. The object holds raw window, font and brush handles and a GDI+ token.
    // Its nested port also holds a reference to *this, so a copy would share handles, and its port
    // would point back at the source.
    BriselSettingsWindow(const BriselSettingsWindow&) = delete;
    BriselSettingsWindow& operator=(const BriselSettingsWindow&) = delete;

    // anchor is a pointer, so a caller may pass none. side and scale come in alongside it.
    bool Open(DWORD photoshopProcessId, const char* page, const RECT* anchor, std::string_view side, double scale);
    void SetPhotoshopProcess(HANDLE process);
    void ApplyProductSettings(const BriselProductSettings& settings);
    void ApplySettingsSnapshot(nlohmann::json snapshot);
    void ApplyUpdateState(nlohmann::json state);
    void SetToolRequestSink(BriselCommandSink* sink, std::function<bool(std::uint64_t)> cancel);
    void SetConnection(std::uint64_t connectionId);
    void ApplyToolbarToolsSnapshot(const BriselToolbarToolsSnapshot& snapshot);
    bool HandleToolbarToolsResult(const BriselOperationResult& result);
    void SetReplyPump(std::function<void()> pump);
    void HandleRecordingMessage(nlohmann::json message);
    bool HandleRequestFailure(std::uint64_t requestId, std::string_view message);
    void ShowStatusMessage(std::string_view text);
    bool PreTranslateMessage(MSG* message);
    bool IsForeground();
    HWND GetVisibleWindow();
    // Any thread.
    void RequestClose();
    void NotifyPluginReplies();

    // For tests and the host: the window, the page shown, a row's control by (section, key).
    HWND Window() const noexcept { return window; }
    int CurrentPage() const noexcept { return currentPage; }
    HWND FindRowControl(std::string_view section, std::string_view key) const;
    // Returns a copy of statusText, not a view into it.
    std::string StatusText() const { return statusText; }

private:
    // Win32 and thread-pool callbacks are free functions with fixed signatures, so they are made
    // friends to reach the private members. Those with UINT_PTR and DWORD_PTR parameters have the
    // comctl32 subclass-procedure shape.
    friend LRESULT CALLBACK BriselSettingsWindowProc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT CALLBACK BriselSettingsEditProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    friend LRESULT CALLBACK BriselHoverSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    friend LRESULT CALLBACK BriselCheckChoicePaintProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    friend LRESULT CALLBACK BriselPathEditProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    // This has the thread-pool wait callback signature, so it runs on a pool thread rather than
    // the UI thread.
    friend VOID CALLBACK BriselOnPhotoshopExited(PTP_CALLBACK_INSTANCE, PVOID, PTP_WAIT, TP_WAIT_RESULT);
    // This has the EnumWindows-style callback signature: it is called once per window and returns
    // TRUE to continue.
    friend BOOL CALLBACK BriselCloseOwnedDialogs(HWND, LPARAM);

    // Lifecycle (settings_window.cpp).
    void Hide();
    void Dismiss();
    void DestroyWindows();
    void SwitchPage(int page);
    void InvalidatePage(int page);
    void RequestLayout();
    bool PrepareIcons(std::string* error);
    void RegisterWindowClass();

    // Window procedure, painting, scrolling, status line (settings_window_proc.cpp).
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void PaintWindow(HDC dc, const RECT& paint);
    void PaintContainer(HDC dc, const RECT& paint);
    void Paint(HWND hwnd, HDC target, const RECT* whole);
    LRESULT DrawItem(const DRAWITEMSTRUCT& item);
    void DrawNavigationItem(const DRAWITEMSTRUCT& item);
    void DrawButtonItem(const DRAWITEMSTRUCT& item);
    void DrawListItem(const DRAWITEMSTRUCT& item);
    LRESULT ControlColor(HDC dc, HWND control, UINT message);
    void HandleCommandMessage(WPARAM wparam, LPARAM lparam);
    void HandleDpiChanged(WPARAM wparam, LPARAM lparam);
    void HandleContainerClick(HWND container, POINT point, WPARAM wparam, LPARAM lparam);
    void RefreshStatusLine(bool relayout);
    // What ComputeStatusLayout returns for a given client size: the text rectangle and a band
    // value.
    struct StatusLayout {
        RECT text{};
        std::int32_t band = 0;
    };
    // Works from the width and height passed in, not from the window's current rectangle.
    StatusLayout ComputeStatusLayout(std::int32_t width, std::int32_t height);
    void PlaceStatusLabel(const RECT& rect);
    void RebuildFonts();
    bool ApplyScroll(bool placeAll);
    void SetScrollPosition(int offset);
    void ScrollControlIntoView(HWND control);
    void OnTimer(UINT_PTR id);

    // Pages and layout (settings_window_pages.cpp).
    bool BuildCurrentPage(bool keepRecordingEdit);
    void AddGroup(const std::wstring& title);
    void AddPanel(const std::wstring& text);
    void AddControlRow(const std::wstring& label, std::string section, std::string key, BriselSettingsRowKind kind,
                       std::vector<BriselSettingsOption> options);
    void AddReadonlyRow(const std::wstring& label, const std::wstring& text);
    void AddPathRow(const std::wstring& label, const std::string& name, const std::wstring& text,
                    const std::vector<BriselSettingsPathButton>& buttons);
    void ClearCurrentPage();
    bool IsComposingOnPage() const;
    bool SelectPage(int page);
    void InvalidateControlRow(HWND control);
    void InvalidateHeader();
    bool LayoutCurrentPage(bool resetScroll);
    BriselSettingsPageInputs PageInputs();

    // Control sync, commits and edit keys (settings_window_sync.cpp).
    void SyncControls(HWND committedControl);
    void WriteChoice(BriselSettingsControl& row, const nlohmann::json& value);
    void WriteOrderedList(BriselSettingsControl& row);
    void SetPanelText(HWND panel, const std::string& text);
    void CommitRow(int index);
    void OrderedListAction(int index, int action);
    // Puts the shown values back into the page's fields, check boxes and choices (hiding, leaving a page).
    void RevertEdits(int page);
    void RevertRow(int index);
    void CaptureShortcut(int index, WPARAM key, LPARAM data);
    LRESULT EditMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, int index);
    int RowOfControl(HWND control) const;

    // Commands (settings_window_commands.cpp).
    void HandleCommand(std::string key);
    int ShowMessageBox(const std::wstring& text, const std::wstring& caption, UINT type);
    void DismissModalUi();
    int ShowUpdateNotes();
    std::string PickLocation(bool folder, bool iconTypes);
    bool ExportContextStillCurrent(const nlohmann::json& context);
    void RunRecordingCommand(const std::string& key);
    void OpenHelp(bool report);
    void RunIconCommand(const std::string& key);
    void RunUpdateCommand(std::string action);
    bool IsRecordingReady() const;
    void CommitCommandPatch(const nlohmann::json& patch, std::int64_t newSlot);

    // Toolbar candidates and the tool catalogue (settings_window_catalogue.cpp).
    nlohmann::json BuildToolbarBaseSequence() const;
    std::vector<BriselSettingsOption> BuildSlotCandidates() const;
    std::vector<BriselSettingsOption> BuildAddCandidates() const;
    void StartToolCatalogRequest();
    void EndToolCatalogWait(bool giveUp);
    void FinishToolCatalogStep(BriselToolCatalogOutcome&& outcome);
    void ApplyToolCatalogue(const BriselToolCatalogRequest& tools);

    // Recording traffic and the group icon preview (settings_window_recording.cpp).
    void SubmitRecordingRequest(std::string action, nlohmann::json payload, bool tracked);
    nlohmann::json BuildExportContext() const;
    void RefreshGroupIconPreview();

    // Controls: hover, painting, fonts, tooltips (settings_window_controls.cpp).
    HFONT FontForControl(const BriselSettingsControl& row) const;
    void AddTooltip(HWND control, bool byRectangle);
    bool ApplyRoundedCorners();
    void FillRoundedRect(HDC dc, const RECT& rect, int radius, COLORREF fill, COLORREF border, int borderWidth);
    bool DrawTintedIcon(HDC dc, const RECT& rect, const photoshop_icons::IconBitmap& icon, COLORREF tint);
    void PaintCheckOrChoice(HWND control, HDC dc, int index);
    void PaintPath(HWND control, HDC dc);
    int S(double n) const;

    // Owned top-level window. Most other handles below are its children or owned windows.
    HWND window = nullptr;
    HWND statusLabel = nullptr;
    HWND ownerWindow = nullptr;
    HWND closeButton = nullptr;
    HWND markerWindow = nullptr;
    HWND tooltip = nullptr;
    const photoshop_icons::HudIcons* icons = nullptr;
    // Fixed-size arrays, so their counts are set at compile time and must match any indexes used
    // into them.
    std::array<photoshop_icons::IconBitmap, 11> actionIcons;
    photoshop_icons::IconBitmap pickerIcon;
    // The token that GdiplusStartup returns and GdiplusShutdown expects back.
    ULONG_PTR gdiplusToken = 0;
    std::array<HFONT, 11> fonts{};
    std::array<HBRUSH, 6> brushes{};
    std::vector<HWND> navButtons;
    // One record per page, indexed by page number. currentPage and pendingPage index into it.
    std::array<BriselSettingsPage, kBriselSettingsPageCount> pages;
    BriselSettingsHostCallbacks callbacks;
    // Set through SetReplyPump. It stays empty until then.
    std::function<void()> replyPump;
    nlohmann::json settingsSnapshot = nlohmann::json::object();
    nlohmann::json recordingState = nlohmann::json::object();
    nlohmann::json updateState = nlohmann::json::object();
    // Pairs of a narrow key and a wide display string.
    std::vector<std::pair<std::string, std::wstring>> toolChoices;
    BriselCommandSink* commandSink = nullptr;
    std::function<bool(std::uint64_t)> cancelToolRequest;
    // The exchange's queue, timer 2 and clock.
    class ToolCatalogPort final : public BriselToolCatalogPort {
    public:
        explicit ToolCatalogPort(BriselSettingsWindow& owner) : owner_(owner) {}
        bool HasSink() const override;
        int Submit(const BriselPluginRequest& request, std::uint64_t* requestId) override;
        bool Cancel(std::uint64_t requestId) override;
        bool StartTimer(std::uint64_t milliseconds) override;
        void StopTimer() override;
        std::uint64_t Now() override;

    private:
        // A reference, not a pointer. The port is a member of its owner, so it can never outlive
        // it.
        BriselSettingsWindow& owner_;
    };
    // Declared before toolCatalog on purpose. Members are built in declaration order, so the
    // exchange receives a reference to a port that already exists, and it is destroyed before the
    // port. Swapping the two lines would pass a reference to an unconstructed object.
    ToolCatalogPort toolCatalogPort{*this};
    BriselToolCatalogExchange toolCatalog{toolCatalogPort};
    // Starts at index 6. pendingPage starts at -1, which is outside every page index.
    int currentPage = 6;
    int pendingPage = -1;
    int rowCursorY = 0;
    // These three selections start at 1, not 0.
    int selectedBrushGroup = 1;
    int selectedCommandGroup = 1;
    int selectedToolbarSlot = 1;
    // dragAnchorY and dragAnchorScroll are kept together with dragging. They record where a drag
    // began and the scroll offset at that moment.
    int dragAnchorY = 0;
    int dragAnchorScroll = 0;
    bool dragging = false;
    std::string statusText;
    std::string acknowledgedExportTask;
    std::wstring tooltipText;
    // Unsigned 64-bit, the same type as the ids that requestPlugin returns.
    std::uint64_t pendingRecordingRequest = 0;
    std::uint64_t connectionId = 0;
    std::string pendingRecordingAction;
    std::string pendingRecordingText;
    int pendingSelectionStart = 0;
    int pendingSelectionEnd = 0;
    bool restoreFocus = false;
    double scale = 1.0;
    bool buildingPage = false;
    bool programmaticChange = false;
    bool opening = false;
    bool rebuildDeferred = false;
    bool deferredKeepRecordingEdit = false;
    bool layoutPosted = false;
    // A process handle plus a thread-pool wait object. The wait's callback is
    // BriselOnPhotoshopExited.
    HANDLE photoshopProcess = nullptr;
    PTP_WAIT photoshopWait = nullptr;
    // Atomic because RequestClose and NotifyPluginReplies may run on threads other than the UI
    // thread. Reads of these two fields from there are therefore not data races.
    std::atomic<HWND> postTarget{nullptr};
    std::atomic<bool> closing{false};
    // The modal UI that may be open at once: a file dialog held as a COM pointer, and a notes
    // dialog held as a window handle. modalActive sits beside them.
    IFileOpenDialog* openFileDialog = nullptr;
    HWND notesDialog = nullptr;
    bool modalActive = false;
    bool recordingNeedsConfirmation = false;
};

// The colour-picker icon: a hue ring on 64 x 64 transparent pixels; throws when GDI+ fails.
photoshop_icons::IconBitmap BriselDrawPickerIcon();

// Draws one line of text whose baseline lies at y.
void BriselDrawSingleLineText(HDC dc, HFONT font, COLORREF colour, const std::wstring& text, RECT* rect, int baseline,
                              UINT extraFlags);

}  // namespace brisel
