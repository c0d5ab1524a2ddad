/*
 * Table-driven tests for the JSON event parsers, each taking an event and an out record and
 * returning whether the event meets its rules. Cases start from one valid event per parser and
 * change or remove a member or two through With; ExpectCases runs each case into a fresh record
 * and finally checks that a null out is refused. After each table, one accepted event is parsed
 * and its record's fields are compared, which pins defaults, trimming and how optional members
 * map.
 */
#include "native/bridge/snapshot_parsers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace brisel {
namespace {

using nlohmann::json;

// A valid event and one change to it; a null value for the change removes the member.
json With(json base, std::initializer_list<std::pair<const char*, json>> changes) {
    // Changes apply in order; a discarded value erases the key, while a JSON null is stored as a
    // null member, which some cases need to tell "missing" from "null".
    for (const auto& [key, value] : changes) {
        if (value.is_discarded()) {
            base.erase(key);
        } else {
            base[key] = value;
        }
    }
    return base;
}
// The discarded value is the marker With treats as "remove this member".
const json kRemoveAction = json(json::value_t::discarded);

struct ParserCase {
    const char* what;
    json event;
    bool accepted;
};

// Every table lists a valid event first, so the last check shows that a null out fails an event
// that would otherwise pass.
template <typename Record>
void ExpectCases(const std::vector<ParserCase>& cases, bool (*parse)(const json&, Record*)) {
    for (const ParserCase& c : cases) {
        Record record;
        EXPECT_EQ(parse(c.event, &record), c.accepted) << c.what << ": " << c.event.dump();
    }
    EXPECT_FALSE(parse(cases.front().event, nullptr));
}

// Hardness is flagged unavailable with no value, and angle -720 shows angles are not limited to
// one turn.
const json kBrushEvent = json::parse(R"({"event":"brush.state.snapshot","readVersion":3,"documentAvailable":true,
    "toolRef":"paintbrushTool","sizeAvailable":true,"sizePx":25,"opacityAvailable":true,"opacity":0.5,
    "flowAvailable":true,"flow":1,"hardnessAvailable":false,"angleAvailable":true,"angle":-720,"zoom":66.5,
    "modeAvailable":true,"mode":"multiply"})");
// The smallest no-document event: readVersion alone besides the flag.
const json kBrushNoDocument = json::parse(R"({"event":"brush.state.snapshot","readVersion":3,"documentAvailable":false})");

