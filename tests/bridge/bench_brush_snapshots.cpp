// Brush snapshots per second: the plug-in streams "brush.state.snapshot" events over loopback, the
// protocol worker decodes each and publishes it to the brush mailbox, and this thread (as the UI
// tick would) pops them. Streamed one write per event, the plug-in's writes bound the rate; written
// as bursts of many events per write, the worker's own rate shows. Beside them: the same decoding
// and publishing without the socket.

#include "native/app/json_object_decoder.h"
#include "native/bridge/protocol_runtime_server.h"
#include "native/bridge/snapshot_parsers.h"
#include "tests/stand_ins/plugin_client/plugin_client.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSnapshots = 20000;
constexpr int kStreamed = 2000;
constexpr int kBurstEvents = 50;  // events per write in the burst run
// Measured before the worker read ahead of the frame reader (one system call per frame piece).
constexpr double kBaselinePerSecond = 1211;
constexpr double kBaselineDecodedPerSecond = 47045;
constexpr double kGoalShare = 0.25;

std::string BrushEvent(int readVersion) {
    return R"({"event":"brush.state.snapshot","readVersion":)" + std::to_string(readVersion) +
           R"(,"documentAvailable":true,"toolRef":"paintbrushTool","sizeAvailable":true,"sizePx":25.5,
              "opacityAvailable":true,"opacity":0.75,"flowAvailable":true,"flow":1,"hardnessAvailable":true,
              "hardness":0.5,"angleAvailable":true,"angle":-30,"zoom":66.67,"modeAvailable":true,"mode":"multiply"})";
}

struct Streamed {
    double perSecond = 0;
    double sendSeconds = 0;  // how long the plug-in took to write every frame
};

Streamed ThroughSocket(int eventsPerWrite) {
    brisel::BriselCommandQueue queue(64);
    brisel::BriselBrushStateSnapshotQueue mailbox;
    brisel::BriselProtocolRuntimeServer server(&queue, &mailbox);
    server.SetAuthenticator([](SOCKET, std::string_view) { return true; });
    if (!server.Start(0)) return {};
    const std::uint16_t port = server.ListeningPort();
    brisel::test::PluginClient client;
    if (!client.Connect(false, port) || !client.Upgrade(brisel::test::PluginUpgradeRequest(port, 1))) return {};
    while (!server.IsConnected()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const auto start = Clock::now();
    Streamed figures;
    std::thread plugin([&] {
        std::string burst;
        for (int i = 1; i <= kStreamed; ++i) {
            burst += brisel::test::EncodeClientFrame(1, BrushEvent(i));
            if (i % eventsPerWrite == 0 || i == kStreamed) {
                client.SendRaw(burst);
                burst.clear();
            }
        }
        figures.sendSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    });
    int popped = 0;
    brisel::BriselBrushStateSnapshot snapshot;
    while (popped < kStreamed) {
        if (mailbox.PopForConnection(1, &snapshot)) {
            ++popped;
        } else {
            std::this_thread::yield();
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    plugin.join();
    server.Stop();
    figures.perSecond = kStreamed / seconds;
    return figures;
}

double DecodeAndPublishOnly() {
    brisel::BriselBrushStateSnapshotQueue mailbox;
    const std::string text = BrushEvent(1);
    const auto start = Clock::now();
    brisel::BriselBrushStateSnapshot out;
    for (int i = 0; i < kSnapshots; ++i) {
        nlohmann::json message;
        brisel::BriselBrushStateSnapshot snapshot;
        if (!brisel::BriselDecodeJsonObject(text, &message) || !brisel::BriselParseBrushStateSnapshot(message, &snapshot)) {
            return 0;
        }
        snapshot.connectionId = 1;
        mailbox.Publish(snapshot);
        mailbox.PopForConnection(1, &out);
    }
    return kSnapshots / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
    const double decoded = DecodeAndPublishOnly();
    const Streamed streamed = ThroughSocket(1);
    const Streamed burst = ThroughSocket(kBurstEvents);
    const auto share = [decoded](double rate) { return decoded > 0 ? rate / decoded : 0.0; };
    std::printf("brush snapshot events of %zu bytes\n", BrushEvent(kSnapshots).size());
    std::printf("  decode + publish + pop, one thread (%d):         %10.0f snapshots/s\n", kSnapshots, decoded);
    std::printf("  over loopback through the worker to the UI (%d): %10.0f snapshots/s (%.3f of the decode alone)\n",
                kStreamed, streamed.perSecond, share(streamed.perSecond));
    std::printf("    the plug-in's writes, one per event, alone took %.2f s of the %.2f s\n", streamed.sendSeconds,
                streamed.perSecond > 0 ? kStreamed / streamed.perSecond : 0.0);
    std::printf("  the same, %d events per write (the worker's own rate): %10.0f snapshots/s (%.3f of the decode alone)\n",
                kBurstEvents, burst.perSecond, share(burst.perSecond));
    std::printf("    the plug-in's writes alone took %.2f s of the %.2f s\n", burst.sendSeconds,
                burst.perSecond > 0 ? kStreamed / burst.perSecond : 0.0);
    std::printf("  baseline %.0f snapshots/s beside %.0f decoded (%.3f); goal at least %.2f of the decode alone\n",
                kBaselinePerSecond, kBaselineDecodedPerSecond, kBaselinePerSecond / kBaselineDecodedPerSecond, kGoalShare);
    return decoded > 0 && streamed.perSecond > 0 && burst.perSecond > 0 ? 0 : 1;
}
