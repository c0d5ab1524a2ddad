#pragma once
// The FFmpeg stand-in as the export tests drive it: a script for the scripted mode, the arguments
// it received and whether its process is gone.

#include "recording_addon/export_model.h"
#include "tests/recording_addon/store_test_support.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace inkreel::test {

// ffmpeg.exe where the add-on looks for it from this test executable.
std::filesystem::path StandInFfmpegPath();

// The export source a timeline preparation would give for the frames recorded under `root`, with
// its folders made; the output size is the frames' size.
ExportSource TimelineExportSource(const std::filesystem::path& root, bool jpeg, std::uint32_t width,
                                  std::uint32_t height);

// Makes the stand-in follow `script` for the object's life (commands in ffmpeg_stand_in.cpp).
class ScriptedFfmpeg {
public:
    ScriptedFfmpeg(const brisel::test::ScratchFolder& folder, const std::string& script);
    ScriptedFfmpeg(const ScriptedFfmpeg&) = delete;
    ScriptedFfmpeg& operator=(const ScriptedFfmpeg&) = delete;

    std::vector<std::string> Arguments() const;
    // The names in the input folder while FFmpeg ran, sorted.
    std::vector<std::string> Inputs() const;
    // True once the stand-in has run "record-pid".
    bool Started() const;
    // True when the process that ran "record-pid" no longer runs.
    bool ProcessHasEnded() const;

private:
    std::wstring script_;
    brisel::test::ScopedEnvironmentVariable variable_;
};

}  // namespace inkreel::test
