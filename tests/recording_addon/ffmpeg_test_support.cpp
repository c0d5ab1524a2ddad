#include "tests/recording_addon/ffmpeg_test_support.h"

#include "recording_addon/ffmpeg_export.h"
#include "recording_addon/timeline_scan.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

namespace inkreel::test {

std::filesystem::path StandInFfmpegPath() {
    // The path is resolved from this test executable, so an empty result means no ffmpeg.exe sits
    // where the add-on would look.
    const std::filesystem::path path = ResolveFfmpegPath(CurrentModulePath());
    if (path.empty()) throw std::runtime_error("the FFmpeg stand-in is not where the add-on looks for it");
    return path;
}

ExportSource TimelineExportSource(const std::filesystem::path& root, bool jpeg, std::uint32_t width,
                                  std::uint32_t height) {
    ExportSource source;
    source.scratchDir = root / L"exports" / L"temp";
    source.exportsDir = root / L"exports";
    source.logsDir = root / L"logs";
    // The scratch folder lies inside exports, so creating it also creates exportsDir. The
    // reference metadata is taken from the first committed frame, so root must already hold at
    // least one frame.
    std::filesystem::create_directories(source.scratchDir);
    std::filesystem::create_directories(source.logsDir);
    source.frames = ReadCommittedFrames(root, nullptr);
    source.referenceMetadata = source.frames.front().metadata;
    source.inputFrameStorageFormat = jpeg ? "jpeg" : "png";
    source.inputFrameExtension = jpeg ? ".jpg" : ".png";
    source.outputWidth = width;
    source.outputHeight = height;
    source.sourceType = "timeline";
    source.sourcePath = root;
    return source;
}

// The environment variable points at script_ for the object's lifetime. The three result files are
// deleted first so that results left in the same folder by an earlier run cannot pass for this
// one.
ScriptedFfmpeg::ScriptedFfmpeg(const brisel::test::ScratchFolder& folder, const std::string& script)
    : script_(folder.Join(L"stand_in_script.txt")), variable_(L"BRISEL_FFMPEG_STAND_IN_SCRIPT", &script_) {
    ::DeleteFileW((script_ + L".arguments").c_str());
    ::DeleteFileW((script_ + L".pid").c_str());
    ::DeleteFileW((script_ + L".inputs").c_str());
    if (!brisel::test::WriteFileBytes(script_, script)) throw std::runtime_error("script write failed");
}

std::vector<std::string> ScriptedFfmpeg::Arguments() const {
    std::string text;
    if (!brisel::test::ReadFileBytes(script_ + L".arguments", &text)) return {};
    return brisel::test::SplitLines(text);
}

std::vector<std::string> ScriptedFfmpeg::Inputs() const {
    std::string text;
    if (!brisel::test::ReadFileBytes(script_ + L".inputs", &text)) return {};
    std::vector<std::string> names = brisel::test::SplitLines(text);
    std::sort(names.begin(), names.end());
    return names;
}

bool ScriptedFfmpeg::Started() const { return brisel::test::FileExists(script_ + L".pid"); }

// Throws when no pid was recorded. A process that can no longer be opened counts as ended, and the
// wait uses a zero timeout, so the check only polls.
bool ScriptedFfmpeg::ProcessHasEnded() const {
    std::string pid;
    if (!brisel::test::ReadFileBytes(script_ + L".pid", &pid)) throw std::runtime_error("no pid recorded");
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid)));
    if (process == nullptr) return true;
    const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

}  // namespace inkreel::test
