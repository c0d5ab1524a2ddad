/*
 * Groups frames by their reduced width:height ratio, counting frames and keeping the largest width
 * and height seen for each ratio. AddAspectRatioSample builds the list in order of first
 * appearance. AspectRatioGroupComesFirst is the one ordering used both to sort the JSON report and
 * to pick the majority group. For a list built by AddAspectRatioSample, the report's first entry
 * is therefore the group SelectMajorityAspectRatioGroup returns.
 */
#include "recording_addon/aspect_ratio_groups.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace inkreel {
namespace {

// Binary greatest common divisor; both sides are non-zero here.
std::uint32_t GreatestCommonDivisor(std::uint32_t a, std::uint32_t b) {
    int shift = 0;
    // The shared factors of two are stripped first and restored at the end. For 1920x1080, three
    // are stripped, the loop reduces 15 and 135 to 15, and 15 << 3 gives 120.
    while (((a | b) & 1u) == 0) {
        a >>= 1;
        b >>= 1;
        ++shift;
    }
    while ((a & 1u) == 0) a >>= 1;
    while (b != 0) {
        while ((b & 1u) == 0) b >>= 1;
        if (a > b) std::swap(a, b);
        b -= a;
    }
    return a << shift;
}

}  // namespace

std::string AspectRatioKey(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return "0:0";
    const std::uint32_t g = GreatestCommonDivisor(width, height);
    // 1920x1080 divided by 120 gives "16:9". 1280x720 gives the same key, so both sizes fall into
    // one group.
    return std::to_string(width / g) + ":" + std::to_string(height / g);
}

void AddAspectRatioSample(std::vector<AspectRatioGroup>& groups, std::uint32_t width, std::uint32_t height) {
    const std::string key = AspectRatioKey(width, height);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const AspectRatioGroup& g) { return g.key == key; });
    // This is a linear search by key, and a new ratio is appended with zero counts, so the list
    // never holds two groups with one key.
    if (group == groups.end()) group = groups.insert(groups.end(), AspectRatioGroup{key, 0, 0, 0});
    ++group->frameCount;
    group->maxWidth = std::max(group->maxWidth, width);
    group->maxHeight = std::max(group->maxHeight, height);
}

bool AspectRatioGroupComesFirst(const AspectRatioGroup& a, const AspectRatioGroup& b) {
    if (a.frameCount != b.frameCount) return a.frameCount > b.frameCount;
    return a.key < b.key;
}

std::string FormatAspectRatioGroupsJson(std::vector<AspectRatioGroup> groups) {
    // Sorts the by-value copy, so the caller's list keeps its first-appearance order.
    std::sort(groups.begin(), groups.end(), AspectRatioGroupComesFirst);
    std::string text = "[";
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const AspectRatioGroup& group = groups[i];
        if (i > 0) text += ',';
        // The key goes through the JSON library so it is quoted and escaped; the numbers are
        // written as plain digits.
        text += "{\"ratio\":" + nlohmann::json(group.key).dump() + ",\"frameCount\":" + std::to_string(group.frameCount) +
                ",\"maxWidth\":" + std::to_string(group.maxWidth) + ",\"maxHeight\":" + std::to_string(group.maxHeight) +
                "}";
    }
    return text + "]";
}

AspectRatioGroup SelectMajorityAspectRatioGroup(const std::vector<AspectRatioGroup>& groups) {
    if (groups.empty()) return {};
    const AspectRatioGroup* choice = &groups.front();
    for (const AspectRatioGroup& group : groups) {
        // Only a strictly better group replaces the choice, so the front element wins only if no
        // other group beats it.
        if (AspectRatioGroupComesFirst(group, *choice)) choice = &group;
    }
    return *choice;
}

}  // namespace inkreel
