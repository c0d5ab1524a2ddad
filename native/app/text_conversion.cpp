/*
 * Converts between UTF-8 and 16-bit wide strings by decoding one scalar value at a time into a
 * char32_t and encoding it again. Each public function calls DecodeUtf8 or DecodeWide in a loop
 * until the input is used up. The strict forms return nullopt on the first failed decode. The
 * replacing forms emit one U+FFFD per failed decode and go on. The validity check only decodes.
 * Both decoders always advance pos by at least one unit, so every loop ends.
 */
#include "native/app/text_conversion.h"

namespace brisel {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar value at `pos`; gives false for an invalid sequence and advances past
// the longest invalid prefix (at least one byte), as the Unicode "maximal subpart" practice does.
bool DecodeUtf8(std::string_view text, size_t& pos, char32_t& out) {
    // Callers guarantee pos < text.size(); only the bytes after the lead are bounds-checked, in
    // the loop below.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        out = lead;
        ++pos;
        return true;
    }
    size_t length = 0;
    char32_t value = 0;
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 are left out because they could only begin an overlong two-byte form; F5 and above
    // fall to the else branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        // Narrowing the second byte's range rejects overlong forms (E0, F0), surrogates (ED) and
        // values above U+10FFFF (F4), so no check is needed after decoding.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        ++pos;
        return false;
    }
    size_t i = 1;
    for (; i < length; ++i) {
        if (pos + i >= text.size()) break;
        const unsigned char next = byte(pos + i);
        const unsigned char lo = (i == 1) ? low : 0x80;
        const unsigned char hi = (i == 1) ? high : 0xBF;
        if (next < lo || next > hi) break;
        // Example: E2 82 AC gives value 2, then 0x82, then 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    // On failure pos moves past the lead and the continuation bytes that were valid, so the
    // offending byte is read again as a new start. Example: E0 80 fails at i = 1, pos advances one
    // byte, and the lone 80 then fails on its own, giving two replacements.
    if (i != length) {
        pos += i;
        return false;
    }
    pos += length;
    out = value;
    return true;
}

void AppendWide(std::wstring& out, char32_t cp) {
    // Values above the BMP become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving 0xD83D
    // and 0xDE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<wchar_t>(cp));
    }
}

// Inputs come from DecodeWide or kReplacement, so cp never exceeds U+10FFFF and the four-byte
// branch needs no range check.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Reads one code point from UTF-16; gives false for an unpaired surrogate.
bool DecodeWide(std::wstring_view text, size_t& pos, char32_t& out) {
    // The cast to char16_t keeps each unit within 16 bits before it is compared with the surrogate
    // ranges.
    const char32_t unit = static_cast<char16_t>(text[pos]);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (pos + 1 < text.size()) {
            const char32_t next = static_cast<char16_t>(text[pos + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                out = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                pos += 2;
                return true;
            }
        }
        // A high surrogate without a following low one consumes only itself, so the next unit is
        // decoded normally.
        ++pos;
        return false;
    }
    ++pos;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
    out = unit;
    return true;
}

}  // namespace

std::optional<std::wstring> BriselUtf8ToWide(std::string_view utf8) {
    std::wstring out;
    // Each UTF-8 byte yields at most one UTF-16 unit, so the output never outgrows this
    // reservation.
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        if (!DecodeUtf8(utf8, pos, cp)) return std::nullopt;
        AppendWide(out, cp);
    }
    return out;
}

std::optional<std::string> BriselWideToUtf8(std::wstring_view wide) {
    std::string out;
    // Each UTF-16 unit yields at least one UTF-8 byte, so this is only a lower bound and the
    // string may still grow.
    out.reserve(wide.size());
    size_t pos = 0;
    while (pos < wide.size()) {
        char32_t cp = 0;
        if (!DecodeWide(wide, pos, cp)) return std::nullopt;
        AppendUtf8(out, cp);
    }
    return out;
}

std::wstring BriselUtf8ToWideReplacing(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        // Each failed decode emits exactly one U+FFFD while consuming one or more bytes, so an
        // invalid run of n bytes may give fewer than n replacements.
        AppendWide(out, DecodeUtf8(utf8, pos, cp) ? cp : kReplacement);
    }
    return out;
}

std::string BriselWideToUtf8Replacing(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    size_t pos = 0;
    while (pos < wide.size()) {
        char32_t cp = 0;
        AppendUtf8(out, DecodeWide(wide, pos, cp) ? cp : kReplacement);
    }
    return out;
}

// Uses the same decoder as BriselUtf8ToWide without building output, so the two agree on which
// inputs are valid.
bool BriselIsValidUtf8(std::string_view utf8) {
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        if (!DecodeUtf8(utf8, pos, cp)) return false;
    }
    return true;
}

}  // namespace brisel
