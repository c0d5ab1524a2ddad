#pragma once
// Frames counted by reduced aspect ratio, so a recording whose document was cropped mid-way can
// be reported, padded or filtered by its majority shape.

#include <cstdint>
#include <string>
#include <vector>

namespace inkreel {

struct AspectRatioGroup {
    std::string key;
    std::uint32_t frameCount = 0;
    std::uint32_t maxWidth = 0;
    std::uint32_t maxHeight = 0;
};

// "16:9"; "0:0" when either side is 0.
std::string AspectRatioKey(std::uint32_t width, std::uint32_t height);
// Keeps the order of first appearance.
void AddAspectRatioSample(std::vector<AspectRatioGroup>& groups, std::uint32_t width, std::uint32_t height);
// More frames first, then the smaller key in byte order.
bool AspectRatioGroupComesFirst(const AspectRatioGroup& a, const AspectRatioGroup& b);
std::string FormatAspectRatioGroupsJson(std::vector<AspectRatioGroup> groups);
// An empty group for an empty list.
AspectRatioGroup SelectMajorityAspectRatioGroup(const std::vector<AspectRatioGroup>& groups);

}  // namespace inkreel
