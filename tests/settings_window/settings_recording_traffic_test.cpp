/*
 * Tests the pure decisions behind the recording settings page. BriselDecideRecordingMessage takes
 * the held state, an incoming message and the pending-request state. It returns an outcome that
 * says whether the message was dropped, whether it ended the pending request, what the new held
 * state is, and whether the page needs a sync, a rebuild or a new export context. The other tests
 * cover helpers that read that state: document and source labels, the export context and its
 * confirmation text, the aspect choice for each confirmation answer, and the folder behind each
 * path button. Each fixture starts from one full state and changes a single field.
 */
#include "native/settings_window/settings_recording_traffic.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace brisel {
namespace {

using json = nlohmann::json;

// Every section the page reads is present, so a case that changes one field knows that only that
// field can explain a different outcome.
json FullState(std::uint64_t revision) {
    return json{{"event", "recording.settings"},
                {"revision", revision},
                {"settings", {{"intervalSeconds", 5}}},
                {"document", {{"documentAvailable", true}, {"documentPath", "C:\\art\\a.psd"}, {"cloudDocument", false}}},
                {"paths", {{"exportSourceKind", "current"}, {"exportSourcePath", "C:\\rec\\a"}, {"video", "C:\\v\\a.mp4"}}},
                {"export", {{"status", "idle"}, {"taskId", ""}, {"message", ""}, {"outputPath", ""}}}};
}

// The message key is added only for a non-null argument. A null argument gives a reply without the
// key, while "" gives a reply whose message is empty.
json Reply(std::uint64_t seq, const char* action, bool ok, const char* message = nullptr) {
    json reply{{"event", "recording.reply"}, {"requestSeq", seq}, {"action", action}, {"ok", ok}};
    if (message != nullptr) reply["message"] = message;
    return reply;
}

// The third field is true in every helper state; the offline case further down sets it false to
// mean no connection.
BriselRecordingRequestState Pending(std::uint64_t seq, const char* action) {
    return BriselRecordingRequestState{seq, action, true};
}

TEST(SettingsRecordingTrafficTest, FullStatesAreOrderedByRevision) {
    // Sequence 0 with an empty action means nothing is pending, so no reply can match while
    // revisions are checked.
    const BriselRecordingRequestState idle{0, "", true};
    struct Case {
        std::uint64_t held;
        std::uint64_t incoming;
        bool dropped;
    };
    // Held 9 against incoming 7 is older and dropped. An equal 9 is accepted, so a resend replaces
    // the held state. 10 is newer. 0 against 0 shows that two unnumbered states still replace each
    // other.
    for (const Case& c : std::vector<Case>{{9, 7, true}, {9, 9, false}, {9, 10, false}, {0, 0, false}}) {
        json incoming = FullState(c.incoming);
        // The changed interval makes the incoming state differ from the held one, so the revision
        // check can tell which of the two survived.
        incoming["settings"]["intervalSeconds"] = 11;
        const BriselRecordingMessageOutcome out = BriselDecideRecordingMessage(FullState(c.held), incoming, idle);
        EXPECT_EQ(out.dropped, c.dropped) << c.held << " then " << c.incoming;
        // A dropped message leaves the held state untouched, so the revision stays the held one's.
        EXPECT_EQ(out.state["revision"], c.dropped ? c.held : c.incoming);
        EXPECT_EQ(out.needsSync, !c.dropped);
    }
    // A revision that is not a non-negative integer reads as 0, so it never overrides a numbered state.
    json odd = FullState(0);
    odd["revision"] = -3;
    // -3 reads as 0, which is below the held revision 1, so the message is dropped.
    EXPECT_TRUE(BriselDecideRecordingMessage(FullState(1), odd, idle).dropped);
    // An export update carries no revision and is never dropped.
    const json update{{"event", "recording.task"}, {"export", {{"status", "exporting"}, {"taskId", "t1"}}}};
    // The held revision 9 is irrelevant here because the update has no revision to compare.
    EXPECT_FALSE(BriselDecideRecordingMessage(FullState(9), update, idle).dropped);
}

TEST(SettingsRecordingTrafficTest, AReplyEndsOnlyItsOwnRequest) {
    struct Case {
        const char* name;
        BriselRecordingRequestState request;
        json message;
        bool matched;
        std::string status;
    };
    // A reply matches only when both its requestSeq and its action equal the pending request's. A
    // failure's message becomes the status, and an empty one falls back to a fixed failure text.
    // The last case shows that sequence 0 with an empty action never matches, even against a reply
    // carrying those same values.
    const std::vector<Case> cases = {
        {"ok", Pending(4, "recording.settings.patch"), Reply(4, "recording.settings.patch", true), true, ""},
        {"failed with message", Pending(4, "recording.settings.patch"),
         Reply(4, "recording.settings.patch", false, "间隔超出范围"), true, "间隔超出范围"},
        {"failed without message", Pending(4, "recording.settings.patch"),
         Reply(4, "recording.settings.patch", false, ""), true, "录制操作失败。"},
        {"other action", Pending(4, "recording.settings.patch"), Reply(4, "recording.export.start", true), false, ""},
        {"older request", Pending(4, "recording.settings.patch"), Reply(3, "recording.settings.patch", false, "x"),
         false, ""},
        {"nothing pending", BriselRecordingRequestState{0, "", true}, Reply(0, "", false, "x"), false, ""},
    };
    for (const Case& c : cases) {
        const BriselRecordingMessageOutcome out = BriselDecideRecordingMessage(FullState(2), c.message, c.request);
        EXPECT_EQ(out.matchedReply, c.matched) << c.name;
        EXPECT_EQ(out.replyStatus, c.status) << c.name;
        // Only a matched reply changes the shown status, so only it asks for a sync.
        EXPECT_EQ(out.needsSync, c.matched) << c.name;
        // A reply carries no state: what is held stays, and nothing about the page's structure changes.
        EXPECT_EQ(out.state, FullState(2)) << c.name;
        EXPECT_FALSE(out.needsRebuild) << c.name;
        EXPECT_FALSE(out.contextChanged) << c.name;
    }
}

TEST(SettingsRecordingTrafficTest, RebuildOnlyWhenThePageStructureMayChange) {
    const BriselRecordingRequestState connected{0, "", true};
    struct Case {
        const char* name;
        json held;
        json message;
        bool rebuild;
        bool context;
    };
    // Only a setting value differs: the export context changes but the rows stay the same.
    json valuesOnly = FullState(3);
    valuesOnly["settings"]["intervalSeconds"] = 30;
    // The document path and the export source path feed both the row structure and the export
    // context, so each changes both.
    json otherDocument = FullState(3);
    otherDocument["document"]["documentPath"] = "C:\\art\\b.psd";
    json otherSource = FullState(3);
    otherSource["paths"]["exportSourcePath"] = "C:\\rec\\b";
    // A finished export of task t1. Repeated updates for the same finished task must not rebuild,
    // while a new task id must.
    json succeeded = FullState(2);
    succeeded["export"] = {{"status", "success"}, {"taskId", "t1"}, {"message", ""}, {"outputPath", "C:\\v\\x.mp4"}};
    // Builds an update without a revision; its outputPath is always empty.
    const auto exportUpdate = [](const char* status, const char* task, const char* message) {
        return json{{"event", "recording.task"},
                    {"export", {{"status", status}, {"taskId", task}, {"message", message}, {"outputPath", ""}}}};
    };
    json exporting = FullState(2);
    exporting["export"] = exportUpdate("exporting", "t1", "10%")["export"];
    // A rebuild follows a change of export status or of finished task id, or the first state
    // arriving into an empty held object. A progress message alone never rebuilds, and no export
    // update changes the context.
    const std::vector<Case> cases = {
        {"values only", FullState(2), valuesOnly, false, true},
        {"same state again", FullState(2), FullState(2), false, false},
        {"document", FullState(2), otherDocument, true, true},
        {"source path", FullState(2), otherSource, true, true},
        {"first state: ready", json::object(), FullState(2), true, true},
        {"export message only", exporting, exportUpdate("exporting", "t1", "40%"), false, false},
        {"export status", exporting, exportUpdate("failure", "t1", "失败"), true, false},
        {"same finished task", succeeded, exportUpdate("success", "t1", "again"), false, false},
        {"new finished task", succeeded, exportUpdate("success", "t2", ""), true, false},
    };
    for (const Case& c : cases) {
        const BriselRecordingMessageOutcome out = BriselDecideRecordingMessage(c.held, c.message, connected);
        EXPECT_FALSE(out.dropped) << c.name;
        EXPECT_EQ(out.needsRebuild, c.rebuild) << c.name;
        EXPECT_EQ(out.contextChanged, c.context) << c.name;
    }
    // An export update replaces only "export".
    const BriselRecordingMessageOutcome out =
        BriselDecideRecordingMessage(exporting, exportUpdate("exporting", "t1", "40%"), connected);
    EXPECT_TRUE(out.needsSync);
    EXPECT_EQ(out.state["settings"], exporting["settings"]);
    EXPECT_EQ(out.state["export"]["message"], "40%");
    // While exporting, the status text is the export message itself.
    EXPECT_EQ(BriselRecordingStatusText(out.state), "40%");
    // Without a connection the page is not ready with or without a state, so a first state changes no structure
    // beyond its document and paths.
    const BriselRecordingRequestState offline{0, "", false};
    // When connected, going from no state to any state makes the page ready, which rebuilds it.
    // Offline the page is unready either way, and bare has no document or paths, so nothing
    // structural changes.
    json bare = json::object();
    bare["settings"] = json::object();
    EXPECT_FALSE(BriselDecideRecordingMessage(json::object(), bare, offline).needsRebuild);
    EXPECT_TRUE(BriselDecideRecordingMessage(json::object(), bare, connected).needsRebuild);
}

TEST(SettingsRecordingTrafficTest, LabelsAndContext) {
    struct Case {
        json document;
        const char* label;
        const char* line;
    };
    // The label shows a path whole, while the line keeps only the file name after the last
    // separator. An empty path on a cloud document reads as the cloud label. documentAvailable
    // false hides even a given path, and an empty object counts as no document.
    const std::vector<Case> cases = {
        {{{"documentAvailable", true}, {"documentPath", "D:/work/画稿.psd"}}, "D:/work/画稿.psd", "当前文档 · 画稿.psd"},
        {{{"documentAvailable", true}, {"documentPath", ""}, {"cloudDocument", true}}, "云文档", "当前文档 · 云文档"},
        {{{"documentAvailable", true}, {"cloudDocument", false}}, "尚未保存的文档", "当前文档 · 云文档"},
        {{{"documentAvailable", false}, {"documentPath", "C:\\a.psd"}}, "没有打开文档", "当前没有打开的文档"},
        {json::object(), "没有打开文档", "当前没有打开的文档"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BriselRecordingDocumentLabel(c.document), c.label) << c.document.dump();
        EXPECT_EQ(BriselRecordingDocumentLine(c.document), c.line) << c.document.dump();
    }
    EXPECT_EQ(BriselRecordingSourceKindLabel("current"), "当前录制");
    EXPECT_EQ(BriselRecordingSourceKindLabel("timeline"), "已有录制");
    EXPECT_EQ(BriselRecordingSourceKindLabel("directory"), "图片序列");
    EXPECT_EQ(BriselRecordingSourceKindLabel("unavailable"), "尚未确认");

    // The context gathers the revision, the whole document section, and the source kind and path
    // from paths. Missing sections give revision 0, an empty document object and empty strings.
    EXPECT_EQ(BriselBuildRecordingExportContext(FullState(7)),
              (json{{"revision", 7},
                    {"document", FullState(7)["document"]},
                    {"source", {{"kind", "current"}, {"path", "C:\\rec\\a"}}}}));
    EXPECT_EQ(BriselBuildRecordingExportContext(json::object()),
              (json{{"revision", 0}, {"document", json::object()}, {"source", {{"kind", ""}, {"path", ""}}}}));
    json succeeded = FullState(1);
    succeeded["export"]["status"] = "success";
    succeeded["export"]["message"] = "done";
    // On success the status text is a fixed exported text, not the message "done".
    EXPECT_EQ(BriselRecordingStatusText(succeeded), "视频已导出");
}

TEST(SettingsRecordingTrafficTest, ExportConfirmationVariantsAndFolders) {
    const json context = BriselBuildRecordingExportContext(FullState(3));
    // The head lists the source kind label, the source directory and the document path, each
    // labelled in both languages.
    const std::string head =
        "来源类型 / Source: 当前录制\n素材目录 / Source directory: C:\\rec\\a\n当前文档 / Current document: C:\\art\\a.psd";
    EXPECT_EQ(BriselExportConfirmationText(context, false),
              head + "\n\n按以上来源与当前导出设置开始导出？\nStart exporting this source with the current export settings?");
    // When ratios are mixed, a three-way prompt follows that explains what Yes, No and Cancel each
    // do.
    EXPECT_EQ(BriselExportConfirmationText(context, true),
              head + "\n\n素材中有不同画布比例。 / The source contains different aspect ratios.\n"
                     "是 / Yes: 自动补边合并输出 / Pad and combine all frames\n"
                     "否 / No: 只导出数量最多的比例组 / Export the largest aspect-ratio group\n"
                     "取消 / Cancel: 返回设置 / Return to Settings");
    struct Case {
        bool mixed;
        BriselConfirmAnswer answer;
        const char* aspect;
    };
    // Without mixed ratios only Yes gives an aspect, "strict". With mixed ratios Yes pads and No
    // keeps the largest group. Other always gives an empty aspect.
    for (const Case& c : std::vector<Case>{{false, BriselConfirmAnswer::Yes, "strict"},
                                           {false, BriselConfirmAnswer::No, ""},
                                           {false, BriselConfirmAnswer::Other, ""},
                                           {true, BriselConfirmAnswer::Yes, "pad"},
                                           {true, BriselConfirmAnswer::No, "majority"},
                                           {true, BriselConfirmAnswer::Other, ""}}) {
        EXPECT_EQ(BriselExportAspectForAnswer(c.mixed, c.answer), c.aspect)
            << c.mixed << " " << static_cast<int>(c.answer);
    }

    json state = FullState(3);
    state["paths"]["frames"] = "C:\\rec\\a\\frames";
    state["export"]["outputPath"] = "D:\\out\\clip.mp4";
    // A folder key is looked up in paths under its own name; a key that is absent, such as
    // "steps", gives an empty folder.
    EXPECT_EQ(BriselRecordingFolderFor(state, "frames"), L"C:\\rec\\a\\frames");
    EXPECT_EQ(BriselRecordingFolderFor(state, "steps"), L"");
    // The export folder is the parent of outputPath. Once that is empty it falls back to the
    // parent of paths.video, so "C:\\v\\a.mp4" gives "C:\\v".
    EXPECT_EQ(BriselRecordingFolderFor(state, "export"), L"D:\\out");
    state["export"]["outputPath"] = "";
    EXPECT_EQ(BriselRecordingFolderFor(state, "export"), L"C:\\v") << "the configured video's folder";
    EXPECT_EQ(BriselRecordingFolderFor(json::object(), "frames"), L"") << "no paths at all";
}

}  // namespace
}  // namespace brisel