// Without a document, only requestSeq may be added; any tool or brush field, zoom included, is
// refused.
TEST(BrushStateSnapshotParser, Rules) {
    // readVersion must be a positive integer no larger than 2^53 - 1, so 9007199254740991 passes
    // while 9007199254740992 and 1.0 fail. Each brush value must be present exactly when its
    // Available flag is true, except that an unavailable mode needs an explicit null member. Size
    // must be positive; opacity and flow lie in 0 to 1; zoom is required and nonzero; mode must be
    // a lowercase name the parser supports.
    ExpectCases<BriselBrushStateSnapshot>(
        {
            {"valid", kBrushEvent, true},
            {"no document", kBrushNoDocument, true},
            {"no document, requestSeq", With(kBrushNoDocument, {{"requestSeq", 9}}), true},
            {"no document, a tool", With(kBrushNoDocument, {{"toolRef", "paintbrushTool"}}), false},
            {"no document, requestSeq and a tool", With(kBrushNoDocument, {{"requestSeq", 9}, {"zoom", 1}}), false},
            {"other event", With(kBrushEvent, {{"event", "color.state.snapshot"}}), false},
            {"readVersion 0", With(kBrushEvent, {{"readVersion", 0}}), false},
            {"readVersion -1", With(kBrushEvent, {{"readVersion", -1}}), false},
            {"readVersion 1.0", With(kBrushEvent, {{"readVersion", 1.0}}), false},
            {"readVersion 2^53", With(kBrushEvent, {{"readVersion", 9007199254740992ull}}), false},
            {"readVersion 2^53 - 1", With(kBrushEvent, {{"readVersion", 9007199254740991ull}}), true},
            {"readVersion missing", With(kBrushEvent, {{"readVersion", kRemoveAction}}), false},
            {"requestSeq 0", With(kBrushEvent, {{"requestSeq", 0}}), false},
            {"documentAvailable as 1", With(kBrushEvent, {{"documentAvailable", 1}}), false},
            {"tool not a tool id", With(kBrushEvent, {{"toolRef", "paintbrush"}}), false},
            {"size unavailable with a size", With(kBrushEvent, {{"sizeAvailable", false}}), false},
            {"size unavailable without", With(kBrushEvent, {{"sizeAvailable", false}, {"sizePx", kRemoveAction}}), true},
            {"hardness unavailable with a value", With(kBrushEvent, {{"hardness", 0.5}}), false},
            {"size available without a value", With(kBrushEvent, {{"sizePx", kRemoveAction}}), false},
            {"size 0", With(kBrushEvent, {{"sizePx", 0}}), false},
            {"size as text", With(kBrushEvent, {{"sizePx", "25"}}), false},
            {"opacity 1.0", With(kBrushEvent, {{"opacity", 1.0}}), true},
            {"opacity 1.0000001", With(kBrushEvent, {{"opacity", 1.0000001}}), false},
            {"flow -0.1", With(kBrushEvent, {{"flow", -0.1}}), false},
            {"zoom 0", With(kBrushEvent, {{"zoom", 0}}), false},
            {"zoom missing", With(kBrushEvent, {{"zoom", kRemoveAction}}), false},
            {"angle flag missing", With(kBrushEvent, {{"angleAvailable", kRemoveAction}}), false},
            {"mode unsupported", With(kBrushEvent, {{"mode", "behind"}}), false},
            {"mode unknown", With(kBrushEvent, {{"mode", "Multiply"}}), false},
            {"mode unavailable, no mode", With(kBrushEvent, {{"modeAvailable", false}, {"mode", kRemoveAction}}), false},
            {"mode unavailable, null", With(kBrushEvent, {{"modeAvailable", false}, {"mode", nullptr}}), true},
            {"mode unavailable, a mode", With(kBrushEvent, {{"modeAvailable", false}}), false},
        },
        &BriselParseBrushStateSnapshot);

    BriselBrushStateSnapshot s;
    ASSERT_TRUE(BriselParseBrushStateSnapshot(With(kBrushEvent, {{"requestSeq", 12}}), &s));
    EXPECT_EQ(s.toolRef, "paintbrushTool");
    EXPECT_EQ(s.sizePx, 25.0);
    EXPECT_FALSE(s.hardnessAvailable);
    EXPECT_EQ(s.angle, -720.0);
    EXPECT_EQ(s.zoom, 66.5);
    EXPECT_EQ(s.mode, "multiply");
    EXPECT_EQ(s.readVersion, 3u);
    EXPECT_EQ(s.requestSeq, 12u);
    // The event carries no connection, so the parser leaves connectionId at 0.
    EXPECT_EQ(s.connectionId, 0u);

    BriselBrushStateSnapshot empty;
    ASSERT_TRUE(BriselParseBrushStateSnapshot(kBrushNoDocument, &empty));
    // Without a document, zoom keeps its default of 100.
    EXPECT_EQ(empty.zoom, 100.0);
    EXPECT_FALSE(empty.documentAvailable);
}

// The background carries an extra a member, and the event is still valid.
const json kColorEvent = json::parse(R"({"event":"color.state.snapshot","rgb":{"r":255,"g":0,"b":12},
    "backgroundRgb":{"r":1,"g":2,"b":3,"a":1},"readVersion":4})");

