/*
 * Gives in-process server tests a polling wait, a mutex-guarded store of the server's log lines,
 * and the exact text of a connection-closed line. A test installs LogCapture::Logger in the
 * server, then blocks on WaitFor with a line built by ClosedLine.
 */
#pragma once
// Helpers for tests that run the protocol server in process and talk to it over loopback sockets.

#include "native/bridge/protocol_runtime_server.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brisel::test {

// Polls every 5 ms until the limit passes, then checks once more so a condition that turned true
// during the last sleep still counts; with a zero limit the condition runs exactly once.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// The server's log lines as "event detail".
class LogCapture {
public:
    // The lambda holds a raw this, so the capture must outlive every server given this logger.
    BriselProtocolRuntimeServer::Logger Logger() {
        return [this](std::string_view event, std::string_view detail) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(std::string(event) + " " + std::string(detail));
        };
    }
    bool Has(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& l : lines_) {
            if (l == line) return true;
        }
        return false;
    }
    int Count(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        // rfind from position 0 matches only at the start, so this counts lines beginning with
        // prefix; an empty prefix counts every line.
        for (const auto& l : lines_) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    bool WaitFor(const std::string& line) { return WaitUntil([&] { return Has(line); }); }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Has compares whole lines, so this text must match the server's format exactly: ClosedLine(3, 7,
// "t", "r") gives "protocol.connection.closed connection=3 seq=7 type=t reason=r".
inline std::string ClosedLine(std::uint64_t id, std::uint64_t seq, const char* type, const std::string& reason) {
    return "protocol.connection.closed connection=" + std::to_string(id) + " seq=" + std::to_string(seq) +
           " type=" + type + " reason=" + reason;
}

}  // namespace brisel::test
