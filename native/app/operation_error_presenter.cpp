/*
 * Turns failure reports from components into batches shown in the operation-error window. Enqueue
 * logs every report with the current sample figures, writes it to the debugger output and adds it
 * to the pending list, which keeps distinct texts up to a limit and counts the rest.
 * PresentPending drains that list in one batch, formats each text into a window line, numbers and
 * logs the batch and hands the lines to the window; WaitUntilClosed then pumps messages until the
 * window is hidden. The pending list and the batch counter are the state shared between these
 * calls.
 */
#include "native/app/operation_error_presenter.h"

#include "native/app/text_conversion.h"

#include <algorithm>

namespace brisel {
namespace {

// A fixed figure of every queued-report log line.
constexpr std::size_t kQueueReplyOverflowCapacity = 64;
constexpr wchar_t kUndecodableText[] =
    L"操作失败，无法读取错误信息。\nAn operation failed, but its error message could not be decoded.";
constexpr char kSettingsOpenFailedText[] = "Could not open Native settings.";
constexpr wchar_t kSettingsOpenFailedShown[] =
    L"无法打开设置界面，请重试或生成问题报告。\nCould not open Settings. Try again or generate a problem report.";
constexpr wchar_t kHeader[] =
    L"操作未完成，请查看以下原因。\nThe operation could not be completed. See the reason below.\n\n";
constexpr wchar_t kAdditionalFailures[] = L"其他错误 / Additional failures: ";

// Example: "batch=3 count=2 additional=0".
std::string BatchDetail(std::uint64_t batch, std::size_t count, std::uint64_t additional) {
    return "batch=" + std::to_string(batch) + " count=" + std::to_string(count) +
           " additional=" + std::to_string(additional);
}

}  // namespace

std::wstring BriselFormatOperationErrorText(std::string_view text) {
    const std::optional<std::wstring> wide = BriselUtf8ToWide(text);
    // Conversion runs first, so empty input or input that is not valid UTF-8 gives the notice
    // before any known text is matched.
    if (!wide || wide->empty()) return kUndecodableText;
    // Matched against the original UTF-8 text, not the converted one.
    if (text == kSettingsOpenFailedText) return kSettingsOpenFailedShown;
    return kHeader + *wide;
}

void BriselOperationErrorPendingList::Add(std::string_view text) {
    // A text already waiting is neither stored again nor counted as dropped.
    if (std::find(texts_.begin(), texts_.end(), text) != texts_.end()) return;
    if (texts_.size() >= kBriselOperationErrorPendingLimit) {
        // Example: 70 distinct texts leave 64 stored and a dropped count of 6.
        ++dropped_;
        return;
    }
    texts_.emplace_back(text);
}

BriselOperationErrorPendingList::Batch BriselOperationErrorPendingList::Take() {
    Batch batch{std::move(texts_), dropped_};
    // A moved-from vector's contents are unspecified; clearing makes the list surely empty for the
    // next batch.
    texts_.clear();
    dropped_ = 0;
    return batch;
}

std::vector<std::wstring> BriselOperationErrorBatchLines(const BriselOperationErrorPendingList::Batch& batch) {
    std::vector<std::wstring> lines;
    lines.reserve(batch.texts.size() + 1);
    for (const std::string& text : batch.texts) lines.push_back(BriselFormatOperationErrorText(text));
    // Example: a dropped count of 6 adds the line "其他错误 / Additional failures: 6" after the
    // formatted texts.
    if (batch.dropped != 0) lines.push_back(kAdditionalFailures + std::to_wstring(batch.dropped));
    return lines;
}

BriselOperationErrorPresenter::BriselOperationErrorPresenter(BriselRuntimeDiagnosticsLog& log,
                                                             const BriselOperationErrorSamples& samples,
                                                             BriselOperationErrorWindow& window,
                                                             HANDLE host_process) noexcept
    : log_(log), samples_(samples), window_(window), host_process_(host_process) {}

void BriselOperationErrorPresenter::Enqueue(std::string_view text) noexcept {
    try {
        // The substitute text then reaches the log, the debugger output and the pending list
        // alike.
        if (text.empty()) text = kBriselOperationFailedText;
        std::string detail(text);
        detail += " [color_connection_sample=" + std::to_string(samples_.ColorConnectionId()) +
                  " queue_depth_sample=" + std::to_string(samples_.QueueDepth()) +
                  " queue_normal_capacity=" + std::to_string(samples_.QueueCapacity()) +
                  " queue_reply_overflow_capacity=" + std::to_string(kQueueReplyOverflowCapacity) + "]";
        // Logged before Add, so reports that are duplicates or dropped from the pending list still
        // appear in the log.
        log_.WriteEvent("operation.error.queued", detail);
        ::OutputDebugStringA((std::string(text) + "\n").c_str());
        pending_.Add(text);
    } catch (...) {
        // Out of memory: the report is lost, the reporting component carries on.
    }
}

void BriselOperationErrorPresenter::PresentPending() {
    if (pending_.Empty()) return;
    const BriselOperationErrorPendingList::Batch batch = pending_.Take();
    const std::vector<std::wstring> lines = BriselOperationErrorBatchLines(batch);
    for (const std::string& text : batch.texts) log_.WriteEvent("operation.error.present-attempt", text);
    // The batch number rises before the window is asked to show anything, so failed presentations
    // also use up a number.
    const std::string detail = BatchDetail(++batch_number_, batch.texts.size(), batch.dropped);
    log_.WriteEvent("operation.error.present-batch", detail);
    const HRESULT shown = window_.ShowOrAppend(lines);
    if (FAILED(shown)) {
        // Cast to unsigned so the HRESULT is logged as its full 32-bit pattern rather than a
        // negative number.
        log_.WriteEvent("operation.error.presentation-failed",
                        "HRESULT=" + std::to_string(static_cast<std::uint32_t>(shown)));
    }
    // Logs whether the window ended up visible, whichever result ShowOrAppend gave.
    log_.WriteEvent(window_.IsVisible() ? "operation.error.presented-visible" : "operation.error.presented-hidden",
                    detail);
}

bool BriselOperationErrorPresenter::WaitUntilClosed() {
    while (window_.IsVisible()) {
        // Without a host process the wait covers window messages only.
        const DWORD handle_count = host_process_ != nullptr ? 1 : 0;
        // MWMO_INPUTAVAILABLE also returns for input already queued but not yet removed, so
        // nothing waits while messages are pending.
        const DWORD waited = ::MsgWaitForMultipleObjectsEx(handle_count, handle_count != 0 ? &host_process_ : nullptr,
                                                           INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        // A handle that cannot be waited on would spin this loop forever: give up the wait.
        const bool host_ended =
            host_process_ != nullptr && ::WaitForSingleObject(host_process_, 0) == WAIT_OBJECT_0;
        // The wait also wakes for messages, so the host process is tested separately with a zero
        // timeout on every wake.
        if (waited == WAIT_FAILED || host_ended) {
            window_.Hide();
            return false;
        }
        MSG message{};
        // Drains every queued message before waiting again; a click on OK hides the window during
        // dispatch, which ends the outer loop.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                window_.Hide();
                return false;
            }
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    return false;
}

HRESULT BriselOperationErrorPresenter::PresentAndWait(HRESULT result) {
    PresentPending();
    WaitUntilClosed();
    // Success codes other than S_OK, such as S_FALSE, come back as S_OK.
    return FAILED(result) ? result : S_OK;
}

}  // namespace brisel
