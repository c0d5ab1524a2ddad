#pragma once
// The operation-error window's decisions as plain values: which lines it holds, the text it
// shows, and where its frame and controls go. The window applies them through Win32.

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace brisel {

inline constexpr std::size_t kBriselOperationErrorMaxLines = 16;
// Lines, separators and the overflow note together stay below an edit control's 32 767 units.
inline constexpr std::size_t kBriselOperationErrorMaxUnits = 32656;
inline constexpr std::size_t kBriselOperationErrorSeparatorUnits = 4;

inline constexpr wchar_t kBriselOperationErrorOverflowNote[] =
    L"更多错误已记录。请在设置中生成问题报告以查看详情。\r\n"
    L"Additional errors were logged. Generate a problem report in Settings for details.";

// A length given at 96 DPI, scaled to `dpi` with halves rounded away from zero.
int BriselScaleForDpi(int length, UINT dpi) noexcept;

// The lines the window shows: at most 16, none equal, CR LF line ends.
struct BriselOperationErrorLines {
    std::vector<std::wstring> lines;
    std::size_t units = 0;  // the lines plus 4 per separator between them
    bool overflow_note = false;

    void Clear() noexcept;
};

// Appends the new lines that fit; a line that does not fit sets the overflow note.
// Gives true when a line was appended or the overflow note was newly set.
bool BriselAppendOperationErrorLines(BriselOperationErrorLines& state, const std::vector<std::wstring>& new_lines);

// The lines joined by blank lines, followed by the overflow note when it is set.
std::wstring BriselBuildOperationErrorDisplayText(const BriselOperationErrorLines& state);

// The frame around the text: what the work area allows before the text is measured.
struct BriselOperationErrorFrame {
    HRESULT result = S_OK;   // E_INVALIDARG when the work area is too small
    int client_width = 0;
    int text_width = 0;      // the width the text is wrapped to
    int text_height_limit = 0;
};

BriselOperationErrorFrame BriselComputeOperationErrorFrame(const RECT& work_area, SIZE non_client, UINT dpi) noexcept;

struct BriselOperationErrorFit {
    bool scrolling = false;
    int text_area_height = 0;
    RECT window{};  // screen coordinates
};

// Sizes the window for a measured text height and places it at the anchor, kept inside the work area.
BriselOperationErrorFit BriselFitOperationErrorWindow(const BriselOperationErrorFrame& frame, int measured_height,
                                                      SIZE non_client, POINT anchor, const RECT& work_area,
                                                      UINT dpi) noexcept;

// Moves a window of the given size so it ends, then starts, inside the work area.
POINT BriselKeepInsideWorkArea(POINT anchor, SIZE window, const RECT& work_area) noexcept;

// The top-left corner that centres a window of the given size in the work area.
POINT BriselCentreInWorkArea(SIZE window, const RECT& work_area) noexcept;

// Where the four controls go in a client area of the given size.
struct BriselOperationErrorControlLayout {
    RECT icon{};
    RECT text{};  // both the static and the scrolling text control
    RECT button{};
};

BriselOperationErrorControlLayout BriselLayOutOperationErrorControls(int client_width, int client_height,
                                                                     int text_area_height, UINT dpi) noexcept;

}  // namespace brisel