TEST(ColorStateSnapshotParser, Rules) {
    // At most one of requestSeq and commitSeq, each positive; each channel an integer 0 to 255
    // inside an object; background and readVersion required.
    ExpectCases<BriselColorStateSnapshot>(
        {
            {"valid, neither sequence", kColorEvent, true},
            {"requestSeq", With(kColorEvent, {{"requestSeq", 5}}), true},
            {"commitSeq", With(kColorEvent, {{"commitSeq", 5}}), true},
            {"both sequences", With(kColorEvent, {{"requestSeq", 5}, {"commitSeq", 6}}), false},
            {"commitSeq 0", With(kColorEvent, {{"commitSeq", 0}}), false},
            {"r 256", With(kColorEvent, {{"rgb", {{"r", 256}, {"g", 0}, {"b", 0}}}}), false},
            {"g -1", With(kColorEvent, {{"rgb", {{"r", 0}, {"g", -1}, {"b", 0}}}}), false},
            {"b 1.5", With(kColorEvent, {{"backgroundRgb", {{"r", 0}, {"g", 0}, {"b", 1.5}}}}), false},
            {"rgb an array", With(kColorEvent, {{"rgb", json::array({1, 2, 3})}}), false},
            {"no background", With(kColorEvent, {{"backgroundRgb", kRemoveAction}}), false},
            {"readVersion 0", With(kColorEvent, {{"readVersion", 0}}), false},
        },
        &BriselParseColorStateSnapshot);
    BriselColorStateSnapshot s;
    ASSERT_TRUE(BriselParseColorStateSnapshot(With(kColorEvent, {{"commitSeq", 8}}), &s));
    EXPECT_EQ(s.foreground, (BriselColorStateRgb{255, 0, 12}));
    // The a member is dropped, so background equals plain {1, 2, 3}.
    EXPECT_EQ(s.background, (BriselColorStateRgb{1, 2, 3}));
    EXPECT_EQ(s.commitSeq, 8u);
    EXPECT_EQ(s.readVersion, 4u);
}

const json kTool =
    json::parse(R"({"event":"photoshop.tool.current","toolRef":"moveTool","documentId":7,"quickMaskMode":false})");

TEST(PhotoshopToolSnapshotParser, Rules) {
    // An empty toolRef is allowed, but a nonempty one must be a tool id ("move" fails). documentId
    // must be an integer; when it is 0, quickMaskMode must be null, and otherwise a boolean, never
    // missing.
    ExpectCases<BriselPhotoshopToolSnapshot>(
        {
            {"valid", kTool, true},
            {"empty tool", With(kTool, {{"toolRef", ""}}), true},
            {"not a tool id", With(kTool, {{"toolRef", "move"}}), false},
            {"no document, quick mask false", With(kTool, {{"documentId", 0}}), false},
            {"no document, quick mask null", With(kTool, {{"documentId", 0}, {"quickMaskMode", nullptr}}), true},
            {"quick mask missing", With(kTool, {{"quickMaskMode", kRemoveAction}}), false},
            {"quick mask 0", With(kTool, {{"quickMaskMode", 0}}), false},
            {"documentId 1.5", With(kTool, {{"documentId", 1.5}}), false},
        },
        &BriselParsePhotoshopToolSnapshot);
    BriselPhotoshopToolSnapshot s;
    ASSERT_TRUE(BriselParsePhotoshopToolSnapshot(With(kTool, {{"quickMaskMode", true}}), &s));
    EXPECT_TRUE(s.quickMaskKnown);
    EXPECT_TRUE(s.quickMaskMode);
    EXPECT_EQ(s.documentId, 7u);
    // Parsing null into the same record clears quickMaskKnown, so a stale true does not survive.
    ASSERT_TRUE(BriselParsePhotoshopToolSnapshot(With(kTool, {{"quickMaskMode", nullptr}}), &s));
    EXPECT_FALSE(s.quickMaskKnown);
}

// Builds a valid state, revision 2 with 40 frames and busy and sampling both true, with the timer
// taken from the arguments.
json RecordingEvent(const char* mode, const char* status, bool active, json elapsed, json duration) {
    json event = json::parse(R"({"event":"recording.state","revision":2,
        "recording":{"active":true,"paused":false,"busy":true,"sampling":true,"documentAway":false,"frameCount":40}})");
    event["timer"] = {{"mode", mode}, {"status", status}, {"active", active}, {"elapsedSeconds", elapsed},
                      {"durationSeconds", duration}};
    return event;
}

