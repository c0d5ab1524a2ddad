/*
 * Tests the asynchronous request for Photoshop tool display names. Request queues a plug-in
 * request through a BriselCommandSink and keeps its sequence number as the pending id.
 * HandleResult consumes the matching completion, ApplySnapshot accepts the matching name list, and
 * Cancel drops the pending request. DisplayName shows a loading text, the name or a failure text,
 * depending on how far that sequence got.
 */
#include <gtest/gtest.h>

#include "native/document_toolbar/tool_name_request.h"

namespace brisel {
namespace {

// Records every request, refused ones too, and returns the refuse code when it is nonzero;
// otherwise it hands out sequence numbers counting up from 41.
class RecordingSink : public BriselCommandSink {
public:
    int Enqueue(const BriselPluginRequest& request, std::uint64_t* seqOut) override {
        requests.push_back(request);
        if (refuse != 0) return refuse;
        if (seqOut != nullptr) *seqOut = ++lastSeq;
        return 0;
    }
    std::vector<BriselPluginRequest> requests;
    int refuse = 0;
    std::uint64_t lastSeq = 40;
};

// By default the completion matches the tool-names request on connection 7 with kind 28, so each
// check below varies one field.
BriselOperationResult Completion(std::uint64_t seq, int status, std::uint64_t connection = 7, int kind = 28) {
    BriselOperationResult r;
    r.seq = seq;
    r.kind = kind;
    r.status = status;
    r.connectionId = connection;
    r.message = "plug-in said no";
    return r;
}

TEST(ToolNameRequest, NamesArriveForThePendingRequestOnly) {
    RecordingSink sink;
    std::vector<std::uint64_t> cancelled;
    BriselToolNameRequest names;
    names.cancelHandler = [&](std::uint64_t id) { cancelled.push_back(id); };
    names.connectionId = 7;
    names.Request(&sink);
    ASSERT_EQ(sink.requests.size(), 1u);
    EXPECT_EQ(sink.requests[0].type, kBriselRequestToolNames);
    EXPECT_EQ(sink.requests[0].connectionId, 7u);
    EXPECT_EQ(names.pendingRequestId, 41u);
    EXPECT_EQ(names.DisplayName("moveTool"), "Loading tool name...");

    // Completions of other requests are not consumed; the request's own success changes nothing.
    EXPECT_FALSE(names.HandleResult(Completion(41, 0, 7, 27)));
    EXPECT_FALSE(names.HandleResult(Completion(40, 0)));
    EXPECT_FALSE(names.HandleResult(Completion(41, 0, 8)));
    // A completion is consumed only when its sequence, kind and connection all match. A successful
    // one keeps the request pending for the snapshot that carries the names.
    EXPECT_TRUE(names.HandleResult(Completion(41, 0)));
    EXPECT_EQ(names.pendingRequestId, 41u);

    // A snapshot is accepted only once, and only for the pending id on the request's connection.
    EXPECT_FALSE(names.ApplySnapshot({40, 7, {{"moveTool", "old"}}})) << "older request";
    EXPECT_FALSE(names.ApplySnapshot({41, 8, {{"moveTool", "other connection"}}}));
    EXPECT_TRUE(names.ApplySnapshot({41, 7, {{"moveTool", "移动工具"}, {"handTool", "抓手工具"}}}));
    EXPECT_FALSE(names.ApplySnapshot({41, 7, {{"moveTool", "second"}}})) << "a second snapshot is ignored";
    EXPECT_EQ(names.DisplayName("moveTool"), "移动工具");
    // After the snapshot, ids missing from the list report unavailable rather than loading.
    EXPECT_EQ(names.DisplayName("zoomTool"), "Tool name unavailable in Photoshop.");

    // The id stays pending after the snapshot, so Cancel still passes 41 to the handler and resets
    // the display to loading.
    names.Cancel();
    EXPECT_EQ(cancelled, std::vector<std::uint64_t>{41});
    EXPECT_EQ(names.DisplayName("moveTool"), "Loading tool name...");
    names.Cancel();
    EXPECT_EQ(cancelled.size(), 1u) << "nothing pending, nothing to cancel";
}

// A zero connection id or a null sink never reaches the sink. A refused enqueue is recorded but
// leaves nothing pending. A failed or closed completion clears the pending id and shows the
// result's message.
TEST(ToolNameRequest, FailuresBecomeTheStatusText) {
    RecordingSink sink;
    const struct {
        std::uint64_t connection;
        bool withSink;
        int refuse;
        int completionStatus;  // -1: none
        const char* shown;
        std::size_t queued;
    } cases[] = {
        {0, true, 0, -1, "Tool name unavailable: Photoshop is not connected.", 0},
        {7, false, 0, -1, "Tool name unavailable: Photoshop is not connected.", 0},
        {7, true, 1, -1, "Tool name unavailable: metadata request could not be queued.", 1},
        {7, true, 0, kBriselOperationFailed, "Tool name unavailable: plug-in said no", 1},
        {7, true, 0, kBriselOperationConnectionClosed, "Tool name unavailable: plug-in said no", 1},
    };
    for (const auto& c : cases) {
        sink.requests.clear();
        // One sink serves every case, so its counter keeps growing; lastSeq still names the most
        // recent accepted request.
        sink.refuse = c.refuse;
        BriselToolNameRequest names;
        names.connectionId = c.connection;
        names.Request(c.withSink ? &sink : nullptr);
        EXPECT_EQ(sink.requests.size(), c.queued);
        if (c.completionStatus >= 0) {
            EXPECT_TRUE(names.HandleResult(Completion(names.pendingRequestId, c.completionStatus)));
            EXPECT_EQ(names.pendingRequestId, 0u);
            // With nothing pending, even a snapshot for the request that just failed is rejected.
            EXPECT_FALSE(names.ApplySnapshot({sink.lastSeq, 7, {{"moveTool", "late"}}}));
        } else {
            EXPECT_EQ(names.pendingRequestId, 0u);
        }
        EXPECT_EQ(names.DisplayName("moveTool"), c.shown);
    }
}

}  // namespace
}  // namespace brisel
