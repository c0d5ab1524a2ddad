#pragma once
// Completion routing: every reply of the plug-in that the UI must see waits in a queue of the
// protocol server; this routine hands each to the components that asked for it, keeps their
// connection ids current, and turns failures nobody handled into a log line and, for Photoshop
// operations, a message for the user. The state-read status routine shows each view how its
// Photoshop state read stands.

#include "native/app/program/seams/brush_mode_palette_seam.h"
#include "native/app/program/seams/color_picker_seam.h"
#include "native/app/program/seams/color_slider_seam.h"
#include "native/app/program/seams/command_palette_seam.h"
#include "native/app/program/seams/document_toolbar_seam.h"
#include "native/app/program/seams/protocol_server_seam.h"
#include "native/app/program/seams/settings_window_seam.h"
#include "native/bridge/plugin_request.h"
#include "native/bridge/snapshot_records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace brisel {
class BriselColorEditSession;
class BriselStateReadRequests;
}  // namespace brisel

namespace brisel::program {

struct ColorReadMarks;

// What the routine takes from the protocol server.
class CompletionInbox {
public:
    virtual ~CompletionInbox() = default;
    virtual std::uint64_t ConnectionId() const = 0;
    virtual bool IsConnected() const = 0;
    virtual bool TakeToolNamesSnapshot(BriselToolNamesSnapshot* out) = 0;
    virtual bool TakeRecordingFailure(std::string* out) = 0;
    virtual bool TakeRecordingSnapshot(BriselRecordingSnapshot* out) = 0;
    virtual bool TakeToolbarToolsSnapshot(BriselToolbarToolsSnapshot* out) = 0;
    virtual bool TakeOperationResult(BriselOperationResult* out) = 0;
};

class ServerCompletionInbox final : public CompletionInbox {
public:
    explicit ServerCompletionInbox(seam::ProtocolServer& server) : server_(server) {}
    std::uint64_t ConnectionId() const override;
    bool IsConnected() const override;
    bool TakeToolNamesSnapshot(BriselToolNamesSnapshot* out) override;
    bool TakeRecordingFailure(std::string* out) override;
    bool TakeRecordingSnapshot(BriselRecordingSnapshot* out) override;
    bool TakeToolbarToolsSnapshot(BriselToolbarToolsSnapshot* out) override;
    bool TakeOperationResult(BriselOperationResult* out) override;

private:
    seam::ProtocolServer& server_;
};

struct CompletionRoutes {
    CompletionInbox& inbox;
    seam::SettingsWindowHud& settingsWindow;
    seam::CommandPaletteHud& commandPalette;
    seam::DocumentToolbarHud& toolbar;
    BriselStateReadRequests& brushReads;
    BriselStateReadRequests& colorReads;
    BriselColorEditSession& colorSession;
    // The brush gesture controller: true when it took the completion.
    std::function<bool(const BriselOperationResult&)> gesture;
    std::function<void(std::string_view)> report;
    std::function<void(std::string_view event, std::string_view detail)> log;
    std::function<void()> requestSkewlineRefresh;
    ColorReadMarks& colorMarks;
    std::uint64_t& routedConnection;
};

// "<type> seq=<n> connection=<id>", with the kind and action of a quick action.
std::string CompletionDetail(const BriselOperationResult& result);
// What the user reads before the message of a failed Photoshop operation nobody handled.
std::string FailureLabel(const BriselOperationResult& result);

void RouteCompletions(CompletionRoutes& routes);

// One view's read status: the pending flag and the text it shows.
struct ReadStatus {
    bool pending = false;
    std::string text;
    friend bool operator==(const ReadStatus&, const ReadStatus&) = default;
};

ReadStatus StateReadStatus(const BriselStateReadRequests& reads, int channel);

struct ReadStatusViews {
    seam::DocumentToolbarHud& toolbar;
    seam::BrushModePaletteHud& modePalette;
    std::function<void(bool, std::string_view)> brushHud;  // the brush parameter display
    seam::ColorPickerHud& picker;
    seam::ColorSliderHud& sliders;
};

void ShowStateReadStatus(const BriselStateReadRequests& brush, const BriselStateReadRequests& color,
                         ReadStatusViews& views);

}  // namespace brisel::program
