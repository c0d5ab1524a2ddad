#include "native/app/program/completion_routing.h"

#include "native/app/program/run_components.h"
#include "native/app/text_conversion.h"
#include "native/bridge/protocol_runtime_server.h"
#include "native/bridge/state_read_requests.h"
#include "native/color_picker/color_edit_session.h"
#include "native/palettes/command_catalog.h"

namespace brisel::program {
namespace {

constexpr int kToolbarChannel = 1;
constexpr int kGestureChannel = 2;
constexpr int kModePaletteChannel = 8;
constexpr int kPickerChannel = 2;
constexpr int kSliderChannel = 4;

// Hands one completion to the first owner that takes it: a failure of the settings window's own
// request, tool names, toolbar tools, a state read, then the colour session for colour commands and
// the toolbar and the gesture for everything left. A failure nobody took is logged and, for a
// Photoshop operation, shown to the user.
void RouteCompletion(CompletionRoutes& routes, const BriselOperationResult& result) {
    const bool succeeded = result.status == kBriselOperationSucceeded;
    // The window's request cut off by the closed connection is ended by the connection change, which
    // may come before or after this failure. Once the change has come the failure is no longer the
    // window's and is shown below; it goes there in the other order too, rather than onto the status
    // line that the change then clears.
    if (!succeeded && !result.connectionClosed) {
        const std::string& text = result.userMessage.empty() ? result.message : result.userMessage;
        if (routes.settingsWindow.HandleRequestFailure(result.seq, text)) return;
    }
    if (result.kind == kBriselRequestToolNames) {
        routes.commandPalette.HandleToolNameResult(result);
        routes.toolbar.HandleToolNameResult(result);
        return;
    }
    if (result.kind == kBriselRequestToolbarTools) {
        // All three look at it; each decides whether the reply is for a request of its own.
        const bool window = routes.settingsWindow.HandleToolbarToolsResult(result);
        const bool palette = routes.commandPalette.HandleToolbarToolsResult(result);
        const bool toolbar = routes.toolbar.HandleToolbarToolsResult(result);
        if (window || palette || toolbar) return;
    }
    if (routes.brushReads.HandleOperationResult(result) || routes.colorReads.HandleOperationResult(result)) {
        // A failed read is logged once here and goes to no later rule.
        if (!succeeded) {
            routes.log("state.sync.failed", CompletionDetail(result) + " readVersion=" +
                                                std::to_string(result.readVersion) + " " + result.message);
        }
        return;
    }
    if (result.kind == kBriselRequestColorCommit || result.kind == kBriselRequestColorReset ||
        result.kind == kBriselRequestColorExchange) {
        if (routes.colorSession.HandleOperationResult(result) && !succeeded &&
            result.kind != kBriselRequestColorCommit) {
            // Photoshop's colours are unknown again: every colour view reads them anew.
            routes.colorMarks = ColorReadMarks{};
        }
    }
    routes.toolbar.HandleBrushParameterResult(result);
    if ((routes.gesture && routes.gesture(result)) || succeeded) return;
    const std::string detail = CompletionDetail(result) + ": " + result.message;
    if (!BriselIsPhotoshopOperation(result.kind)) {
        routes.log("state.sync.failed", detail);
        return;
    }
    routes.log(result.userMessage.empty() ? "operation.failed" : "operation.rejected", detail);
    routes.report(!result.userMessage.empty() ? result.userMessage : FailureLabel(result) + ": " + result.message);
}

}  // namespace

std::uint64_t ServerCompletionInbox::ConnectionId() const { return server_.ConnectionId(); }
bool ServerCompletionInbox::IsConnected() const { return server_.IsConnected(); }
bool ServerCompletionInbox::TakeToolNamesSnapshot(BriselToolNamesSnapshot* out) {
    return server_.TakeToolNamesSnapshot(out);
}
bool ServerCompletionInbox::TakeRecordingFailure(std::string* out) { return server_.TakeRecordingFailure(out); }
bool ServerCompletionInbox::TakeRecordingSnapshot(BriselRecordingSnapshot* out) {
    return server_.TakeRecordingSnapshot(out);
}
bool ServerCompletionInbox::TakeToolbarToolsSnapshot(BriselToolbarToolsSnapshot* out) {
    return server_.TakeToolbarToolsSnapshot(out);
}
bool ServerCompletionInbox::TakeOperationResult(BriselOperationResult* out) { return server_.TakeOperationResult(out); }

std::string CompletionDetail(const BriselOperationResult& result) {
    std::string detail = std::string(BriselPluginRequestTypeName(result.kind)) + " seq=" + std::to_string(result.seq) +
                         " connection=" + std::to_string(result.connectionId);
    if (result.kind == kBriselRequestQuickAction) detail += " kind=" + result.kindText + " action=" + result.actionText;
    return detail;
}

std::string FailureLabel(const BriselOperationResult& result) {
    if (result.kind != kBriselRequestQuickAction) return BriselPluginRequestTypeName(result.kind);
    if (result.kindText == "command") {
        if (const BriselCommandCatalogEntry* command = BriselFindCommand(result.actionText)) {
            return BriselWideToUtf8Replacing(command->name);
        }
    }
    return result.actionText;
}

void RouteCompletions(CompletionRoutes& routes) {
    const std::uint64_t connection = routes.inbox.ConnectionId();
    routes.settingsWindow.SetConnection(connection);
    routes.commandPalette.SetToolNamesConnection(connection);
    routes.toolbar.SetToolNamesConnection(connection);

    BriselToolNamesSnapshot names;
    while (routes.inbox.TakeToolNamesSnapshot(&names)) {
        routes.commandPalette.ApplyToolNamesSnapshot(names);
        routes.toolbar.ApplyToolNamesSnapshot(names);
    }
    routes.toolbar.SetToolbarToolsConnection(connection);

    if (connection != routes.routedConnection) {
        routes.routedConnection = connection;
        routes.toolbar.ApplyRecordingSnapshot(BriselRecordingSnapshot{});
        if (connection != 0 && routes.requestSkewlineRefresh) routes.requestSkewlineRefresh();
    }

    std::string failure;
    if (routes.inbox.TakeRecordingFailure(&failure)) routes.report(failure);
    BriselRecordingSnapshot recording;
    if (routes.inbox.TakeRecordingSnapshot(&recording) && recording.connectionId == connection) {
        routes.toolbar.ApplyRecordingSnapshot(recording);
    }
    if (!routes.inbox.IsConnected()) routes.toolbar.ApplyRecordingSnapshot(BriselRecordingSnapshot{});

    BriselToolbarToolsSnapshot tools;
    while (routes.inbox.TakeToolbarToolsSnapshot(&tools)) {
        routes.commandPalette.ApplyToolbarToolsSnapshot(tools);
        routes.toolbar.ApplyToolbarToolsSnapshot(tools);
        routes.settingsWindow.ApplyToolbarToolsSnapshot(tools);
    }

    BriselOperationResult result;
    while (routes.inbox.TakeOperationResult(&result)) RouteCompletion(routes, result);
}

ReadStatus StateReadStatus(const BriselStateReadRequests& reads, int channel) {
    ReadStatus status;
    status.pending = (reads.DirtyChannels() & channel) != 0 || reads.PendingSeq(channel) != 0;
    const bool observed = (reads.ObservedChannels() & channel) != 0;
    status.text = !reads.LastError().empty()                 ? reads.LastError()
                  : observed && !reads.ObserveError().empty() ? reads.ObserveError()
                                                              : reads.ChannelText(channel);
    return status;
}

void ShowStateReadStatus(const BriselStateReadRequests& brush, const BriselStateReadRequests& color,
                         ReadStatusViews& views) {
    ReadStatus status = StateReadStatus(brush, kToolbarChannel);
    views.toolbar.SetBrushSynchronizationStatus(status.pending, status.text);
    status = StateReadStatus(color, kToolbarChannel);
    views.toolbar.SetColorSynchronizationStatus(status.pending, status.text);
    status = StateReadStatus(brush, kModePaletteChannel);
    views.modePalette.SetBrushSynchronizationStatus(status.pending, status.text);
    status = StateReadStatus(brush, kGestureChannel);
    if (views.brushHud) views.brushHud(status.pending, status.text);
    status = StateReadStatus(color, kPickerChannel);
    views.picker.SetColorSynchronizationStatus(status.pending, status.text);
    status = StateReadStatus(color, kSliderChannel);
    views.sliders.SetColorSynchronizationStatus(status.pending, status.text);
}

}  // namespace brisel::program
