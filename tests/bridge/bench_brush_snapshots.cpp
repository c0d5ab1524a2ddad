// Brush snapshots per second: the plug-in streams "brush.state.snapshot" events over loopback, the
// protocol worker decodes each and publishes it to the brush mailbox, and this thread (as the UI
// tick would) pops them. Beside it: the same decoding and publishing without the socket.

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

std::string BrushEvent(int readVersion) {
    return R"({"event":"brush.state.snapshot","readVersion":)" + std::to_string(readVersion) +
           R"(,"documentAvailable":true,"toolRef":"paintbrushTool","sizeAvailable":true,"sizePx":25.5,
              "opacityAvailable":true,"opacity":0.75,"flowAvailable":true,"flow":1,"hardnessAvailable":true,
              "hardness":0.5,"angleAvailable":true,"angle":-30,"zoom":66.67,"modeAvailable":true,"mode":"multiply"})";
}

double ThroughSocket() {
    brisel::BriselCommandQueue queue(64);
    brisel::BriselBrushStateSnapshotQueue mailbox;
    brisel::BriselProtocolRuntimeServer server(&queue, &mailbox);
    server.SetAuthenticator([](SOCKET, std::string_view) { return true; });
    if (!server.Start(0)) return 0;
    const std::uint16_t port = server.ListeningPort();
    brisel::test::PluginClient client;
    if (!client.Connect(false, port) || !client.Upgrade(brisel::test::PluginUpgradeRequest(port, 1))) return 0;
    while (!server.IsConnected()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const auto start = Clock::now();
    std::thread plugin([&] {
        for (int i = 1; i <= kSnapshots; ++i) client.SendText(BrushEvent(i));
    });
    int popped = 0;
    brisel::BriselBrushStateSnapshot snapshot;
    while (popped < kSnapshots) {
        if (mailbox.PopForConnection(1, &snapshot)) {
            ++popped;
        } else {
            std::this_thread::yield();
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    plugin.join();
    server.Stop();
    return kSnapshots / seconds;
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
    const double streamed = ThroughSocket();
    std::printf("brush snapshots: %d events of %zu bytes\n", kSnapshots, BrushEvent(kSnapshots).size());
    std::printf("  decode + publish + pop, one thread:        %10.0f snapshots/s\n", decoded);
    std::printf("  over loopback through the worker to the UI: %10.0f snapshots/s (%.2f of the decode alone)\n",
                streamed, decoded > 0 ? streamed / decoded : 0.0);
    return decoded > 0 && streamed > 0 ? 0 : 1;
}
