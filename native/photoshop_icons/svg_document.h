#pragma once
// The element tree of an SVG text for our own renderer: a small XML reader (elements,
// attributes, character data; comments, processing instructions and the doctype are skipped)
// and the cascade of presentation attributes, simple <style> rules and style attributes.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brisel::photoshop_icons::svg {

// Bounds on what a file may make the renderer build; past any of them the file is refused. Icons
// stay far below them, and users pick their own files, so a hostile one must not exhaust the
// stack, memory or time. Nesting bounds the recursive cascade, scene build and destructors.
inline constexpr int kMaxElementDepth = 128;
inline constexpr std::size_t kMaxElements = 50000;
// Style sheets and style attributes are matched against every element, so their rules and
// declarations bound the cascade's work; the texts themselves bound the memory a file takes.
inline constexpr std::size_t kMaxStyleSheetBytes = 256 * 1024;  // all <style> elements together
inline constexpr std::size_t kMaxStyleRules = 1024;             // one per selector of a list
inline constexpr std::size_t kMaxStyleDeclarations = 8192;      // over all rules, as a list copies them
inline constexpr std::size_t kMaxCommentBytes = 64 * 1024;      // one XML or style-sheet comment
inline constexpr std::size_t kMaxAttributeBytes = 1024 * 1024;  // one attribute value (long path data)
inline constexpr std::size_t kMaxAttributes = 256;              // on one element
// The cascade's work over the whole document: rules tested, class names compared, and properties
// looked through as each declaration is set. Icons take a few thousand; a large drawing with a small
// style sheet well under a million.
inline constexpr std::size_t kMaxCascadeSteps = 8'000'000;

struct Element {
    std::string name;  // local name, without a namespace prefix
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<Element>> children;
    std::string text;  // character data directly inside (used for <style>)
    Element* parent = nullptr;
    // Declarations after the cascade: style attribute over <style> rules over attributes.
    std::vector<std::pair<std::string, std::string>> properties;

    const std::string* Attribute(std::string_view attribute) const noexcept;
    const std::string* Property(std::string_view property) const noexcept;
    const std::string* Href() const noexcept;  // "href" or "xlink:href"
};

struct Document {
    std::unique_ptr<Element> root;
    // First element of each id in document order, filled by ParseSvgDocument; references are
    // resolved once per use, so a walk of the tree each time would be quadratic.
    std::unordered_map<std::string_view, const Element*> ids;
    bool indexed = false;
    const Element* FindById(std::string_view id) const noexcept;
};

// Nullopt with *error set when the text is not well-formed or its root is not <svg>.
std::optional<Document> ParseSvgDocument(std::string_view text, std::string* error);

// Paints a document in one colour (a CSS colour text): the root's fill always; every other fill
// and stroke, and the root's stroke, only where the element specifies it and it is not "none".
void RecolorDocument(Document* document, const std::string& color);

}  // namespace brisel::photoshop_icons::svg