TEST(RecordingSnapshotParser, Rules) {
    json samplingIdle = RecordingEvent("painting", "idle", false, 0, 0);
    // sampling stays true with busy now false, which must fail.
    samplingIdle["recording"]["busy"] = false;
    json frameFloat = RecordingEvent("painting", "idle", false, 0, 0);
    frameFloat["recording"]["frameCount"] = 1.5;
    json noFrames = RecordingEvent("painting", "idle", false, 0, 0);
    noFrames["recording"]["frameCount"] = 0;
    // Timer mode is painting, stopwatch or countdown and status one of the listed lowercase names;
    // active cannot pair with paused. A countdown needs a positive integer duration with elapsed
    // at most the duration, so 90 of 90 passes and 91 fails. Durations stop at 359999 s, which is
    // 99*3600 + 59*60 + 59; elapsed cannot be negative; frameCount is a non-negative integer.
    ExpectCases<BriselRecordingSnapshot>(
        {
            {"painting", RecordingEvent("painting", "running", true, 12.5, 0), true},
            {"stopwatch with duration 0", RecordingEvent("stopwatch", "paused", false, 3, 0), true},
            {"countdown", RecordingEvent("countdown", "finished", false, 90, 90), true},
            {"countdown 90.5", RecordingEvent("countdown", "running", true, 1, 90.5), false},
            {"countdown elapsed over", RecordingEvent("countdown", "finished", false, 91, 90), false},
            {"countdown 0", RecordingEvent("countdown", "idle", false, 0, 0), false},
            {"active but paused", RecordingEvent("stopwatch", "paused", true, 1, 0), false},
            {"unknown mode", RecordingEvent("Painting", "idle", false, 0, 0), false},
            {"unknown status", RecordingEvent("painting", "stopped", false, 0, 0), false},
            {"duration over 99:59:59", RecordingEvent("stopwatch", "idle", false, 0, 360000), false},
            {"duration 99:59:59", RecordingEvent("stopwatch", "idle", false, 0, 359999), true},
            {"negative elapsed", RecordingEvent("painting", "idle", false, -1, 0), false},
            {"sampling without busy", samplingIdle, false},
            {"frame count not an integer", frameFloat, false},
            {"no frames yet", noFrames, true},
            {"revision missing", With(RecordingEvent("painting", "idle", false, 0, 0), {{"revision", kRemoveAction}}), false},
            {"timer missing", With(RecordingEvent("painting", "idle", false, 0, 0), {{"timer", kRemoveAction}}), false},
        },
        &BriselParseRecordingSnapshot);
    BriselRecordingSnapshot s;
    ASSERT_TRUE(BriselParseRecordingSnapshot(RecordingEvent("countdown", "running", true, 10, 60), &s));
    EXPECT_TRUE(s.valid);
    EXPECT_EQ(s.revision, 2u);
    EXPECT_EQ(s.frameCount, 40u);
    EXPECT_EQ(s.timerMode, "countdown");
    EXPECT_EQ(s.durationSeconds, 60.0);
    // A default-constructed snapshot reports status idle.
    EXPECT_EQ(BriselRecordingSnapshot().timerStatus, "idle");
}

// An element with exactly the two members the list parsers accept.
json Label(const char* tool, std::string label) { return {{"toolRef", tool}, {"label", std::move(label)}}; }

