/*
 * Table-driven checks of the incoming-message validators and the recording-message queue. Each
 * case takes a valid base message, changes or removes one member through a JSON pointer, and
 * states whether the validator must accept the result, which pins member counts, byte limits,
 * types and allowed values. The queue tests show which queued recording messages a newer one drops
 * and how the 32-entry cap interacts with that.
 */
#include "native/bridge/incoming_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace brisel {
namespace {

using nlohmann::json;

// Sets (or, with a discarded value, removes) one member at a JSON pointer.
json Changed(json base, const char* pointer, json value) {
    // The parent pointer and last token let a member be erased from its containing object, since a
    // pointer alone can only be assigned through.
    const json::json_pointer path(pointer);
    if (value.is_discarded()) {
        base[path.parent_pointer()].erase(path.back());
    } else {
        base[path] = std::move(value);
    }
    return base;
}
// Parsed messages never hold a discarded value, so one can serve as the marker that tells Changed
// to delete the member.
const json kRemove = json(json::value_t::discarded);

struct Case {
    const char* what;
    json message;
    bool valid;
};

// Only settings.open is accepted, with a payload holding only a page. The page may be empty or a
// known lower-case name, and it is compared byte for byte, so "General" fails and so do 17 bytes
// or an embedded NUL.
TEST(ProductActionValidation, OnlySettingsOpenWithAKnownPage) {
    const json open = json::parse(R"({"event":"product.action","action":"settings.open","payload":{"page":"brushes"}})");
    const Case cases[] = {
        {"brushes page", open, true},
        {"empty page", Changed(open, "/payload/page", ""), true},
        {"account page", Changed(open, "/payload/page", "account"), true},
        {"unknown page", Changed(open, "/payload/page", "shortcuts"), false},
        {"page in another case", Changed(open, "/payload/page", "General"), false},
        {"page over 16 bytes", Changed(open, "/payload/page", "recordingrecordin"), false},
        {"page with a NUL", Changed(open, "/payload/page", std::string("color\0", 6)), false},
        {"second payload member", Changed(open, "/payload/tab", 1), false},
        {"payload not an object", Changed(open, "/payload", "brushes"), false},
        {"other action", Changed(open, "/action", "settings.close"), false},
        {"fourth member", Changed(open, "/extra", true), false},
        {"other event", Changed(open, "/event", "product.actions"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(BriselValidateProductAction(c.message), c.valid) << c.what;
}

// A valid task with five members and an 11-member progress object. The cases push each member just
// past its limit.
const json kExport = json::parse(R"({"taskId":"t1","status":"exporting","outputPath":"C:\\out.mp4","message":"",
    "progress":{"percent":50,"frame":120,"fps":30,"outTimeSeconds":4,"targetDurationSeconds":8,
                "totalSizeBytes":1024,"parsed":true,"schema":"ffmpeg-progress","status":"continue",
                "bitrate":"800kbits/s","speed":"1.5x"}})");

TEST(ExportTaskValidation, MembersLimitsAndProgress) {
    // 11 progress members plus phase, extra1 and extra2 make 14, which is accepted. A fifteenth
    // makes the progress object fail.
    json fourteen = kExport;
    fourteen["progress"]["phase"] = "encode";
    fourteen["progress"]["extra1"] = 1;
    fourteen["progress"]["extra2"] = 2;
    json fifteen = fourteen;
    fifteen["progress"]["extra3"] = 3;
    const Case cases[] = {
        {"exporting", kExport, true},
        {"progress null", Changed(kExport, "/progress", nullptr), true},
        {"progress missing", Changed(kExport, "/progress", kRemove), false},
        {"sixth member", Changed(kExport, "/extra", 1), false},
        {"unknown status", Changed(kExport, "/status", "cancelled"), false},
        {"task id of 128 bytes", Changed(kExport, "/taskId", std::string(128, 't')), true},
        {"task id of 129 bytes", Changed(kExport, "/taskId", std::string(129, 't')), false},
        {"output path of 32761 bytes", Changed(kExport, "/outputPath", std::string(32761, 'p')), false},
        {"message of 4097 bytes", Changed(kExport, "/message", std::string(4097, 'm')), false},
        {"percent 100.5", Changed(kExport, "/progress/percent", 100.5), false},
        {"frame negative", Changed(kExport, "/progress/frame", -1), false},
        {"size 2^53", Changed(kExport, "/progress/totalSizeBytes", 9007199254740992.0), false},
        {"parsed missing", Changed(kExport, "/progress/parsed", kRemove), false},
        {"speed a number", Changed(kExport, "/progress/speed", 1.5), false},
        {"phase of 64 bytes", Changed(kExport, "/progress/phase", std::string(64, 'p')), true},
        {"phase of 65 bytes", Changed(kExport, "/progress/phase", std::string(65, 'p')), false},
        {"phase null", Changed(kExport, "/progress/phase", nullptr), false},
        {"14 progress members", fourteen, true},
        {"15 progress members", fifteen, false},
    };
    for (const Case& c : cases) EXPECT_EQ(BriselValidateExportTask(c.message), c.valid) << c.what;
}

// A valid settings message with seven top-level members and nine settings. Quality and export are
// both available, so both reasons are empty.
const json kSettings = json::parse(R"({"event":"recording.settings","revision":3,
    "settings":{"intervalSeconds":2,"idleCaptureDelaySeconds":1.5,"idleCaptureMaxWaitSeconds":10,
                "exportDurationMinutes":1,"exportDurationRemainder":0,"exportHoldSeconds":3,
                "paintingTimerTimeoutSeconds":30,"exportMaxWidth":1920,"frameQualityPreset":"high"},
    "document":{"documentPath":"C:\\art.psd","documentId":"17","cloudDocument":false,"documentAvailable":true},
    "paths":{"output":"C:\\rec","frames":"C:\\rec\\frames","steps":"C:\\rec\\steps","exportSource":"",
             "exportSourcePath":"","video":"C:\\rec\\video.mp4","exportSourceKind":"current"},
    "capabilities":{"settings":true,"quality":true,"resolution":true,"output":true,"clear":true,"export":true,
                    "mixedAspect":false,"qualityUnavailableReason":"","exportUnavailableReason":""},
    "export":{"taskId":"","status":"idle","outputPath":"","message":"","progress":null}})");

TEST(RecordingMessageValidation, Settings) {
    // Marking quality unavailable requires a non-empty reason. Only then may the preset be empty.
    json noQuality = Changed(kSettings, "/capabilities/quality", false);
    noQuality["capabilities"]["qualityUnavailableReason"] = "Needs a newer Photoshop";
    const Case cases[] = {
        {"valid", kSettings, true},
        {"eighth member", Changed(kSettings, "/extra", 1), false},
        {"revision -1", Changed(kSettings, "/revision", -1), false},
        {"interval over a day", Changed(kSettings, "/settings/intervalSeconds", 86400.5), false},
        {"max width missing", Changed(kSettings, "/settings/exportMaxWidth", kRemove), false},
        {"unknown preset", Changed(kSettings, "/settings/frameQualityPreset", "ultra"), false},
        {"empty preset while quality works", Changed(kSettings, "/settings/frameQualityPreset", ""), false},
        {"no quality, reason given", noQuality, true},
        {"no quality, empty preset", Changed(noQuality, "/settings/frameQualityPreset", ""), true},
        {"no quality, no reason", Changed(kSettings, "/capabilities/quality", false), false},
        {"quality with a reason", Changed(kSettings, "/capabilities/qualityUnavailableReason", "x"), false},
        {"export missing, no reason", Changed(kSettings, "/capabilities/export", false), false},
        {"export reason of 256 bytes",
         Changed(Changed(kSettings, "/capabilities/export", false), "/capabilities/exportUnavailableReason",
                 std::string(256, 'r')),
         true},
        {"export reason of 257 bytes",
         Changed(Changed(kSettings, "/capabilities/export", false), "/capabilities/exportUnavailableReason",
                 std::string(257, 'r')),
         false},
        {"mixedAspect missing", Changed(kSettings, "/capabilities/mixedAspect", kRemove), false},
        {"unknown source kind", Changed(kSettings, "/paths/exportSourceKind", "cloud"), false},
        {"video path missing", Changed(kSettings, "/paths/video", kRemove), false},
        {"document id of 129 bytes", Changed(kSettings, "/document/documentId", std::string(129, '1')), false},
        {"cloudDocument as text", Changed(kSettings, "/document/cloudDocument", "no"), false},
        {"paths not an object", Changed(kSettings, "/paths", json::array()), false},
        {"invalid export task", Changed(kSettings, "/export/status", "done"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(BriselValidateRecordingMessage(c.message), c.valid) << c.what;

    // Nine settings plus 16 added ones make 25, which is rejected. Removing one leaves 24, which
    // is accepted.
    json settings25 = kSettings;
    for (int i = 0; i < 16; ++i) settings25["settings"]["x" + std::to_string(i)] = i;
    EXPECT_FALSE(BriselValidateRecordingMessage(settings25));
    settings25["settings"].erase("x15");
    EXPECT_TRUE(BriselValidateRecordingMessage(settings25));
}

TEST(RecordingMessageValidation, RepliesAndTasks) {
    // A reply must have an integer requestSeq (0 allowed, 1.0 not), an action of at most 64 bytes
    // and a boolean ok.
    const json reply = json::parse(R"({"event":"recording.reply","requestSeq":4,"action":"recording.toggle","ok":true,"message":""})");
    const json task = {{"event", "recording.task"}, {"export", kExport}};
    const Case cases[] = {
        {"reply", reply, true},
        {"reply with requestSeq 0", Changed(reply, "/requestSeq", 0), true},
        {"reply with requestSeq 1.0", Changed(reply, "/requestSeq", 1.0), false},
        {"reply with an action of 65 bytes", Changed(reply, "/action", std::string(65, 'a')), false},
        {"reply with ok as 1", Changed(reply, "/ok", 1), false},
        {"reply with a sixth member", Changed(reply, "/extra", 1), false},
        {"task", task, true},
        {"task with a third member", Changed(task, "/extra", 1), false},
        {"task with an invalid export", Changed(task, "/export/progress", kRemove), false},
        {"other event", Changed(reply, "/event", "recording.failure"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(BriselValidateRecordingMessage(c.message), c.valid) << c.what;
}

TEST(MemberChecks, TextUnsignedAndRange) {
    // n is 2^53 − 1 and big is 2^53, the bounds for BriselHasJsonSafeUnsigned. f parses as a
    // floating value and is rejected as unsigned even though it is whole.
    const json object = json::parse(R"({"text":"abc","n":9007199254740991,"big":9007199254740992,"neg":-1,
        "f":2.0,"s":"1","nan":null})");
    // The limit is inclusive: "abc" fits 3 bytes but not 2, and a non-string member never counts
    // as text.
    EXPECT_TRUE(BriselHasJsonText(object, "text", 3));
    EXPECT_FALSE(BriselHasJsonText(object, "text", 2));
    EXPECT_FALSE(BriselHasJsonText(object, "n", 100));
    EXPECT_FALSE(BriselHasJsonText(object, "missing", 100));
    EXPECT_TRUE(BriselHasJsonSafeUnsigned(object, "n"));
    EXPECT_FALSE(BriselHasJsonSafeUnsigned(object, "big"));
    EXPECT_FALSE(BriselHasJsonSafeUnsigned(object, "neg"));
    EXPECT_FALSE(BriselHasJsonSafeUnsigned(object, "f"));
    EXPECT_FALSE(BriselHasJsonSafeUnsigned(object, "s"));
    // Both range bounds are inclusive, and a string or null member is outside every range.
    EXPECT_TRUE(BriselJsonNumberInRange(object, "f", 2.0, 2.0));
    EXPECT_TRUE(BriselJsonNumberInRange(object, "neg", -1.0, 0.0));
    EXPECT_FALSE(BriselJsonNumberInRange(object, "f", 0.0, 1.5));
    EXPECT_FALSE(BriselJsonNumberInRange(object, "s", 0.0, 10.0));
    EXPECT_FALSE(BriselJsonNumberInRange(object, "nan", 0.0, 10.0));
    // A non-object yields false rather than throwing.
    EXPECT_FALSE(BriselHasJsonText(json::array(), "text", 10));
}

// Builds a valid task message whose id and status are the only parts that vary.
json Task(const char* id, const char* status) {
    json message = {{"event", "recording.task"}, {"export", kExport}};
    message["export"]["taskId"] = id;
    message["export"]["status"] = status;
    return message;
}

// Renders the queue as one token per message. A task shows as id:status, anything else as its
// event name without the 10-byte "recording." prefix plus its revision, so settings at revision 3
// prints "settings3".
std::string Describe(const std::deque<json>& queue) {
    std::string out;
    for (const json& m : queue) {
        const std::string event = m["event"];
        out += event == "recording.task" ? m["export"]["taskId"].get<std::string>() + ":" + m["export"]["status"].get<std::string>()
                                         : event.substr(10) + (m.contains("revision") ? std::to_string(m["revision"].get<int>()) : "");
        out += " ";
    }
    return out;
}

// Three settings revisions leave only the newest. Once a:success arrives, no earlier a:exporting
// remains ahead of b, while the a:exporting sent after it is queued behind the success instead of
// replacing it.
TEST(RecordingMessageQueue, SupersededMessagesAreDropped) {
    std::deque<json> queue;
    for (int revision = 1; revision <= 3; ++revision) {
        ASSERT_TRUE(BriselQueueRecordingMessage(&queue, Changed(kSettings, "/revision", revision)));
    }
    ASSERT_TRUE(BriselQueueRecordingMessage(&queue, Task("a", "exporting")));
    ASSERT_TRUE(BriselQueueRecordingMessage(&queue, Task("a", "exporting")));
    ASSERT_TRUE(BriselQueueRecordingMessage(&queue, Task("b", "exporting")));
    ASSERT_TRUE(BriselQueueRecordingMessage(&queue, Task("a", "success")));
    ASSERT_TRUE(BriselQueueRecordingMessage(&queue, Task("a", "exporting")));
    EXPECT_EQ(Describe(queue), "settings3 b:exporting a:success a:exporting ");
}

TEST(RecordingMessageQueue, At32RepliesOnlyASupersedingMessageFits) {
    const json reply = json::parse(R"({"event":"recording.reply","requestSeq":1,"action":"a","ok":true,"message":""})");
    std::deque<json> queue;
    // One settings message plus 31 replies fill the queue to its cap of 32.
    ASSERT_TRUE(BriselQueueRecordingMessage(&queue, kSettings));
    for (int i = 1; i < 32; ++i) ASSERT_TRUE(BriselQueueRecordingMessage(&queue, reply));
    EXPECT_FALSE(BriselQueueRecordingMessage(&queue, reply));
    // A newer settings message still fits at the cap because it drops the queued one. The size
    // stays 32 and the new revision sits at the back.
    EXPECT_TRUE(BriselQueueRecordingMessage(&queue, Changed(kSettings, "/revision", 4)));
    EXPECT_EQ(queue.size(), 32u);
    EXPECT_EQ(queue.back()["revision"], 4);
    queue.pop_front();
    // Popping one entry frees room for a reply, and a null queue is refused outright.
    EXPECT_TRUE(BriselQueueRecordingMessage(&queue, reply));
    EXPECT_FALSE(BriselQueueRecordingMessage(nullptr, reply));
}

}  // namespace
}  // namespace brisel
