/*
 * Finds and edits keys in UTF-16 INI text. LineWalker splits the text at each LF, drops a CR
 * before it, and classifies each line as other, section header or key line, recording offsets into
 * the original text. Lookup, removal and insertion each run a fresh walk, tracking whether the
 * latest header names the wanted section. Names match with ASCII-only case folding.
 */
#include "native/settings/settings_ini_text.h"

#include <vector>

namespace brisel {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring_view Trim(std::wstring_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Only A to Z are folded, so "Ä" and "ä" stay different names.
wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool NamesEqual(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

bool IsQuote(wchar_t c) { return c == L'"' || c == L'\''; }

// Blanks around the value are dropped first, then one pair of matching outer quotes: "\" a \""
// gives " a ", while a value opened with " and closed with ' keeps both.
std::wstring_view UnquoteValue(std::wstring_view raw) {
    std::wstring_view value = Trim(raw);
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

enum class LineKind { kOther, kSection, kKey };

// One line of the text: [start, content_end) is the line without its line end; next is where the
// following line starts (after the LF, or the end of the text).
struct Line {
    size_t start = 0;
    size_t content_end = 0;
    size_t next = 0;
    LineKind kind = LineKind::kOther;
    std::wstring_view name;  // section name or key
    // Counted from the start of the whole text, not the line, so callers index the text directly.
    size_t equals = 0;       // position of the first "=" of a key line
};

// Walks the text line by line without building a table.
class LineWalker {
public:
    explicit LineWalker(std::wstring_view text) : text_(text) {}

    bool Next(Line* line) {
        if (pos_ >= text_.size()) return false;
        line->start = pos_;
        const size_t lf = text_.find(L'\n', pos_);
        size_t end = (lf == std::wstring_view::npos) ? text_.size() : lf;
        line->next = (lf == std::wstring_view::npos) ? text_.size() : lf + 1;
        // A CR before the LF, or a final CR without one, ends the line.
        if (end > pos_ && text_[end - 1] == L'\r') --end;
        line->content_end = end;
        pos_ = line->next;
        Classify(line);
        return true;
    }

private:
    // A "[" line is a header only if some "]" follows, and text after that "]" is ignored; "[a=b"
    // has none, so it falls through and becomes key "[a". The "=" is searched in the untrimmed
    // content so its offset matches the line start.
    void Classify(Line* line) const {
        const std::wstring_view content = text_.substr(line->start, line->content_end - line->start);
        const std::wstring_view trimmed = Trim(content);
        line->kind = LineKind::kOther;
        if (trimmed.empty() || trimmed.front() == L';') return;
        if (trimmed.front() == L'[') {
            const size_t close = trimmed.find(L']');
            if (close != std::wstring_view::npos) {
                line->kind = LineKind::kSection;
                line->name = Trim(trimmed.substr(1, close - 1));
                return;
            }
        }
        const size_t equals = content.find(L'=');
        if (equals == std::wstring_view::npos) return;
        line->kind = LineKind::kKey;
        line->name = Trim(content.substr(0, equals));
        line->equals = line->start + equals;
    }

    std::wstring_view text_;
    size_t pos_ = 0;
};

bool ContainsAny(std::wstring_view text, std::wstring_view forbidden) {
    return text.find_first_of(forbidden) != std::wstring_view::npos;
}

// Refuses what the reader would parse differently: a "]" would cut a section name short, "=" would
// split a key, a leading ";" or "[" could make the key line a comment or header, and line breaks
// would split the line.
bool ArgumentsFit(std::wstring_view section, std::wstring_view key, const std::optional<std::wstring_view>& value) {
    using namespace std::string_view_literals;
    if (section.empty() || key.empty()) return false;
    if (ContainsAny(section, L"\r\n\0[]"sv)) return false;
    if (ContainsAny(key, L"\r\n\0=[];"sv)) return false;
    if (value && ContainsAny(*value, L"\r\n\0"sv)) return false;
    return true;
}

// Ranges are gathered before any erase because the walker reads the text being changed; each runs
// to the next line's start, so the line end goes too, and duplicates in every matching section are
// removed.
void RemoveKey(std::wstring* text, std::wstring_view section, std::wstring_view key) {
    std::vector<std::pair<size_t, size_t>> ranges;
    {
        LineWalker walker(*text);
        Line line;
        bool in_section = false;
        while (walker.Next(&line)) {
            if (line.kind == LineKind::kSection) {
                in_section = NamesEqual(line.name, section);
            } else if (line.kind == LineKind::kKey && in_section && NamesEqual(line.name, key)) {
                ranges.emplace_back(line.start, line.next);
            }
        }
    }
    // From the last to the first, so earlier positions stay valid.
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) text->erase(it->first, it->second - it->first);
}

}  // namespace

std::optional<std::wstring> BriselFindIniValue(std::wstring_view text, std::wstring_view section,
                                               std::wstring_view key) {
    LineWalker walker(text);
    Line line;
    bool in_section = false;
    while (walker.Next(&line)) {
        // The flag is reset at each header, so a repeated section later in the text is searched as
        // well.
        if (line.kind == LineKind::kSection) {
            in_section = NamesEqual(line.name, section);
        } else if (line.kind == LineKind::kKey && in_section && NamesEqual(line.name, key)) {
            return std::wstring(UnquoteValue(text.substr(line.equals + 1, line.content_end - line.equals - 1)));
        }
    }
    return std::nullopt;
}

// Quotes are added when the reader would trim blank edges or strip a quote pair: the value "'a'"
// is written as "\"'a'\"" and read back as "'a'". An empty value stays empty.
std::wstring BriselQuoteIniValue(std::wstring_view value) {
    const bool blank_edge = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    const bool quoted = value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
    if (!blank_edge && !quoted) return std::wstring(value);
    std::wstring result;
    result.reserve(value.size() + 2);
    result.push_back(L'"');
    result.append(value);
    result.push_back(L'"');
    return result;
}

bool BriselSetIniValue(std::wstring* text, std::wstring_view section, std::wstring_view key,
                       const std::optional<std::wstring_view>& value) {
    if (text == nullptr || !ArgumentsFit(section, key, value)) return false;
    if (!value) {
        RemoveKey(text, section, key);
        return true;
    }
    const std::wstring quoted = BriselQuoteIniValue(*value);
    // Stays at the end unless a header follows the first matching section; then it becomes that
    // header's start, so a new key lands after the section's trailing blank lines, e.g. before
    // "[B]" in "[A]\r\nx=1\r\n\r\n[B]".
    size_t insertion = text->size();
    bool section_seen = false;
    bool in_section = false;
    {
        LineWalker walker(*text);
        Line line;
        while (walker.Next(&line)) {
            if (line.kind == LineKind::kSection) {
                if (in_section && insertion == text->size()) insertion = line.start;
                in_section = NamesEqual(line.name, section);
                section_seen = section_seen || in_section;
            } else if (line.kind == LineKind::kKey && in_section && NamesEqual(line.name, key)) {
                // Everything from after "=" to the line end is replaced, so "k = 1" becomes "k =2"
                // and the line end stays. Returning at once matters: the walker and line views
                // refer to text just changed.
                text->replace(line.equals + 1, line.content_end - line.equals - 1, quoted);
                return true;
            }
        }
    }
    std::wstring addition;
    // Header starts are at zero or follow an LF, so a separator is needed only when appending
    // after a last line without its line end: "[A]\r\nx=1" plus y=2 gives "[A]\r\nx=1\r\ny=2\r\n".
    if (!text->empty() && insertion > 0 && (*text)[insertion - 1] != L'\n') {
        // A text that ends in a lone CR already ends its line: completing it with LF keeps the
        // last value free of a stray CR.
        if ((*text)[insertion - 1] == L'\r' && insertion == text->size()) {
            addition += L"\n";
        } else {
            addition += L"\r\n";
        }
    }
    if (!section_seen) {
        addition += L"[";
        addition += section;
        addition += L"]\r\n";
    }
    addition += key;
    addition += L"=";
    addition += quoted;
    addition += L"\r\n";
    text->insert(insertion, addition);
    return true;
}

}  // namespace brisel