TEST(ToolListParsers, NamesAndToolbarLayout) {
    const json names = {{"event", "tool.names.snapshot"}, {"requestSeq", 3},
                        {"tools", json::array({Label("moveTool", "Move"), Label("handTool", "Hand")})}};
    json thirdMember = names;
    thirdMember["tools"][1]["icon"] = "x";
    // Tool ids must be unique, each element must have exactly toolRef and label, and labels run
    // from 1 to 4096 bytes; an unknown top-level member or requestSeq 0 is refused, while an empty
    // list passes.
    ExpectCases<BriselToolNamesSnapshot>(
        {
            {"valid", names, true},
            {"empty list", With(names, {{"tools", json::array()}}), true},
            {"repeated tool", With(names, {{"tools", json::array({Label("moveTool", "A"), Label("moveTool", "B")})}}), false},
            {"element with a third member", thirdMember, false},
            {"label of 4096 bytes", With(names, {{"tools", json::array({Label("moveTool", std::string(4096, 'x'))})}}), true},
            {"label of 4097 bytes", With(names, {{"tools", json::array({Label("moveTool", std::string(4097, 'x'))})}}), false},
            {"empty label", With(names, {{"tools", json::array({Label("moveTool", "")})}}), false},
            {"fourth member", With(names, {{"extra", 1}}), false},
            {"requestSeq 0", With(names, {{"requestSeq", 0}}), false},
        },
        &BriselParseToolNamesSnapshot);

    // The representative must name one of the group's own tools; the second group in toolbar shows
    // null is allowed.
    const json group = {{"representative", "lassoTool"}, {"tools", json::array({Label("lassoTool", "Lasso"), Label("polySelTool", "Polygonal")})}};
    const json toolbar = {{"event", "toolbar.tools.snapshot"}, {"requestSeq", 4},
                          {"groups", json::array({group, {{"representative", nullptr}, {"tools", json::array({Label("moveTool", "Move")})}}})},
                          {"extraTools", json::array({Label("handTool", "Hand")})}};
    // A tool may appear only once across all groups and extraTools, groups need at least one tool,
    // an empty representative string is refused, and extraTools is required even when empty lists
    // are allowed.
    ExpectCases<BriselToolbarToolsSnapshot>(
        {
            {"valid", toolbar, true},
            {"no groups", With(toolbar, {{"groups", json::array()}}), true},
            {"representative not in its group", With(toolbar, {{"groups", json::array({With(group, {{"representative", "moveTool"}})})}}), false},
            {"empty representative", With(toolbar, {{"groups", json::array({With(group, {{"representative", ""}})})}}), false},
            {"group without tools", With(toolbar, {{"groups", json::array({With(group, {{"tools", json::array()}, {"representative", nullptr}})})}}), false},
            {"group with a third member", With(toolbar, {{"groups", json::array({With(group, {{"name", "x"}})})}}), false},
            {"extra repeats a group's tool", With(toolbar, {{"extraTools", json::array({Label("lassoTool", "Lasso")})}}), false},
            {"two groups share a tool", With(toolbar, {{"groups", json::array({group, group})}}), false},
            {"extraTools missing", With(toolbar, {{"extraTools", kRemoveAction}}), false},
        },
        &BriselParseToolbarToolsSnapshot);
    BriselToolbarToolsSnapshot s;
    ASSERT_TRUE(BriselParseToolbarToolsSnapshot(toolbar, &s));
    ASSERT_EQ(s.groups.size(), 2u);
    EXPECT_EQ(s.groups[0].representative, std::optional<std::string>("lassoTool"));
    // A null representative parses to an empty optional, not to an empty string.
    EXPECT_FALSE(s.groups[1].representative.has_value());
    EXPECT_EQ(s.extraTools, (std::vector<BriselToolLabel>{{"handTool", "Hand"}}));
}

const json kToken = {{"version", 1}, {"kind", "photoshop.brush.name.select"}, {"name", "Soft Round"}};
// displayName is padded to check trimming, and an empty source is accepted and then replaced by
// the parser.
const json kAssign = {{"event", "brush.preset.slot.assign"}, {"bindingId", "b1"}, {"group", 6}, {"slot", 19},
                      {"token", kToken}, {"displayName", " Soft "}, {"source", ""}};
