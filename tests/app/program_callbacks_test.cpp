// The run function's callbacks with a fake command queue and, where they go through the settings
// store, a real settings file in a scratch roaming folder.

#include "native/app/program/run_callbacks.h"
#include "native/app/program/settings_application.h"
#include "native/bridge/snapshot_mailboxes.h"
#include "native/color_picker/color_edit_session.h"
#include "native/settings/product_settings_file.h"
#include "native/settings/settings_file_path.h"
#include "native/settings/settings_snapshot.h"
#include "native/update/deferred_version_store.h"
#include "tests/app/program_fakes.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>


namespace brisel::program {
namespace {

using test::CallList;
using test::FakeCommandSink;

// APPDATA points at a scratch folder for one test, so the settings store writes a file of its own.
class ScratchSettings {
public:
    // Saves APPDATA if set, points it at the scratch folder and creates the Brisel subfolder. The
    // settings file path then resolves inside the scratch folder for this object's lifetime.
    ScratchSettings() {
        wchar_t old[MAX_PATH] = {};
        if (::GetEnvironmentVariableW(L"APPDATA", old, MAX_PATH) > 0) previous_ = old;
        ::SetEnvironmentVariableW(L"APPDATA", folder_.Path().c_str());
        ::CreateDirectoryW(folder_.Join(L"Brisel").c_str(), nullptr);
    }
    // Restores the saved value, or removes the variable when there was none. This runs before
    // folder_ is destroyed, since members are destroyed after the destructor body.
    ~ScratchSettings() { ::SetEnvironmentVariableW(L"APPDATA", previous_.empty() ? nullptr : previous_.c_str()); }
    // Reads one key from the current settings file. "<missing>" marks an absent key, and a value
    // longer than 255 characters comes back truncated.
    std::wstring Read(const wchar_t* section, const wchar_t* key) const {
        wchar_t value[256] = {};
        ::GetPrivateProfileStringW(section, key, L"<missing>", value, 256, BriselGetSettingsFilePath().c_str());
        return value;
    }

private:
    test::ScratchFolder folder_{L"brisel-program-settings"};
    std::wstring previous_;
};

// Rebuilds the default toolbar layout as rows of kind, action, a divider flag and the members'
// JSON. The divider flag is false past the end of the dividers list. Tests send it as baseSequence
// so the store sees the layout it already holds.
nlohmann::json DefaultToolbarLayout() {
    nlohmann::json layout = nlohmann::json::array();
    const auto slots = BriselDefaultDocumentToolbarSlots();
    const auto dividers = BriselDefaultDocumentToolbarDividers();
    for (size_t i = 0; i < slots.size(); ++i) {
        layout.push_back({slots[i].kind, slots[i].action, i < dividers.size() && dividers[i],
                          BriselDocumentToolbarItemsToJson(slots[i].members)});
    }
    return layout;
}

// Collects the toolbar's, window's and sink's calls together with every settings application and
// the record it applied.
struct BridgeFixture {
    CallList calls;
    test::FakeToolbar toolbar{calls};
    test::FakeSettingsWindow window{calls};
    FakeCommandSink sink;
    std::vector<SettingsApplication> applied;
    std::vector<BriselProductSettings> records;

