/*
 * Parses the update feed into a manifest and decides what it offers. Parsing is all or nothing: a
 * decode failure, a missing product or status, a wrongly typed member or unacceptable notes reject
 * the whole document. Evaluation requires the expected product, a published status and a valid,
 * newer version. It then picks a release page on the web host and adds a download only when the
 * digest is valid and the download host check holds.
 */
#include "native/update/update_manifest.h"

#include "native/app/json_object_decoder.h"
#include "native/update/update_host_url.h"
#include "native/update/update_version.h"

namespace brisel {
namespace {

using json = nlohmann::json;

// Required members must exist, and Optional members may be absent. Only OptionalOrNull also
// accepts an explicit null, which then leaves the field empty.
enum class Presence { Required, Optional, OptionalOrNull };

// Reads a string member; false when the rule for a missing, null or non-string member is broken.
bool ReadMember(const json& document, std::string_view key, Presence presence, std::string* out) {
    const json* member = BriselFindJsonMember(document, key);
    if (member == nullptr) return presence != Presence::Required;
    if (member->is_null() && presence == Presence::OptionalOrNull) return true;
    return BriselTryGetJsonString(document, key, out);
}

bool IsAcceptableNotes(std::string_view notes) {
    // The limit is in bytes, not characters.
    if (notes.size() > kBriselMaxReleaseNotesBytes) return false;
    for (char c : notes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 127) return false;
        // Control bytes other than tab, LF and CR are refused, and so is DEL. Bytes from 128 up
        // pass, so UTF-8 text is kept.
        if (byte < 32 && byte != '\t' && byte != '\n' && byte != '\r') return false;
    }
    return true;
}

}  // namespace

bool BriselParseUpdateManifest(std::string_view body, BriselUpdateManifest* out) {
    if (out == nullptr) return false;
    json document;
    // The decoder reports its depth and duplicate-member rejections as false here; any other
    // exception still counts as an invalid document.
    try {
        if (!BriselDecodeJsonObject(body, &document)) return false;
    } catch (...) {
        return false;
    }
    BriselUpdateManifest manifest;
    if (!ReadMember(document, "product", Presence::Required, &manifest.product) ||
        !ReadMember(document, "status", Presence::Required, &manifest.status) ||
        !ReadMember(document, "channel", Presence::OptionalOrNull, &manifest.channel) ||
        !ReadMember(document, "version", Presence::OptionalOrNull, &manifest.version) ||
        !ReadMember(document, "release_url", Presence::OptionalOrNull, &manifest.release_url) ||
        !ReadMember(document, "download_url", Presence::OptionalOrNull, &manifest.download_url) ||
        !ReadMember(document, "sha256", Presence::Optional, &manifest.sha256) ||
        !ReadMember(document, "release_notes", Presence::Optional, &manifest.release_notes)) {
        return false;
    }
    // Empty or absent notes pass this check.
    if (!IsAcceptableNotes(manifest.release_notes)) return false;
    *out = std::move(manifest);
    return true;
}

BriselUpdateState BriselEvaluateUpdateManifest(const BriselUpdateManifest& manifest, std::string_view current_version) {
    BriselUpdateState state;
    // Each rejection returns the default state, with available 0 and every text empty.
    if (manifest.product != "brisel-hud" || manifest.status != "published") return state;
    if (!BriselIsValidVersionText(manifest.version)) return state;
    // An older or equal version gives no offer, and so does an unparsable current version, since
    // the comparison then returns 0.
    if (BriselCompareVersions(manifest.version, current_version) <= 0) return state;

    std::string release_page;
    // release_url is preferred. A download_url on the web host can serve as the page instead, and
    // with neither there is no offer at all.
    if (BriselIsWebHostUrl(manifest.release_url)) release_page = manifest.release_url;
    else if (BriselIsWebHostUrl(manifest.download_url)) release_page = manifest.download_url;
    else return state;

    state.available = 1;
    state.version = manifest.version;
    state.releasePageUrl = std::move(release_page);
    state.releaseNotes = manifest.release_notes;

    // An invalid digest or a download URL off the download host keeps the offer but leaves it
    // without a download. Launching the updater then fails, and only the release page path
    // remains.
    std::string digest = BriselNormalizeSha256(manifest.sha256);
    if (!digest.empty() && BriselIsDownloadHostUrl(manifest.download_url)) {
        state.downloadUrl = manifest.download_url;
        state.sha256 = std::move(digest);
    }
    return state;
}

}  // namespace brisel
