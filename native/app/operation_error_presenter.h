#pragma once
// Collects the failures that components report and shows them, in batches at quiet moments of the
// UI loop, in the operation-error window. Every report is logged; at most 64 distinct texts wait
// to be shown, the rest are only counted. Runs on the UI thread only.

#include "native/app/operation_error_window.h"
#include "native/app/runtime_diagnostics_log.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

inline constexpr std::size_t kBriselOperationErrorPendingLimit = 64;
inline constexpr char kBriselOperationFailedText[] = "The Photoshop operation failed.";

// The figures each report's log line carries, read from the colour edit session and the command queue.
class BriselOperationErrorSamples {
public:
    virtual ~BriselOperationErrorSamples() = default;
    virtual std::uint64_t ColorConnectionId() const = 0;  // 0 while no plug-in is connected
    virtual std::size_t QueueDepth() const = 0;
    virtual std::size_t QueueCapacity() const = 0;
};

// What a fresh colour session and an empty command queue of capacity 64 give.
class BriselOperationErrorIdleSamples final : public BriselOperationErrorSamples {
public:
    std::uint64_t ColorConnectionId() const override { return 0; }
    std::size_t QueueDepth() const override { return 0; }
    std::size_t QueueCapacity() const override { return 64; }
};

// The UTF-16 text shown for one report: the bilingual header above the text, a bilingual form of
// a few known texts, or a bilingual notice when the text is not valid UTF-8.
std::wstring BriselFormatOperationErrorText(std::string_view text);

// The texts waiting to be shown: arrival order, no two equal, at most 64; refusals are counted.
class BriselOperationErrorPendingList {
public:
    struct Batch {
        std::vector<std::string> texts;
        std::uint64_t dropped = 0;
    };

    void Add(std::string_view text);
    bool Empty() const noexcept { return texts_.empty(); }
    // Takes every pending text and the dropped count, leaving the list empty.
    Batch Take();

private:
    std::vector<std::string> texts_;
    std::uint64_t dropped_ = 0;
};

// The window lines of a batch: each text formatted, then the count of texts that did not fit.
std::vector<std::wstring> BriselOperationErrorBatchLines(const BriselOperationErrorPendingList::Batch& batch);

class BriselOperationErrorPresenter {
public:
    // `host_process` may be null (running standalone); it is waited on, never closed.
    BriselOperationErrorPresenter(BriselRuntimeDiagnosticsLog& log, const BriselOperationErrorSamples& samples,
                                  BriselOperationErrorWindow& window, HANDLE host_process = nullptr) noexcept;
    BriselOperationErrorPresenter(const BriselOperationErrorPresenter&) = delete;
    BriselOperationErrorPresenter& operator=(const BriselOperationErrorPresenter&) = delete;

    // The error reporter behind every component's callback. Never fails.
    void Enqueue(std::string_view text) noexcept;
    // Shows the pending texts, if any, and logs the batch.
    void PresentPending();
    // Pumps messages while the window is visible; gives false once it is hidden, the host process
    // has ended or WM_QUIT arrived (which is consumed).
    bool WaitUntilClosed();
    // Shows the pending texts, waits for the user, then gives `result` back when it is a failure.
    HRESULT PresentAndWait(HRESULT result);

    std::uint64_t BatchNumber() const noexcept { return batch_number_; }

private:
    BriselRuntimeDiagnosticsLog& log_;
    const BriselOperationErrorSamples& samples_;
    BriselOperationErrorWindow& window_;
    HANDLE host_process_;
    BriselOperationErrorPendingList pending_;
    std::uint64_t batch_number_ = 0;
};

}  // namespace brisel