    std::uint64_t Send(std::string_view action, const nlohmann::json& payload) {
        // Each Send builds a new bridge whose applier records the settings and how they were
        // applied, then reports success. The result is BridgePluginRequest's answer, 0 when
        // nothing was queued.
        PluginRequestBridge bridge{toolbar, window,
                                   [this](const BriselProductSettings& settings, SettingsApplication how) {
                                       records.push_back(settings);
                                       applied.push_back(how);
                                       return true;
                                   },
                                   sink};
        return BridgePluginRequest(bridge, action, payload);
    }
};

TEST(ProgramPluginRequestBridge, CurrentToolGoesIntoTheToolbarSlotThroughTheSettingsFile) {
    ScratchSettings settings;
    BriselProductSettings defaults;
    std::string error;
    ASSERT_TRUE(BriselResetProductSettings(&defaults, &error)) << error;

    BridgeFixture f;
    f.toolbar.currentTool = "eyedropperTool";
    // Slot 2 is checked at its default first, so the later read shows a real change.
    ASSERT_EQ(settings.Read(L"DocumentToolbar", L"slot2Action"), L"cropTool");
    // Slot 2 in the request is index 1 in the settings record, as the record check below shows.
    EXPECT_EQ(f.Send("toolbar.current", {{"slot", 2}, {"baseSequence", DefaultToolbarLayout()}}), 0u);
    EXPECT_TRUE(f.window.statusMessages.empty()) << f.window.statusMessages[0];
    EXPECT_EQ(settings.Read(L"DocumentToolbar", L"slot2Kind"), L"tool");
    EXPECT_EQ(settings.Read(L"DocumentToolbar", L"slot2Action"), L"eyedropperTool");
    // The new layout is applied once, as coming from the settings window, and nothing reaches the
    // command queue.
    ASSERT_EQ(f.applied, std::vector<SettingsApplication>{kSettingsFromWindow});
    EXPECT_EQ(f.records[0].documentToolbar.slots[1].action, "eyedropperTool");
    EXPECT_TRUE(f.sink.accepted.empty());
}

TEST(ProgramPluginRequestBridge, CurrentToolFailuresShowOnTheStatusLineAndSendNothing) {
    ScratchSettings settings;
    BriselProductSettings defaults;
    std::string error;
    ASSERT_TRUE(BriselResetProductSettings(&defaults, &error)) << error;
    struct Row {
        const char* name;
        std::string tool;
        nlohmann::json payload;
        bool storeText;  // the store's own error text, else the unavailable-tool text
    };
    // Without a current tool the bridge shows the unavailable-tool text. With an empty
    // baseSequence, which differs from the stored layout, the store refuses with its own text.
    const Row rows[] = {
        {"no current tool", "", {{"slot", 1}, {"baseSequence", DefaultToolbarLayout()}}, false},
        {"layout changed since the window read it", "lassoTool",
         {{"slot", 1}, {"baseSequence", nlohmann::json::array()}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BridgeFixture f;
        f.toolbar.currentTool = row.tool;
        EXPECT_EQ(f.Send("toolbar.current", row.payload), 0u);
        ASSERT_EQ(f.window.statusMessages.size(), 1u);
        if (row.storeText) {
            EXPECT_NE(f.window.statusMessages[0], "Photoshop current tool is unavailable.");
        } else {
            EXPECT_EQ(f.window.statusMessages[0], "Photoshop current tool is unavailable.");
        }
        EXPECT_TRUE(f.applied.empty());
        EXPECT_TRUE(f.sink.accepted.empty());
        // In both rows the stored slot 1 keeps its default action.
        EXPECT_EQ(settings.Read(L"DocumentToolbar", L"slot1Action"), L"moveTool");
    }
}

TEST(ProgramPluginRequestBridge, OtherActionsBecomeRecordingRequestsWithTheirPayload) {
    BridgeFixture f;
    // Any other action is queued as a recording request carrying the action name and the payload
    // as compact JSON.
    EXPECT_EQ(f.Send("recording.export", {{"format", "mp4"}}), 1u);
    ASSERT_EQ(f.sink.accepted.size(), 1u);
    EXPECT_EQ(f.sink.accepted[0].type, kBriselRequestRecordingAction);
    EXPECT_EQ(f.sink.accepted[0].recordingAction, "recording.export");
    EXPECT_EQ(f.sink.accepted[0].payload, R"({"format":"mp4"})");
    // The settings read carries no data: it goes without a payload, which the queue would refuse as "null".
    EXPECT_EQ(f.Send("recording.settings.read", nullptr), 2u);
    ASSERT_EQ(f.sink.accepted.size(), 2u);
    EXPECT_EQ(f.sink.accepted[1].payload, "");
    EXPECT_TRUE(BriselIsSendablePluginRequest(f.sink.accepted[1]));
    // When the queue has no room, Send returns 0.
    f.sink.answer = kBriselEnqueueNoRoom;
    EXPECT_EQ(f.Send("recording.export", nlohmann::json::object()), 0u);
}

// A HUD's own commit goes through the settings file first: what the file holds afterwards is what
// the next start shows.
TEST(ProgramPickerCommits, EachPresentationSavesItsOwnPositionAndProfiles) {
    using Commit = bool (*)(const SettingsApplier&, const std::function<void(std::string_view)>&);
    // Presentation values for the quick and persistent pickers; each commit writes only its own
    // keys.
    constexpr seam::PickerPresentation kQuick = 1;
    constexpr seam::PickerPresentation kPersistent = 2;
    struct Row {
        const char* name;
        Commit commit;
        std::vector<std::pair<const wchar_t*, const wchar_t*>> changed;  // PopupLayout / PopupColor keys
    };
    const Row rows[] = {
        {"quick picker moved", [](const SettingsApplier& apply, const std::function<void(std::string_view)>& report) {
             return CommitPickerPosition(kQuick, 120, -40, apply, report);
         },
         {{L"quickPositionX", L"120"}, {L"quickPositionY", L"-40"}}},
        {"persistent picker moved", [](const SettingsApplier& apply, const std::function<void(std::string_view)>& report) {
             return CommitPickerPosition(kPersistent, 300, 200, apply, report);
         },
         {{L"persistentPositionX", L"300"}, {L"persistentPositionY", L"200"}, {L"persistentPositionInitialized", L"1"}}},
        {"quick picker's profile switched",
         [](const SettingsApplier& apply, const std::function<void(std::string_view)>& report) {
             return CommitPickerProfiles(kQuick, {"hsvSquare"}, apply, report);
         },
         {{L"visiblePickerProfiles", L"hsvSquare"}}},
        {"persistent picker's profile switched",
         [](const SettingsApplier& apply, const std::function<void(std::string_view)>& report) {
             return CommitPickerProfiles(kPersistent, {"hsvDiamond", "oklch"}, apply, report);
         },
         {{L"persistentVisiblePickerProfiles", L"hsvDiamond,oklch"}}},
    };
    // Lists the five PopupLayout keys and the two PopupColor keys as key=value lines. One
    // comparison then covers the untouched keys as well as the changed ones.
    const auto read_all = [](const ScratchSettings& settings) {
        std::vector<std::wstring> values;
        for (const wchar_t* key : {L"quickPositionX", L"quickPositionY", L"persistentPositionX", L"persistentPositionY",
                                   L"persistentPositionInitialized"}) {
            values.push_back(std::wstring(key) + L"=" + settings.Read(L"PopupLayout", key));
        }
        for (const wchar_t* key : {L"visiblePickerProfiles", L"persistentVisiblePickerProfiles"}) {
            values.push_back(std::wstring(key) + L"=" + settings.Read(L"PopupColor", key));
        }
        return values;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchSettings settings;
        BriselProductSettings defaults;
        std::string error;
        ASSERT_TRUE(BriselResetProductSettings(&defaults, &error)) << error;
        // Expected values start from the freshly reset file; the row's changes overwrite matching
        // lines and everything else must stay as it was.
        std::vector<std::wstring> expected = read_all(settings);
        for (const auto& [key, value] : row.changed) {
            for (std::wstring& line : expected) {
                // rfind at position 0 is a prefix test on "key=", so one key cannot match another
                // that merely starts with it.
                if (line.rfind(std::wstring(key) + L"=", 0) == 0) line = std::wstring(key) + L"=" + value;
            }
        }
        std::vector<SettingsApplication> applied;
        std::vector<BriselProductSettings> records;
        std::vector<std::string> reports;
        const bool committed = row.commit(
            [&](const BriselProductSettings& record, SettingsApplication how) {
                records.push_back(record);
                applied.push_back(how);
                return true;
            },
            [&reports](std::string_view text) { reports.emplace_back(text); });
        EXPECT_TRUE(committed);
        EXPECT_TRUE(reports.empty()) << reports[0];
        EXPECT_EQ(read_all(settings), expected);
        // One application, marked as coming from a HUD, with a record equal to a fresh load of the
        // file.
        ASSERT_EQ(applied, std::vector<SettingsApplication>{kSettingsFromHud});
        EXPECT_EQ(records[0], BriselLoadProductSettings(&error)) << "the HUDs are given what the file holds";
    }
}

TEST(ProgramPickerCommits, AStoreThatCannotWriteIsReportedAndNothingIsApplied) {
    ScratchSettings settings;
    // A folder where the file should be: the store can neither read nor replace it.
    ASSERT_TRUE(::CreateDirectoryW(BriselGetSettingsFilePath().c_str(), nullptr));
    std::vector<std::string> reports;
    int applied = 0;
    // The commit is refused: it returns false, the applier is never called and a single non-empty
    // report is made.
    EXPECT_FALSE(CommitPickerPosition(
        2, 300, 200,
        [&applied](const BriselProductSettings&, SettingsApplication) {
            ++applied;
            return true;
        },
        [&reports](std::string_view text) { reports.emplace_back(text); }));
    EXPECT_EQ(applied, 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].empty());
}

TEST(ProgramQuickAction, SubmitsStampsOrRefusesByCatalogueAndQueue) {
    struct Row {
        const char* name;
        const char* kind;
        const char* action;
        std::uint64_t documentId;
        int queueAnswer;
        bool result;
        size_t queued;
        std::vector<std::string> reports;
    };
    // Tools are queued with or without a document. A document command is refused when no document
    // is open. An exclusive command on a busy queue returns true, queues nothing and reports one
    // message, while a full queue returns false with no report.
    const Row rows[] = {
        {"tool", "tool", "lassoTool", 0, kBriselEnqueueAccepted, true, 1, {}},
        {"command needing a document, document open", "command", "photoshop.layer.newPixel", 42,
         kBriselEnqueueAccepted, true, 1, {}},
        {"command needing a document, none open", "command", "photoshop.layer.newPixel", 0, kBriselEnqueueAccepted,
         false, 0, {}},
        {"exclusive command while the queue is busy", "command", "photoshop.canvas.liquifyLayers", 42,
         kBriselEnqueueBusy, true, 0, {"上一项 Photoshop 操作仍在进行，请稍后重新执行多图层编辑。"}},
        {"queue full", "tool", "lassoTool", 0, kBriselEnqueueNoRoom, false, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CallList calls;
        test::FakePicker picker(calls);
        FakeCommandSink colors;
        BriselColorEditSession session(&colors, nullptr);
        FakeCommandSink sink;
        sink.answer = row.queueAnswer;
        std::vector<std::string> reports;
        // The connection callback returns 7 and the document lookup answers only for connection 7,
        // so a queued command must carry both ids.
        QuickActionTargets targets{picker,
                                   session,
                                   [] { return std::uint64_t{7}; },
                                   [&row](std::uint64_t connection) { return connection == 7 ? row.documentId : 0; },
                                   sink,
                                   [&reports](std::string_view text) { reports.emplace_back(text); }};
        EXPECT_EQ(ExecuteQuickAction(targets, row.kind, row.action), row.result);
        ASSERT_EQ(sink.accepted.size(), row.queued);
        // Only commands are checked for the connection and document ids.
        if (row.queued == 1 && std::string_view(row.kind) == "command") {
            EXPECT_EQ(sink.accepted[0].connectionId, 7u);
            EXPECT_EQ(sink.accepted[0].documentId, row.documentId);
        }
        EXPECT_EQ(reports, row.reports);
    }
}

TEST(ProgramQuickAction, ColourResetAndExchangeCancelThePickerAndGoThroughTheColourSession) {
    for (const char* action : {"photoshop.color.reset", "photoshop.color.exchange"}) {
        SCOPED_TRACE(action);
        CallList calls;
        test::FakePicker picker(calls);
        FakeCommandSink colors;
        BriselColorEditSession session(&colors, nullptr);
        session.SetConnection(1);
        FakeCommandSink sink;
        // A null report callback is accepted on this path.
        QuickActionTargets targets{picker, session, [] { return std::uint64_t{1}; },
                                   [](std::uint64_t) { return std::uint64_t{0}; }, sink, nullptr};
        EXPECT_TRUE(ExecuteQuickAction(targets, "command", action));
        // The picker receives a single pointer event before the colour request is made.
        EXPECT_EQ(calls.calls, std::vector<std::string>{"picker.HandlePointerEvent 31"});
        EXPECT_TRUE(sink.accepted.empty());
        // The request goes through the colour session's own sink, never the quick-action sink.
        ASSERT_EQ(colors.accepted.size(), 1u);
        EXPECT_EQ(colors.accepted[0].type, std::string_view(action) == "photoshop.color.reset" ? kBriselRequestColorReset
                                                                                            : kBriselRequestColorExchange);
    }
}

TEST(ProgramRecordingAction, SettingsOpensTheWindowOtherActionsAreQueued) {
    struct Row {
        const char* action;
        int answer;
        int opened;
        size_t queued;
        std::vector<std::string> reports;
    };
    const Row rows[] = {
        {"recording.settings", kBriselEnqueueAccepted, 1, 0, {}},
        {"timer.start", kBriselEnqueueAccepted, 0, 1, {}},
        {"timer.start", kBriselEnqueueNoRoom, 0, 0, {"Could not queue the recording or timer action."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        FakeCommandSink sink;
        sink.answer = row.answer;
        int opened = 0;
        std::vector<std::string> reports;
        RecordingActionTargets targets{[&opened] { ++opened; }, sink,
                                       [&reports](std::string_view text) { reports.emplace_back(text); }};
        // The mode and value are passed through only on a queued timer action.
        RunRecordingAction(targets, row.action, "countdown", 90.0);
        EXPECT_EQ(opened, row.opened);
        ASSERT_EQ(sink.accepted.size(), row.queued);
        if (row.queued == 1) {
            EXPECT_EQ(sink.accepted[0].recordingAction, "timer.start");
            EXPECT_EQ(sink.accepted[0].timerMode, "countdown");
            EXPECT_EQ(sink.accepted[0].value, 90.0);
        }
        EXPECT_EQ(reports, row.reports);
    }
}

TEST(ProgramUpdateAction, ShowsTheCodesTextLogsOnlyADiagnosticAndAlwaysRefreshes) {
    struct Row {
        std::string code;
        std::string diagnostic;
        std::vector<std::string> status;
        size_t logs;
    };
    const Row rows[] = {
        {"", "", {}, 0},
        {"save_failed", "", {"稍后提醒未保存，更新提醒仍保留，请重试。"}, 0},
        {"launch_failed", "CreateProcess 5", {"无法启动更新器，请稍后重试。"}, 1},
        {"stale_version", "", {"更新信息已变化，请重新打开账户页。"}, 0},
        {"invalid_action", "", {"更新操作失败，请重试。"}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        CallList calls;
        test::FakeSettingsWindow window(calls);
        int refreshed = 0;
        size_t logs = 0;
        // The handler returns the row's code and hands back its diagnostic text.
        UpdateActionTargets targets{[&row](const std::string&, const std::string&, std::string* diagnostic) {
                                        *diagnostic = row.diagnostic;
                                        return row.code;
                                    },
                                    [&logs](std::string_view, std::string_view) { ++logs; }, window,
                                    [&refreshed] { ++refreshed; }};
        // A known code shows its text on the status line and an empty code shows nothing. Only a
        // non-empty diagnostic is logged, and the refresh runs once in every row.
        RunUpdateAction(targets, "defer", "2.1.0");
        EXPECT_EQ(window.statusMessages, row.status);
        EXPECT_EQ(logs, row.logs);
        EXPECT_EQ(refreshed, 1);
    }
}

// What restoring the defaults reached: the applications, the update indicator refreshes (with
// whether the offer was announced at the time), the error window's texts and the posted quits.
struct RestoreRecord {
    std::vector<SettingsApplication> applied;
    std::vector<bool> announced;
    std::vector<std::string> reports;
    std::vector<int> quits;
    int loads = 0;

    // The returned callbacks capture this, so the record must outlive the RestoreTargets. The
    // applier returns applies and the loader counts calls before delegating. The announce step
    // records what announces answers at refresh time.
    RestoreTargets Targets(bool applies, std::function<bool(std::string*)> load, std::function<bool()> announces) {
        return {[this, applies](const BriselProductSettings&, SettingsApplication how) {
                    applied.push_back(how);
                    return applies;
                },
                [this, load](std::string* error) {
                    ++loads;
                    return load(error);
                },
                [this, announces] { announced.push_back(announces()); },
                [this](std::string_view text) { reports.emplace_back(text); },
                [this](int code) { quits.push_back(code); }};
    }
};

TEST(ProgramRestoreDefaults, TheDeferredVersionIsReadAgainSoADeferredOfferIsAnnouncedAgain) {
    ScratchSettings settings;
    BriselProductSettings defaults;
    std::string error;
    ASSERT_TRUE(BriselResetProductSettings(&defaults, &error)) << error;
    // The manager keeps its deferred version in the same settings file that restoring the defaults
    // rewrites.
    BriselUpdateManager manager(BriselGetSettingsFilePath(), {}, BriselSettingsDeferredVersionStore());
    BriselUpdateState offer;
    offer.available = 1;
    offer.version = "2.2";
    offer.releasePageUrl = "https://vantrell.com/r";
    manager.SetState(offer);
    // Deferring writes deferredVersion 2.2 and stops further notification.
    ASSERT_EQ(manager.HandleUserAction("defer", "2.2", &error), "") << error;
    ASSERT_EQ(settings.Read(L"Update", L"deferredVersion"), L"2.2");
    ASSERT_FALSE(manager.ShouldNotify());

    RestoreRecord record;
    RestoreTargets targets = record.Targets(
        true, [&manager](std::string* e) { return manager.LoadDeferredVersion(e); },
        [&manager] { return manager.ShouldNotify(); });
    // Restoring removes the key and reloads it, which ends the deferral, so the indicator refresh
    // records the offer as announced again.
    EXPECT_TRUE(RestoreDefaults(targets, &error)) << error;
    EXPECT_EQ(settings.Read(L"Update", L"deferredVersion"), L"<missing>");
    EXPECT_EQ(record.applied, std::vector<SettingsApplication>{kSettingsRestored});
    EXPECT_EQ(record.announced, std::vector<bool>{true});
    EXPECT_FALSE(manager.IsOfferDeferred());
    EXPECT_TRUE(record.reports.empty());
    EXPECT_TRUE(record.quits.empty());
}

TEST(ProgramRestoreDefaults, UpdatePreferencesThatCannotBeReadAreShownAndEndTheCompanion) {
    ScratchSettings settings;
    // Reported and stored when the load gives no text of its own or no error output is supplied.
    const std::string fallback = "Could not apply restored update preferences.";
    struct Row {
        const char* name;
        bool applies;
        bool errorOutput;
        std::string loadError;
        std::vector<std::string> reports;
        std::string error;  // for the settings window's status line
        std::vector<int> quits;
        int loads;
    };
    const Row rows[] = {
        {"read fails with its text", true, true, "Invalid deferred update version in settings.",
         {"Invalid deferred update version in settings."}, "Invalid deferred update version in settings.", {1}, 1},
        {"read fails without a text", true, true, "", {fallback}, "", {1}, 1},
        {"no error output", true, false, "Settings file is locked", {fallback}, "", {1}, 1},
        // The application itself posted the quit; the update preferences are not read.
        {"defaults cannot be applied", false, true, "", {}, "Could not apply restored settings; the companion is stopping.",
         {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RestoreRecord record;
        RestoreTargets targets = record.Targets(
            row.applies,
            [&row](std::string* e) {
                if (e != nullptr) *e = row.loadError;
                return false;
            },
            [] { return true; });
        std::string error;
        // Every row fails. With no error output the local error string stays empty, as the rows
        // expect.
        EXPECT_FALSE(RestoreDefaults(targets, row.errorOutput ? &error : nullptr));
        EXPECT_EQ(record.applied, std::vector<SettingsApplication>{kSettingsRestored});
        EXPECT_EQ(record.loads, row.loads);
        EXPECT_EQ(record.reports, row.reports);
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(record.quits, row.quits);
        // After a failed restore the update indicator is not refreshed.
        EXPECT_TRUE(record.announced.empty());
    }
}

TEST(ProgramSkewline, ToggleResultsShowTheStateAndAskOnlyWhatTheyMust) {
    struct Row {
        const char* name;
        seam::SkewlineResult result;
        int answer;
        bool pageOpens;
        std::vector<UINT> boxes;
        std::vector<std::wstring> pages;
        std::vector<std::string> reports;
        size_t logs;
    };
    // absent carries only a status. ok succeeded; failed_ready has a message and a diagnostic, and
    // failed_unready drops both the diagnostic and readiness.
    seam::SkewlineResult absent;
    absent.state.status = 1;
    seam::SkewlineResult ok;
    ok.ok = true;
    ok.state = seam::SkewlineState{true, true, 0, {}, {}};
    seam::SkewlineResult failed_ready;
    failed_ready.message = L"面板没有响应。\nThe panel did not answer.";
    failed_ready.diagnostic = "probe=timeout";
    failed_ready.state = seam::SkewlineState{true, true, 3, {}, {}};
    seam::SkewlineResult failed_unready = failed_ready;
    failed_unready.diagnostic.clear();
    failed_unready.state.ready = false;
    const UINT ask = MB_TOPMOST | MB_ICONQUESTION | MB_YESNO;
    // An absent integration asks a yes/no question and opens the download page on yes, with one
    // report if it cannot open. Success shows nothing. A failure while ready shows an error box
    // and logs once, while one not ready and without a diagnostic shows an information box and
    // logs nothing.
    const Row rows[] = {
        {"absent, user declines", absent, IDNO, true, {ask}, {}, {}, 0},
        {"absent, user accepts", absent, IDYES, true, {ask}, {kSkewlineDownloadPage}, {}, 0},
        {"absent, page cannot open", absent, IDYES, false, {ask}, {kSkewlineDownloadPage},
         {"Could not open the Skewline download page."}, 0},
        {"ok", ok, IDOK, true, {}, {}, {}, 0},
        {"failed while ready", failed_ready, IDOK, true, {MB_TOPMOST | MB_ICONERROR}, {}, {}, 1},
        {"failed while not ready", failed_unready, IDOK, true, {MB_TOPMOST | MB_ICONINFORMATION}, {}, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CallList calls;
        test::FakeToolbar toolbar(calls);
        std::vector<UINT> boxes;
        std::vector<std::wstring> pages;
        std::vector<std::string> reports;
        size_t logs = 0;
        SkewlineToggleTargets targets{toolbar, [&logs](std::string_view, std::string_view) { ++logs; },
                                      [&](const std::wstring&, UINT flags) {
                                          boxes.push_back(flags);
                                          return row.answer;
                                      },
                                      [&](const wchar_t* page) {
                                          pages.emplace_back(page);
                                          return row.pageOpens;
                                      },
                                      [&reports](std::string_view text) { reports.emplace_back(text); }};
        HandleSkewlineToggleResult(targets, row.result);
        EXPECT_EQ(boxes, row.boxes);
        EXPECT_EQ(pages, row.pages);
        EXPECT_EQ(reports, row.reports);
        EXPECT_EQ(logs, row.logs);
    }
    EXPECT_EQ(std::wstring(kSkewlineDownloadPage).rfind(L"https://", 0), 0u);
}

TEST(ProgramSkewline, ARefusedRefreshIsReportedOnlyWithAHost) {
    seam::InertSkewlineSession idle;  // never started: every refresh is refused
    // The same refused refresh is reported only when a host process id is given.
    for (const DWORD host : {DWORD{0}, DWORD{1234}}) {
        std::vector<std::string> reports;
        RequestSkewlineRefresh(host, idle, [&reports](std::string_view text) { reports.emplace_back(text); });
        EXPECT_EQ(reports.size(), host == 0 ? 0u : 1u);
    }
}

// The session's own refusal while a toggle is under way is the Skewline session's test; here the
// program forwards the request once and reports a refusal.
TEST(ProgramSkewline, AToggleRequestIsForwardedAndARefusalIsReported) {
    // Counts toggle requests and answers each with accepts.
    class AnsweringSession final : public seam::InertSkewlineSession {
    public:
        bool accepts = true;
        int requests = 0;
        bool RequestToggle() override {
            ++requests;
            return accepts;
        }
    };
    // Each request is forwarded once; only a refusal is reported.
    for (const bool accepts : {true, false}) {
        SCOPED_TRACE(accepts ? "accepted" : "refused");
        AnsweringSession session;
        session.accepts = accepts;
        std::vector<std::string> reports;
        RequestSkewlineToggle(session, [&reports](std::string_view text) { reports.emplace_back(text); });
        EXPECT_EQ(session.requests, 1);
        EXPECT_EQ(reports, accepts ? std::vector<std::string>{}
                                   : std::vector<std::string>{"Skewline is already processing a panel request. Try "
                                                              "again after it completes."});
    }
}

TEST(ProgramBrushSlots, RepliesGoOnlyToTheAssignmentsConnection) {
    struct Row {
        const char* name;
        std::uint64_t assignmentConnection;
        std::uint64_t currentConnection;
        int answer;
        size_t replies;
        std::vector<std::string> reports;
    };
    const Row rows[] = {
        {"current connection: refusal sent back", 3, 3, kBriselEnqueueAccepted, 1, {}},
        {"replaced connection: nothing sent", 3, 4, kBriselEnqueueAccepted, 0, {}},
        {"no connection at all", 0, 3, kBriselEnqueueAccepted, 0,
         {"Could not apply the brush assignment: its connection is missing."}},
        {"queue full",
         3, 3, kBriselEnqueueNoRoom, 0,
         {"Could not confirm the brush assignment to Photoshop. Its generated image is retained until the binding is "
          "reconciled."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The queue holds one published assignment, for group 0 slot 1, on the row's connection.
        BriselBrushPresetSlotAssignmentQueue queue;
        BriselBrushPresetSlotAssignment assignment;
        assignment.group = 0;
        assignment.slot = 1;
        assignment.bindingId = "b-1";
        assignment.connectionId = row.assignmentConnection;
        assignment.token.tokenJson = R"({"version":1,"kind":"photoshop.brush.name.select","name":"Soft Round"})";
        assignment.token.tokenName = "Soft Round";
        ASSERT_TRUE(queue.Publish(assignment));
        seam::InertBrushPalette palette;  // refuses every assignment
        FakeCommandSink sink;
        sink.answer = row.answer;
        std::vector<std::string> reports;
        // The current connection comes from the row, so the assignment's connection may have been
        // replaced.
        SlotReconciliation reconciliation{queue, palette, [&row] { return row.currentConnection; }, sink,
                                          [&reports](std::string_view text) { reports.emplace_back(text); }};
        ReconcileBrushPresetSlots(reconciliation);
        ASSERT_EQ(sink.accepted.size(), row.replies);
        // The refusal reply carries the binding, a non-accepted flag with an error, and the
        // assignment's connection.
        if (row.replies == 1) {
            EXPECT_EQ(sink.accepted[0].bindingId, "b-1");
            EXPECT_FALSE(sink.accepted[0].accepted);
            EXPECT_FALSE(sink.accepted[0].error.empty());
            EXPECT_EQ(sink.accepted[0].connectionId, 3u);
        }
        EXPECT_EQ(reports, row.reports);
    }
}

TEST(ProgramOpenFolder, OpensOnlyExistingDirectories) {
    test::ScratchFolder folder(L"brisel-open-folder");
    const std::wstring file = folder.Join(L"capture.mp4");
    ASSERT_TRUE(test::WriteFileBytes(file, "x"));
    struct Row {
        const char* name;
        std::wstring path;
        FolderCheck check;
    };
    // The rows cover each classification. Both the device namespace and the long-path prefix are
    // refused as device paths.
    const Row rows[] = {
        {"existing folder", folder.Path(), FolderCheck::Directory},
        {"a file", file, FolderCheck::NotDirectory},
        {"missing", folder.Join(L"gone"), FolderCheck::Missing},
        {"empty", L"", FolderCheck::Empty},
        {"device namespace", L"\\\\.\\PhysicalDrive0", FolderCheck::DevicePath},
        {"long-path form", L"\\\\?\\" + folder.Path(), FolderCheck::DevicePath},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CheckFolderPath(row.path), row.check);
        CallList calls;
        test::FakeSettingsWindow window(calls);
        std::vector<std::wstring> shown;
        // The opener records the path and reports success.
        FolderOpener opener{[&shown](const std::wstring& path) {
                                shown.push_back(path);
                                return true;
                            },
                            window};
        OpenFolder(opener, row.path);
        // Only a directory is opened. Every other classification opens nothing and shows exactly
        // one status message.
        const bool opens = row.check == FolderCheck::Directory;
        EXPECT_EQ(shown.size(), opens ? 1u : 0u);
        EXPECT_EQ(window.statusMessages.size(), opens ? 0u : 1u);
    }
}

}  // namespace
}  // namespace brisel::program
