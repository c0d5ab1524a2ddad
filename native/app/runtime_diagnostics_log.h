#pragma once
// The companion's JSON-lines diagnostics log. Every write opens, appends, flushes and closes,
// so the file survives a crash up to its last line. Writing never throws.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace brisel {

inline constexpr std::uint64_t kBriselRuntimeLogMaxBytes = 4194304;  // 4 MiB, per line and per file

class BriselRuntimeDiagnosticsLog {
public:
    // Writes "session.start". An empty path makes every write fail quietly.
    explicit BriselRuntimeDiagnosticsLog(std::wstring path) noexcept;
    // Writes "session.end".
    ~BriselRuntimeDiagnosticsLog();

    BriselRuntimeDiagnosticsLog(const BriselRuntimeDiagnosticsLog&) = delete;
    BriselRuntimeDiagnosticsLog& operator=(const BriselRuntimeDiagnosticsLog&) = delete;

    // Thread-safe; true when the whole line was appended and flushed.
    bool WriteEvent(std::string_view event, std::string_view detail) noexcept;

    const std::wstring& Path() const noexcept { return path_; }

private:
    std::wstring path_;
    std::string start_time_;
    std::mutex mutex_;
};

// Escapes a UTF-8 text for a log string value: quote, backslash and bytes 0x00-0x1F only.
std::string BriselEscapeLogText(std::string_view text);

// "runtime.log" in the "diagnostics" folder beside the settings file; empty for an empty path.
std::wstring BriselRuntimeLogPathForSettings(const std::wstring& settings_file_path);

}  // namespace brisel
