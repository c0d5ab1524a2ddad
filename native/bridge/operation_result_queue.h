#pragma once
// Completions on their way from the protocol worker to the UI thread: first in, first out, no limit.
// A notice (a refusal shown to the user without a request of its own) waits at most once at a time.

#include "native/bridge/plugin_request.h"

#include <deque>
#include <mutex>
#include <string>

namespace brisel {

class BriselOperationResultQueue {
public:
    void Append(BriselOperationResult result);
    // Dropped while an earlier notice still waits.
    void PostNotice(std::string message);
    bool Pop(BriselOperationResult* out);
    void Clear();

private:
    struct Entry {
        BriselOperationResult result;
        bool notice = false;
    };
    std::mutex mutex_;
    std::deque<Entry> entries_;
    bool noticePending_ = false;
};

}  // namespace brisel
