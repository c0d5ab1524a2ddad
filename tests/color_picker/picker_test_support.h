/*
 * Gives tests a command sink that stamps each accepted request with its own sequence number and
 * keeps it, and a fixture that joins a colour edit session to that sink, gathers the session's
 * rejection lines, and seeds it with a connection and a colour snapshot before any test step runs.
 */
#pragma once
// What the picker and slider tests share: a command sink that records what it is asked to send, and
// a colour edit session connected to it with the host's foreground known.

#include <string>
#include <string_view>
#include <vector>

#include "native/color_picker/color_edit_session.h"

namespace brisel::testing {

class RecordingCommandSink : public BriselCommandSink {
public:
    int Enqueue(const BriselPluginRequest& request, std::uint64_t* seqOut) override {
        // While refuseWith is nonzero, each request goes to refused and that code is returned; no
        // sequence number is used up and seqOut is left as it was.
        if (refuseWith != 0) {
            refused.push_back(request);
            return refuseWith;
        }
        BriselPluginRequest copy = request;
        // The caller's seq is replaced: the first accepted request gets 1 and the next gets 2,
        // whatever seq each came with.
        copy.seq = nextSeq++;
        sent.push_back(copy);
        if (seqOut != nullptr) *seqOut = copy.seq;
        return kBriselEnqueueAccepted;
    }
    std::vector<BriselPluginRequest> Commits() const {
        std::vector<BriselPluginRequest> commits;
        for (const BriselPluginRequest& request : sent) {
            if (request.type == kBriselRequestColorCommit) commits.push_back(request);
        }
        return commits;
    }

    std::uint64_t nextSeq = 1;
    int refuseWith = 0;
    std::vector<BriselPluginRequest> sent;
    std::vector<BriselPluginRequest> refused;
};

struct ConnectedSession {
    explicit ConnectedSession(BriselRgb8 foreground = {90, 140, 200})
        : session(&sink, [this](std::string_view line) { rejections.emplace_back(line); }) {
        session.SetConnection(7);
        BriselColorStateSnapshot snapshot;
        snapshot.foreground = {foreground.r, foreground.g, foreground.b};
        snapshot.background = {255, 255, 255};
        snapshot.connectionId = 7;
        snapshot.readVersion = 1;
        snapshot.requestSeq = 1;
        session.ApplyColorStateSnapshot(snapshot, true);
    }
    // Copying is deleted because the session is built with the sink's address and a callback that
    // captures this.
    ConnectedSession(const ConnectedSession&) = delete;
    ConnectedSession& operator=(const ConnectedSession&) = delete;

    RecordingCommandSink sink;
    std::vector<std::string> rejections;
    BriselColorEditSession session;
};

}  // namespace brisel::testing
