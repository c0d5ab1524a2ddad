/*
 * Parses SVG text into a tree of Element objects and resolves each element's styling into its
 * properties list, which RecolorDocument can later repaint. ParseSvgDocument runs the steps in a
 * fixed order. XmlReader builds the tree, CollectStyleSheets gathers the rules of every <style>
 * element in document order, and the rules are sorted by specificity. Cascade then writes
 * properties from attributes, rules and style attributes, and IndexIds fills the id map. Each
 * stage checks the header's bounds and refuses the file once one is passed.
 */
#include "native/photoshop_icons/svg_document.h"

#include "native/app/text_conversion.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace brisel::photoshop_icons::svg {
namespace {

// Only these four characters count as white space here; Trim, SkipSpace, the class-list split and
// SkipTrailing all rely on this set.
bool IsSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Bytes of 0x80 and above pass, so UTF-8 encoded names are read byte by byte without decoding; a
// name ends at the first other character such as '=', '>' or '/'.
bool IsNameChar(char c) noexcept {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// A code point above 0xFFFF becomes a UTF-16 surrogate pair before the wide-to-UTF-8 conversion:
// 0x1F600 gives 0xD83D (0xF600 >> 10 is 0x3D) and 0xDE00 (0xF600 & 0x3FF is 0x200).
void AppendUtf8(std::string& out, std::uint32_t code) {
    std::wstring wide;
    if (code < 0x10000) {
        wide.push_back(static_cast<wchar_t>(code));
    } else {
        wide.push_back(static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10)));
        wide.push_back(static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    }
    out += BriselWideToUtf8Replacing(wide);
}

// Replaces the five predefined entities and decimal or hexadecimal character references, so
// "a&amp;b&#65;" becomes "a&bA". Returns false for a '&' with no later ';', any other entity name
// (so doctype-declared entities are refused), an empty or partly numeric reference, or a code
// above 0x10FFFF; *out is then left partial.
bool DecodeEntities(std::string_view raw, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out->push_back(raw[i]);
            continue;
        }
        const std::size_t end = raw.find(';', i);
        if (end == std::string_view::npos) return false;
        const std::string_view name = raw.substr(i + 1, end - i - 1);
        if (name == "amp") out->push_back('&');
        else if (name == "lt") out->push_back('<');
        else if (name == "gt") out->push_back('>');
        else if (name == "quot") out->push_back('"');
        else if (name == "apos") out->push_back('\'');
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits(name.substr(hex ? 2 : 1));
            if (digits.empty()) return false;
            char* stop = nullptr;
            const unsigned long code = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
            if (*stop != '\0' || code > 0x10FFFF) return false;
            AppendUtf8(*out, static_cast<std::uint32_t>(code));
        } else {
            return false;
        }
        // Jumps to the ';' so the loop's increment resumes just after the reference.
        i = end;
    }
    return true;
}

// Drops everything up to the first colon, so "svg:g" gives "g"; only element names pass through
// it, and attribute names keep their prefix.
std::string LocalName(std::string_view name) {
    const std::size_t colon = name.find(':');
    return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
}

// Single-pass reader whose only cursor is at_, which every helper advances. Read returns the root,
// or null with *error set. The caller must pass an empty *error, because after each construct any
// non-empty text is taken as failure.
class XmlReader {
public:
    explicit XmlReader(std::string_view text) : text_(text) {}

