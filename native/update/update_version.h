#pragma once
// Version texts of the update feed and the deferred-version record, and the installer digest text.

#include <string>
#include <string_view>
#include <vector>

namespace brisel {

// The product's own version; the feed is judged against it.
inline constexpr std::string_view kBriselCurrentVersion = "2.1.3";

// Optional white space, an optional "v"/"V", dot-separated decimal components (each at most
// 999999), optional white space. On success *parts holds the components.
bool BriselParseVersion(std::string_view text, std::vector<int>* parts);

// -1, 0 or 1; missing components count as 0 ("2.1" equals "2.1.0"); 0 when either text is invalid.
int BriselCompareVersions(std::string_view a, std::string_view b);

// At most 64 bytes, no NUL, CR or LF, and the grammar of BriselParseVersion.
bool BriselIsValidVersionText(std::string_view text);

// 64 hexadecimal digits in either case, returned in lower case; anything else gives "".
std::string BriselNormalizeSha256(std::string_view text);

}  // namespace brisel
