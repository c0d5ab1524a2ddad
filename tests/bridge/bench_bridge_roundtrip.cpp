// Round trip of one request and its acknowledgement through the protocol server over loopback,
// beside a bare TCP echo of the same size between the same two threads.

#include "native/bridge/protocol_runtime_server.h"
#include "tests/stand_ins/plugin_client/plugin_client.h"

#include <nlohmann/json.hpp>

#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Rounds run before timing starts and are discarded, so connection set-up and first-use costs stay
// out of the figures.
constexpr int kWarmUp = 50;
constexpr int kRounds = 1000;
// Measured before the worker read ahead of the frame reader and reused its polls within a pass.
constexpr double kBaselineBridgeMicros = 1470;
// The baselines and the goal are only printed beside the measured ratio; nothing compares against
// them.
constexpr double kBaselineEchoMicros = 350;
constexpr double kBaselineRatio = 4.25;
constexpr double kGoalRatio = 1.5;

struct Figures {
    double median = 0;
    double p95 = 0;
    double mean = 0;
};

// Takes the vector by value and sorts the copy; with 1000 rounds the median is element 500 and p95
// is element 950.
Figures Summarise(std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    Figures f;
    f.median = micros[micros.size() / 2];
    f.p95 = micros[micros.size() * 95 / 100];
    for (double m : micros) f.mean += m;
    f.mean /= static_cast<double>(micros.size());
    return f;
}

// Times one request from Enqueue until the server hands back its operation result, with a plug-in
// thread acknowledging each frame; returns zero figures if the server cannot start.
Figures BridgeRoundTrip(size_t* request_bytes) {
    brisel::BriselCommandQueue queue(64);
    brisel::BriselProtocolRuntimeServer server(&queue);
    // Accepts every connection, so the upgrade needs no credential.
    server.SetAuthenticator([](SOCKET, std::string_view) { return true; });
    if (!server.Start(0)) return {};
    const std::uint16_t port = server.ListeningPort();

    std::atomic<bool> done{false};
    std::thread plugin([&] {
        brisel::test::PluginClient client;
        if (!client.Connect(false, port) || !client.Upgrade(brisel::test::PluginUpgradeRequest(port, 1))) return;
        brisel::test::PluginFrame frame;
        while (!done && client.ReadFrame(&frame)) {
            const auto request = nlohmann::json::parse(frame.payload);
            // The acknowledgement carries the request's own "seq", which is what lets the server
            // complete that operation.
            client.SendText("{\"ack\":" + std::to_string(request["seq"].get<std::uint64_t>()) + "}");
        }
    });
    while (!server.IsConnected()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // The same request is sent every round, and its serialized size sets the echo's message size
    // so that the two runs move equal bytes.
    const brisel::BriselPluginRequest request = brisel::BriselMakeBrushParameterCommitRequest(0, 25);
    *request_bytes = brisel::BriselSerializePluginRequest(request).size();
    std::vector<double> micros;
    for (int i = 0; i < kWarmUp + kRounds; ++i) {
        const auto start = Clock::now();
        queue.Enqueue(request, nullptr);
        brisel::BriselOperationResult result;
        while (!server.TakeOperationResult(&result)) std::this_thread::yield();
        const auto took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        // Only rounds after the warm-up are recorded.
        if (i >= kWarmUp) micros.push_back(took);
    }
    // `done` ends the plug-in's loop after its current read; join waits for the thread after the
    // server stops.
    done = true;
    server.Stop();
    plugin.join();
    return Summarise(micros);
}

// Listens on loopback port 0, and getsockname learns the assigned port; the echo thread reads
// exactly `bytes`, then sends them back, with Nagle disabled so small writes go out at once.
Figures BareEcho(size_t bytes) {
    WSADATA data{};
    ::WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int length = sizeof(address);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    ::listen(listener, 1);
    std::thread echo([&] {
        SOCKET peer = ::accept(listener, nullptr, nullptr);
        const BOOL noDelay = TRUE;
        ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
        std::vector<char> buffer(bytes);
        for (;;) {
            size_t got = 0;
            // TCP may deliver fewer bytes than asked for, so recv repeats until the whole message
            // has arrived.
            while (got < bytes) {
                const int n = ::recv(peer, buffer.data() + got, static_cast<int>(bytes - got), 0);
                // A closed or failed peer ends the echo thread; this is how client.Close later
                // lets join return.
                if (n <= 0) {
                    ::closesocket(peer);
                    return;
                }
                got += static_cast<size_t>(n);
            }
            ::send(peer, buffer.data(), static_cast<int>(bytes), 0);
        }
    });
    brisel::test::PluginClient client;
    client.Connect(false, ::ntohs(address.sin_port));
    const std::string message(bytes, 'x');
    std::vector<char> reply(bytes);
    std::vector<double> micros;
    for (int i = 0; i < kWarmUp + kRounds; ++i) {
        const auto start = Clock::now();
        client.SendRaw(message);
        size_t got = 0;
        while (got < bytes) {
            const int n = ::recv(client.Socket(), reply.data() + got, static_cast<int>(bytes - got), 0);
            // On close or error the round stops early and is timed with a partial reply.
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        const auto took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        if (i >= kWarmUp) micros.push_back(took);
    }
    client.Close();
    echo.join();
    ::closesocket(listener);
    ::WSACleanup();
    return Summarise(micros);
}

}  // namespace

int main() {
    size_t bytes = 0;
    const Figures bridge = BridgeRoundTrip(&bytes);
    const Figures echo = BareEcho(bytes);
    std::printf("bench_bridge_roundtrip: %d rounds, request of %zu bytes, loopback IPv4\n", kRounds, bytes);
    std::printf("  request + acknowledgement via protocol server: median %.1f us, p95 %.1f us, mean %.1f us\n",
                bridge.median, bridge.p95, bridge.mean);
    std::printf("  bare socket echo of the same size:            median %.1f us, p95 %.1f us, mean %.1f us\n",
                echo.median, echo.p95, echo.mean);
    // Guards the division when the echo median is zero, for example after a failed run.
    std::printf("  ratio (median): %.2f (baseline %.2f: %.0f us beside %.0f us; goal at most %.1f)\n",
                echo.median > 0 ? bridge.median / echo.median : 0.0, kBaselineRatio,
                kBaselineBridgeMicros, kBaselineEchoMicros, kGoalRatio);
    return 0;
}