    std::unique_ptr<Element> Read(std::string* error) {
        std::unique_ptr<Element> root;
        // The elements still open, innermost last. They are owned by root and its descendants, so
        // these pointers stay valid while the tree grows.
        std::vector<Element*> open;
        std::size_t elements = 0;
        while (at_ < text_.size()) {
            const std::size_t lt = text_.find('<', at_);
            const std::string_view chars = text_.substr(at_, lt == std::string_view::npos ? std::string_view::npos : lt - at_);
            // Text between tags is decoded and appended to the innermost open element; before the
            // root only white space is allowed.
            if (!open.empty()) {
                std::string decoded;
                if (!DecodeEntities(chars, &decoded)) return Fail(error, "bad character reference");
                open.back()->text += decoded;
            } else if (!Trim(chars).empty()) {
                return Fail(error, "text outside the root element");
            }
            if (lt == std::string_view::npos) break;
            at_ = lt;
            // The comment and CDATA tests must precede the plain "<!" test, which would also catch
            // them; "</" likewise precedes the element case.
            if (Starts("<!--")) {
                if (!SkipComment(error)) return nullptr;
            } else if (Starts("<![CDATA[")) {
                const std::size_t end = text_.find("]]>", at_);
                if (end == std::string_view::npos || open.empty()) return Fail(error, "bad CDATA section");
                // 9 is the length of "<![CDATA["; the section's content is added verbatim, without
                // entity decoding.
                open.back()->text += text_.substr(at_ + 9, end - at_ - 9);
                at_ = end + 3;
            } else if (Starts("<?")) {
                if (!SkipPast("?>")) return Fail(error, "unterminated processing instruction");
            } else if (Starts("<!")) {
                if (!SkipDeclaration()) return Fail(error, "unterminated declaration");
            } else if (Starts("</")) {
                at_ += 2;
                const std::string name = ReadName();
                SkipSpace();
                // End tags are compared by local name, so "</g>" closes "<svg:g>".
                if (open.empty() || Peek() != '>' || LocalName(name) != open.back()->name) {
                    return Fail(error, "mismatched end tag");
                }
                ++at_;
                open.pop_back();
                // Once the root closes, trailing content is checked at once, and any error this
                // sets ends the loop at the check below.
                if (open.empty()) at_ = SkipTrailing(error);
            } else {
                ++at_;
                // Both bounds are checked before the element is built; with open.size() at
                // kMaxElementDepth the element is refused, so at most that many are open at a
                // time.
                if (++elements > kMaxElements) return Fail(error, "too many elements");
                if (open.size() >= static_cast<std::size_t>(kMaxElementDepth)) return Fail(error, "elements nested too deeply");
                auto element = std::make_unique<Element>();
                const std::string name = ReadName();
                if (name.empty()) return Fail(error, "bad element name");
                element->name = LocalName(name);
                bool self_closing = false;
                while (true) {
                    SkipSpace();
                    if (Starts("/>")) {
                        at_ += 2;
                        self_closing = true;
                        break;
                    }
                    if (Peek() == '>') {
                        ++at_;
                        break;
                    }
                    // Attribute names are kept whole with any prefix, so the repeat check below
                    // treats "href" and "xlink:href" as different.
                    if (element->attributes.size() >= kMaxAttributes) return Fail(error, "too many attributes");
                    const std::string attribute = ReadName();
                    SkipSpace();
                    if (attribute.empty() || Peek() != '=') return Fail(error, "bad attribute");
                    ++at_;
                    SkipSpace();
                    const char quote = Peek();
                    if (quote != '"' && quote != '\'') return Fail(error, "unquoted attribute");
                    const std::size_t end = text_.find(quote, at_ + 1);
                    if (end == std::string_view::npos) return Fail(error, "unterminated attribute");
                    // end - at_ - 1 is the raw value length between the quotes, measured before
                    // entity decoding.
                    if (end - at_ - 1 > kMaxAttributeBytes) return Fail(error, "attribute value too long");
                    std::string value;
                    if (!DecodeEntities(text_.substr(at_ + 1, end - at_ - 1), &value)) {
                        return Fail(error, "bad character reference");
                    }
                    at_ = end + 1;
                    for (const auto& existing : element->attributes) {
                        if (existing.first == attribute) return Fail(error, "repeated attribute");
                    }
                    element->attributes.emplace_back(attribute, std::move(value));
                }
                Element* raw = element.get();
                // A top-level element becomes the root; any other is attached to the innermost
                // open element, which becomes its parent.
                if (open.empty()) {
                    if (root) return Fail(error, "second root element");
                    root = std::move(element);
                } else {
                    raw->parent = open.back();
                    open.back()->children.push_back(std::move(element));
                }
                if (!self_closing) {
                    open.push_back(raw);
                } else if (open.empty()) {
                    at_ = SkipTrailing(error);
                }
            }
            if (!error->empty()) return nullptr;
        }
        // Reaching the end with elements still open, or with no element at all, is refused.
        if (!open.empty() || !root) return Fail(error, "unterminated document");
        return root;
    }

private:
    std::unique_ptr<Element> Fail(std::string* error, const char* text) {
        *error = text;
        return nullptr;
    }
    bool Starts(std::string_view prefix) const { return text_.substr(at_, prefix.size()) == prefix; }
    char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    void SkipSpace() {
        while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
    }
    // Called with at_ on "<!--"; the search starts after those four characters, so "<!-->" does
    // not close itself. The size limit covers only the text between the markers.
    bool SkipComment(std::string* error) {
        const std::size_t end = text_.find("-->", at_ + 4);
        if (end == std::string_view::npos) {
            *error = "unterminated comment";
            return false;
        }
        if (end - at_ - 4 > kMaxCommentBytes) {
            *error = "comment too long";
            return false;
        }
        at_ = end + 3;
        return true;
    }
    bool SkipPast(std::string_view end) {
        const std::size_t found = text_.find(end, at_);
        if (found == std::string_view::npos) return false;
        at_ = found + end.size();
        return true;
    }
    // Counts square brackets so a '>' inside an internal subset does not end the declaration:
    // "<!DOCTYPE svg [<!ENTITY a 'b'>]>" ends only at its final '>'.
    bool SkipDeclaration() {
        int depth = 0;
        for (; at_ < text_.size(); ++at_) {
            if (text_[at_] == '[') ++depth;
            if (text_[at_] == ']') --depth;
            if (text_[at_] == '>' && depth <= 0) {
                ++at_;
                return true;
            }
        }
        return false;
    }
    // Returns an empty string when at_ is not on a name character; callers treat that as an error.
    std::string ReadName() {
        const std::size_t start = at_;
        while (at_ < text_.size() && IsNameChar(text_[at_])) ++at_;
        return std::string(text_.substr(start, at_ - start));
    }
    // After the root only white space, comments and processing instructions may follow.
    std::size_t SkipTrailing(std::string* error) {
        // An unterminated processing instruction here is reported as content after the root; a bad
        // comment keeps SkipComment's own message.
        while (true) {
            SkipSpace();
            if (at_ >= text_.size()) return at_;
            if (Starts("<!--")) {
                if (!SkipComment(error)) return at_;
            } else if (Starts("<?")) {
                if (!SkipPast("?>")) break;
            } else {
                break;
            }
        }
        *error = "content after the root element";
        return at_;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Simple selectors only: "*", "tag", ".class", "#id" and their compounds such as "path.a".
struct CssRule {
    std::string tag;
    std::string id;
    std::vector<std::string> classes;
    // A tag adds 1, each class 10 and the id 100, so "path.a.b" scores 21; rules are applied in
    // ascending score.
    int specificity = 0;
    // The rule's index among all rules collected so far, following the document order of the style
    // sheets.
    std::size_t order = 0;
    std::vector<std::pair<std::string, std::string>> declarations;
};

// Splits on ';' and then at the first colon, so "fill: url(#a) ; stroke:none" gives ("fill",
// "url(#a)") and ("stroke", "none"). Pieces without a colon are dropped, and "!important" is cut
// off along with what follows it, giving no extra weight.
std::vector<std::pair<std::string, std::string>> ParseDeclarations(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> declarations;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(';', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view declaration = text.substr(at, end - at);
        const std::size_t colon = declaration.find(':');
        if (colon != std::string_view::npos) {
            std::string_view value = Trim(declaration.substr(colon + 1));
            const std::size_t important = value.find("!important");
            if (important != std::string_view::npos) value = Trim(value.substr(0, important));
            declarations.emplace_back(std::string(Trim(declaration.substr(0, colon))), std::string(value));
        }
        at = end + 1;
    }
    return declarations;
}

// Anything but tag, '*', '.class' and '#id' parts yields nullopt, so the rule is ignored for that
// selector: "g > path" stops at the space after "g", and "a:hover" at the colon.
std::optional<CssRule> ParseSelector(std::string_view selector) {
    selector = Trim(selector);
    if (selector.empty()) return std::nullopt;
    CssRule rule;
    std::size_t at = 0;
    auto read_name = [&] {
        const std::size_t start = at;
        while (at < selector.size() && (std::isalnum(static_cast<unsigned char>(selector[at])) || selector[at] == '-' ||
                                        selector[at] == '_')) {
            ++at;
        }
        return std::string(selector.substr(start, at - start));
    };
    // '*' adds no specificity, so "*.a" scores 10, like ".a".
    if (selector[0] == '*') {
        ++at;
    } else if (selector[0] != '.' && selector[0] != '#') {
        rule.tag = read_name();
        if (rule.tag.empty()) return std::nullopt;
        rule.specificity += 1;
    }
    while (at < selector.size()) {
        const char kind = selector[at++];
        const std::string name = read_name();
        if (name.empty()) return std::nullopt;
        if (kind == '.') {
            rule.classes.push_back(name);
            rule.specificity += 10;
        } else if (kind == '#') {
            rule.id = name;
            rule.specificity += 100;
        } else {
            return std::nullopt;  // combinators, attribute selectors and pseudo-classes are not ours
        }
    }
    return rule;
}

// Comments go first, in one pass: erasing them one by one is quadratic in their number.
bool StripStyleComments(std::string_view text, std::string* out, std::string* error) {
    out->clear();
    std::size_t at = 0;
    for (std::size_t start = text.find("/*"); start != std::string_view::npos; start = text.find("/*", at)) {
        out->append(text.substr(at, start - at));
        const std::size_t end = text.find("*/", start + 2);
        if ((end == std::string_view::npos ? text.size() : end) - start - 2 > kMaxCommentBytes) {
            *error = "style sheet comment too long";
            return false;
        }
        if (end == std::string_view::npos) return true;
        at = end + 2;
    }
    out->append(text.substr(at));
    return true;
}

struct StyleSheetTally {
    std::size_t bytes = 0;
    std::size_t declarations = 0;
};

// The tally carries byte and declaration totals across all <style> elements, so the limits bind
// them jointly. A block runs from a '{' to the next '}', so blocks never nest, and one whose
// selector text starts with '@' is dropped whole.
bool ParseStyleSheet(std::string_view source, std::vector<CssRule>& rules, StyleSheetTally& tally, std::string* error) {
    tally.bytes += source.size();
    if (tally.bytes > kMaxStyleSheetBytes) {
        *error = "style sheets too long";
        return false;
    }
    std::string text;
    if (!StripStyleComments(source, &text, error)) return false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('{', at);
        if (open == std::string::npos) break;
        const std::size_t close = text.find('}', open);
        if (close == std::string::npos) break;
        const std::string_view selectors = std::string_view(text).substr(at, open - at);
        const auto declarations = ParseDeclarations(std::string_view(text).substr(open + 1, close - open - 1));
        at = close + 1;
        if (Trim(selectors).starts_with("@")) continue;
        std::size_t from = 0;
        // The <= lets the piece after the last comma be tried; empty pieces fail ParseSelector.
        // Each selector copies the declarations and counts them again, so "a,
        // .b{fill:red;stroke:blue}" adds two rules and four declarations.
        while (from <= selectors.size()) {
            std::size_t comma = selectors.find(',', from);
            if (comma == std::string_view::npos) comma = selectors.size();
            if (auto rule = ParseSelector(selectors.substr(from, comma - from))) {
                tally.declarations += declarations.size();
                if (rules.size() >= kMaxStyleRules || tally.declarations > kMaxStyleDeclarations) {
                    *error = "style sheets have too many rules";
                    return false;
                }
                rule->order = rules.size();
                rule->declarations = declarations;
                rules.push_back(std::move(*rule));
            }
            from = comma + 1;
        }
    }
    return true;
}

// The names of the class attribute, split once per element: testing each rule's classes against the
// raw text would scan all of it again for every class.
std::vector<std::string_view> ClassNames(const Element& element) {
    // The views point into the class attribute. They stay valid because the cascade changes only
    // properties, never attributes.
    std::vector<std::string_view> names;
    const std::string* classes = element.Attribute("class");
    if (classes == nullptr) return names;
    const std::string_view list(*classes);
    std::size_t at = 0;
    while (at < list.size()) {
        while (at < list.size() && IsSpace(list[at])) ++at;
        std::size_t end = at;
        while (end < list.size() && !IsSpace(list[end])) ++end;
        if (end > at) names.push_back(list.substr(at, end - at));
        at = end;
    }
    return names;
}

enum class RuleMatch { kNo, kYes, kOverBudget };

// Every class name looked at is a step: a rule of many classes against a long class list costs the
// product of the two, not one step.
RuleMatch MatchRule(const CssRule& rule, const Element& element, const std::vector<std::string_view>& classes,
                    std::size_t& steps) {
    // Tag, id and every class must match, with the tag compared against the local name. For the
    // class list "a b c", wanting "c" costs 3 steps, and so does the absent "d".
    if (!rule.tag.empty() && rule.tag != element.name) return RuleMatch::kNo;
    if (!rule.id.empty()) {
        const std::string* id = element.Attribute("id");
        if (id == nullptr || *id != rule.id) return RuleMatch::kNo;
    }
    for (const std::string& wanted : rule.classes) {
        const auto found = std::find(classes.begin(), classes.end(), wanted);
        steps += found == classes.end() ? classes.size() : static_cast<std::size_t>(found - classes.begin()) + 1;
        if (steps > kMaxCascadeSteps) return RuleMatch::kOverBudget;
        if (found == classes.end()) return RuleMatch::kNo;
    }
    return RuleMatch::kYes;
}

// An existing value is overwritten in place, so the property keeps the position where it was first
// set, while the later write wins.
void SetProperty(Element& element, const std::string& name, const std::string& value) {
    for (auto& property : element.properties) {
        if (property.first == name) {
            property.second = value;
            return;
        }
    }
    element.properties.emplace_back(name, value);
}

// `steps` counts the work: a rule tested, a class name compared, or a declaration set (which looks
// through the element's properties so far). False once the budget is spent.
bool Cascade(Element& element, const std::vector<const CssRule*>& rules, std::size_t& steps) {
    // Writes properties in rising precedence, each overwriting the last: plain attributes except
    // style, class and id, then matching rules by ascending specificity, then the style attribute.
    // Each write costs the properties so far plus one.
    const auto apply = [&](const std::string& name, const std::string& value) {
        steps += element.properties.size() + 1;
        if (steps > kMaxCascadeSteps) return false;
        SetProperty(element, name, value);
        return true;
    };
    for (const auto& attribute : element.attributes) {
        if (attribute.first != "style" && attribute.first != "class" && attribute.first != "id" &&
            !apply(attribute.first, attribute.second)) {
            return false;
        }
    }
    // Each rule tested against this element costs one step, charged up front.
    steps += rules.size();
    const std::vector<std::string_view> classes = rules.empty() ? std::vector<std::string_view>() : ClassNames(element);
    for (const CssRule* rule : rules) {
        const RuleMatch match = MatchRule(*rule, element, classes, steps);
        if (match == RuleMatch::kOverBudget) return false;
        if (match == RuleMatch::kNo) continue;
        for (const auto& declaration : rule->declarations) {
            if (!apply(declaration.first, declaration.second)) return false;
        }
    }
    if (const std::string* style = element.Attribute("style")) {
        for (const auto& declaration : ParseDeclarations(*style)) {
            if (!apply(declaration.first, declaration.second)) return false;
        }
    }
    // Catches a budget passed only by the rule-test charge, when no declaration was applied to
    // notice it.
    if (steps > kMaxCascadeSteps) return false;
    // Recursion depth follows the nesting, which the reader bounds by kMaxElementDepth.
    for (auto& child : element.children) {
        if (!Cascade(*child, rules, steps)) return false;
    }
    return true;
}

// Pre-order walk; emplace keeps an existing key, so the first element with a given id in document
// order wins. The keys view the elements' id strings, which stay put because the elements are
// heap-owned.
void IndexIds(const Element& element, std::unordered_map<std::string_view, const Element*>& ids) {
    if (const std::string* id = element.Attribute("id")) ids.emplace(*id, &element);
    for (const auto& child : element.children) IndexIds(*child, ids);
}

// Pre-order, so rules take their order from the document order of the <style> elements, nested
// ones included; "svg:style" counts too, since names are local.
bool CollectStyleSheets(const Element& element, std::vector<CssRule>& rules, StyleSheetTally& tally, std::string* error) {
    if (element.name == "style" && !ParseStyleSheet(element.text, rules, tally, error)) return false;
    for (const auto& child : element.children) {
        if (!CollectStyleSheets(*child, rules, tally, error)) return false;
    }
    return true;
}

// Depth-first search used until the index exists; it returns the same first match that IndexIds
// records.
const Element* FindIn(const Element& element, std::string_view id) {
    const std::string* own = element.Attribute("id");
    if (own != nullptr && *own == id) return &element;
    for (const auto& child : element.children) {
        if (const Element* found = FindIn(*child, id)) return found;
    }
    return nullptr;
}

}  // namespace

