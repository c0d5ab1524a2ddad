/*
 * Parses dotted version texts, compares them component by component, and normalizes SHA-256 digest
 * text to lower-case hex. Comparison and validation both rest on BriselParseVersion.
 */
#include "native/update/update_version.h"

#include <algorithm>

namespace brisel {
namespace {

bool IsVersionSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr int kMaxComponent = 999999;

}  // namespace

bool BriselParseVersion(std::string_view text, std::vector<int>* parts) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsVersionSpace(text[begin])) ++begin;
    while (end > begin && IsVersionSpace(text[end - 1])) --end;
    // Only one leading "v" is skipped, after the space trim. So "v 1" fails, because a space is
    // not a digit.
    if (begin < end && (text[begin] == 'v' || text[begin] == 'V')) ++begin;
    if (begin == end) return false;

    std::vector<int> components;
    size_t at = begin;
    for (;;) {
        // Each component must start with a digit, so "1..2", "1." and ".1" all fail. Leading zeros
        // are kept as values, so "01" reads as 1.
        if (at == end || !IsDigit(text[at])) return false;
        long long value = 0;
        while (at < end && IsDigit(text[at])) {
            value = value * 10 + (text[at] - '0');
            // The value is checked after each digit, so long runs never overflow. "1000000" fails
            // on its seventh digit.
            if (value > kMaxComponent) return false;
            ++at;
        }
        components.push_back(static_cast<int>(value));
        if (at == end) break;
        if (text[at] != '.') return false;
        ++at;
    }
    if (parts != nullptr) *parts = std::move(components);
    return true;
}

int BriselCompareVersions(std::string_view a, std::string_view b) {
    std::vector<int> left;
    std::vector<int> right;
    // An invalid text compares equal, so callers that test for "> 0" treat it as not newer.
    if (!BriselParseVersion(a, &left) || !BriselParseVersion(b, &right)) return 0;
    const size_t count = std::max(left.size(), right.size());
    for (size_t i = 0; i < count; ++i) {
        const int x = i < left.size() ? left[i] : 0;
        const int y = i < right.size() ? right[i] : 0;
        // For example, "2.10" against "2.9" compares 10 with 9 and returns 1, although "2.9" sorts
        // higher as text.
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool BriselIsValidVersionText(std::string_view text) {
    if (text.size() > 64) return false;
    // The view length of 3 keeps the NUL in the set. CR and LF are refused anywhere, even at the
    // ends where the parser would trim them.
    if (text.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos) return false;
    return BriselParseVersion(text, nullptr);
}

std::string BriselNormalizeSha256(std::string_view text) {
    // Any length other than 64 gives "", as does any non-hex character below.
    if (text.size() != 64) return {};
    std::string digest;
    digest.reserve(64);
    for (char c : text) {
        if (IsDigit(c) || (c >= 'a' && c <= 'f')) digest.push_back(c);
        else if (c >= 'A' && c <= 'F') digest.push_back(static_cast<char>(c - 'A' + 'a'));
        else return {};
    }
    return digest;
}

}  // namespace brisel
