// Test-only child for the crash test: appends frames to a timeline until it is terminated, or clears
// the timeline once.
// Usage: store_crash_writer <outputDir> [clear]

#include "recording_addon/capture_store.h"
#include "recording_addon/clear_recording.h"
#include "recording_addon/frame_write.h"
#include "recording_addon/text_helpers.h"
#include "tests/recording_addon/store_test_support.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <string_view>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 && !(argc == 3 && std::wstring_view(argv[2]) == L"clear")) return 2;
    try {
        if (argc == 3) {
            inkreel::ClearRecording(inkreel::RecordingsRootPath(inkreel::WideToUtf8(std::wstring_view(argv[1]))));
            return 0;
        }
        const inkreel::FrameWriteRequest request = inkreel::test::PngRequest(inkreel::WideToUtf8(std::wstring_view(argv[1])), 256, 256);
        const std::vector<std::uint8_t> pixels = inkreel::test::Pixels(request);
        for (;;) inkreel::RunWriteFrame(request, {pixels.data(), pixels.size()});
    } catch (const std::exception& error) {
        // A leftover of an earlier kill refuses the timeline: the parent sees it on its own scan.
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
