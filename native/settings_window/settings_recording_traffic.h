#pragma once
// What the recording page makes of one plug-in message: ordering by revision, matching a reply to
// the one tracked request, merging the state and deciding between a re-sync and a rebuild. Plain
// values in, plain values out; the window applies the outcome.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace brisel {

// "revision" as an unsigned integer; 0 when missing or not a non-negative integer.
std::uint64_t BriselRecordingRevision(const nlohmann::json& state);

// {"revision", "document", "source": {"kind", "path"}}: what a recording action was confirmed against.
nlohmann::json BriselBuildRecordingExportContext(const nlohmann::json& state);

// Labels of the export confirmation and the page header (UTF-8).
std::string BriselRecordingDocumentLabel(const nlohmann::json& document);
std::string BriselRecordingSourceKindLabel(std::string_view kind);
std::string BriselRecordingDocumentLine(const nlohmann::json& document);

// Page 3's own status text when the window has none: the export's outcome or message.
std::string BriselRecordingStatusText(const nlohmann::json& state);

// The export confirmation's text for an export context; with mixed aspect ratios it asks how to combine them.
std::string BriselExportConfirmationText(const nlohmann::json& context, bool mixedAspect);

enum class BriselConfirmAnswer { Yes, No, Other };

// "strict", "pad" or "majority"; empty when the answer ends the export.
std::string BriselExportAspectForAnswer(bool mixedAspect, BriselConfirmAnswer answer);

// The folder "recording.folder." + which opens: the export folder for "export", else a capture folder.
std::wstring BriselRecordingFolderFor(const nlohmann::json& state, std::string_view which);

struct BriselRecordingRequestState {
    std::uint64_t pendingRequest = 0;  // 0: nothing tracked
    std::string pendingAction;
    bool connected = false;
};

struct BriselRecordingMessageOutcome {
    bool dropped = false;          // an older full state: nothing changes
    bool matchedReply = false;     // the reply to the tracked request: the request ends
    bool replyOk = false;
    std::string replyStatus;       // the status text the reply leaves on page 3 (empty when ok)
    bool needsSync = false;        // the held state changed, or a reply ended the request
    bool contextChanged = false;   // the export context differs from the one before the message
    bool needsRebuild = false;     // readiness, export status, document, paths or a newly finished task
    nlohmann::json state;          // the held state after the message
};

BriselRecordingMessageOutcome BriselDecideRecordingMessage(const nlohmann::json& held, const nlohmann::json& message,
                                                           const BriselRecordingRequestState& request);

}  // namespace brisel
