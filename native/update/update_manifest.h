#pragma once
// The update feed document and the decision whether it offers a usable newer version.

#include <string>
#include <string_view>

namespace brisel {

// What the update check decided; copied from the checker's worker to the UI thread. UTF-8 texts.
struct BriselUpdateState {
    int available = 0;            // 1 when a newer version is offered; then releasePageUrl is set
    std::string version;          // as written in the feed
    std::string releasePageUrl;   // HTTPS page on the web host
    std::string downloadUrl;      // HTTPS installer on the download host; empty without a valid digest
    std::string sha256;           // 64 lower-case hex digits; empty exactly when downloadUrl is
    std::string releaseNotes;     // at most 2048 bytes
};

// The parsed feed; absent members are empty.
struct BriselUpdateManifest {
    std::string product;
    std::string status;
    std::string channel;
    std::string version;
    std::string release_url;
    std::string download_url;
    std::string sha256;
    std::string release_notes;
};

inline constexpr size_t kBriselMaxReleaseNotesBytes = 2048;

// All or nothing: false leaves *out unchanged. Never throws.
bool BriselParseUpdateManifest(std::string_view body, BriselUpdateManifest* out);

BriselUpdateState BriselEvaluateUpdateManifest(const BriselUpdateManifest& manifest, std::string_view current_version);

}  // namespace brisel