// A thumbnail event has no group or slot and names its asset "asset", while an assign event uses
// "slotAsset".
const json kThumbnail = {{"event", "brush.preset.slot.thumbnail"}, {"bindingId", "b1"},
                         {"asset", {{"kind", "cached-thumbnail"}, {"key", " C:\\t.png "}}}};

TEST(BrushPresetSlotAssignmentParser, Rules) {
    // The token must be an object, not its serialized text, and must itself be valid (version 3
    // fails). Binding ids run from 1 to 128 bytes, group 0 to 6, slot 0 to 19, displayName is
    // required, a source other than empty is refused, and a thumbnail needs a cached-thumbnail
    // asset with a non-blank key.
    ExpectCases<BriselBrushPresetSlotAssignment>(
        {
            {"assign", kAssign, true},
            {"thumbnail", kThumbnail, true},
            {"thumbnail with a placeholder", With(kThumbnail, {{"asset", {{"kind", "placeholder"}}}}), false},
            {"thumbnail without an asset", With(kThumbnail, {{"asset", kRemoveAction}}), false},
            {"thumbnail with a blank key", With(kThumbnail, {{"asset", {{"kind", "cached-thumbnail"}, {"key", "  "}}}}), false},
            {"group 7", With(kAssign, {{"group", 7}}), false},
            {"slot 20", With(kAssign, {{"slot", 20}}), false},
            {"slot -1", With(kAssign, {{"slot", -1}}), false},
            {"binding id of 128 bytes", With(kAssign, {{"bindingId", std::string(128, 'a')}}), true},
            {"binding id of 129 bytes", With(kAssign, {{"bindingId", std::string(129, 'a')}}), false},
            {"empty binding id", With(kAssign, {{"bindingId", ""}}), false},
            {"token missing", With(kAssign, {{"token", kRemoveAction}}), false},
            {"token as text", With(kAssign, {{"token", kToken.dump()}}), false},
            {"invalid token", With(kAssign, {{"token", With(kToken, {{"version", 3}})}}), false},
            {"displayName missing", With(kAssign, {{"displayName", kRemoveAction}}), false},
            {"other source", With(kAssign, {{"source", "library"}}), false},
            {"placeholder asset", With(kAssign, {{"slotAsset", {{"kind", "placeholder"}}}}), true},
            {"unknown asset kind", With(kAssign, {{"slotAsset", {{"kind", "image"}, {"key", "k"}}}}), false},
            {"other event", With(kAssign, {{"event", "brush.preset.slot.result"}}), false},
        },
        &BriselParseBrushPresetSlotAssignment);

    BriselBrushPresetSlotAssignment assign;
    ASSERT_TRUE(BriselParseBrushPresetSlotAssignment(
        With(kAssign, {{"slotAsset", {{"kind", "cached-thumbnail"}, {"key", " k "}}}}), &assign));
    EXPECT_EQ(assign.group, 6);
    EXPECT_EQ(assign.slot, 19);
    EXPECT_EQ(assign.token.tokenName, "Soft Round");
    // " Soft " is trimmed to "Soft", and the empty source became the fixed brush-select source.
    EXPECT_EQ(assign.token.displayName, "Soft");
    EXPECT_EQ(assign.token.source, "photoshop.brush.select");
    EXPECT_TRUE(assign.hasAsset);
    EXPECT_EQ(assign.assetKind, kBriselBrushSlotAssetCachedThumbnail);
    EXPECT_EQ(assign.assetKey, "k");
    EXPECT_FALSE(assign.thumbnailOnly);

    BriselBrushPresetSlotAssignment thumbnail;
    ASSERT_TRUE(BriselParseBrushPresetSlotAssignment(kThumbnail, &thumbnail));
    EXPECT_TRUE(thumbnail.thumbnailOnly);
    // No group was given, so group stays at -1, and the key " C:\t.png " loses its surrounding
    // spaces.
    EXPECT_EQ(thumbnail.group, -1);
    EXPECT_EQ(thumbnail.assetKey, "C:\\t.png");
}

}  // namespace
}  // namespace brisel