const std::string* Element::Attribute(std::string_view attribute) const noexcept {
    for (const auto& entry : attributes) {
        if (entry.first == attribute) return &entry.second;
    }
    return nullptr;
}

const std::string* Element::Property(std::string_view property) const noexcept {
    for (const auto& entry : properties) {
        if (entry.first == property) return &entry.second;
    }
    return nullptr;
}

// "href" wins when both are present; no other prefix of href is looked up.
const std::string* Element::Href() const noexcept {
    const std::string* href = Attribute("href");
    return href != nullptr ? href : Attribute("xlink:href");
}

// Uses the map once ParseSvgDocument has set indexed, and otherwise walks the tree.
const Element* Document::FindById(std::string_view id) const noexcept {
    if (indexed) {
        const auto found = ids.find(id);
        return found == ids.end() ? nullptr : found->second;
    }
    return root ? FindIn(*root, id) : nullptr;
}

std::optional<Document> ParseSvgDocument(std::string_view text, std::string* error) {
    std::string message;
    XmlReader reader(text);
    Document document{reader.Read(&message)};
    if (!document.root || !message.empty()) {
        *error = message.empty() ? "not an XML document" : message;
        return std::nullopt;
    }
    // Compared by local name, so a prefixed root such as "svg:svg" is accepted.
    if (document.root->name != "svg") {
        *error = "the root element is not <svg>";
        return std::nullopt;
    }
    std::vector<CssRule> rules;
    StyleSheetTally tally;
    if (!CollectStyleSheets(*document.root, rules, tally, error)) return std::nullopt;
    // ordered points into rules, which gains no elements from here on, so the pointers stay valid
    // for the cascade.
    std::vector<const CssRule*> ordered;
    for (const CssRule& rule : rules) ordered.push_back(&rule);
    // stable_sort keeps source order among equal specificities, so of two ".a" rules the later is
    // applied last and wins.
    std::stable_sort(ordered.begin(), ordered.end(), [](const CssRule* a, const CssRule* b) {
        return a->specificity < b->specificity;
    });
    std::size_t steps = 0;
    if (!Cascade(*document.root, ordered, steps)) {
        *error = "styles take too much work to apply";
        return std::nullopt;
    }
    // Built only after every check has passed. Moving the Document into the optional moves only
    // the root pointer, so the elements keep their addresses and the keys stay valid.
    IndexIds(*document.root, document.ids);
    document.indexed = true;
    return document;
}

namespace {

// Trims, then matches "none" case-insensitively, so " NONE " counts; comparing tolower(a) with b
// works because "none" is already lower case.
bool IsNonePaint(std::string_view value) {
    value = Trim(value);
    return value.size() == 4 && std::equal(value.begin(), value.end(), "none", [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// Works on cascaded properties, so a paint set by any source counts as specified. The root's fill
// is set even if absent or "none", while its stroke follows the rule for other elements.
void RecolorElement(Element& element, const std::string& color, bool root) {
    for (const char* name : {"fill", "stroke"}) {
        const std::string* value = element.Property(name);
        const bool always = root && std::string_view(name) == "fill";
        if (always || (value != nullptr && !IsNonePaint(*value))) SetProperty(element, name, color);
    }
    for (auto& child : element.children) RecolorElement(*child, color, false);
}

}  // namespace

// A null document, or one without a root, is left unchanged.
void RecolorDocument(Document* document, const std::string& color) {
    if (document != nullptr && document->root != nullptr) RecolorElement(*document->root, color, true);
}

}  // namespace brisel::photoshop_icons::svg
