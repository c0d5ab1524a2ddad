#pragma once
// The element tree of an SVG text for our own renderer: a small XML reader (elements,
// attributes, character data; comments, processing instructions and the doctype are skipped)
// and the cascade of presentation attributes, simple <style> rules and style attributes.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brisel::photoshop_icons::svg {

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
    const Element* FindById(std::string_view id) const noexcept;
};

// Nullopt with *error set when the text is not well-formed or its root is not <svg>.
std::optional<Document> ParseSvgDocument(std::string_view text, std::string* error);

// Paints a document in one colour (a CSS colour text): the root's fill always; every other fill
// and stroke, and the root's stroke, only where the element specifies it and it is not "none".
void RecolorDocument(Document* document, const std::string& color);

}  // namespace brisel::photoshop_icons::svg
