// A small XML document tree for reading project files, over expat.
//
// Elements keep their name, attributes, child elements and their own
// character data (text and CDATA, entities decoded, nothing trimmed). Text
// is gathered with amortised appends, so a huge text node parses in linear
// time.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct XmlElement
{
    XmlElement() = default;
    // Frees the subtree without recursion, so that no depth of nesting can
    // exhaust the stack.
    ~XmlElement();
    XmlElement(const XmlElement&) = delete;
    XmlElement& operator=(const XmlElement&) = delete;

    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<XmlElement>> children;
    std::string text;

    // The first child element of that name, or nullptr.
    const XmlElement* FindChild(const char* childName) const;
    // The attribute's value; empty when absent.
    std::string Attribute(const char* attributeName) const;
};

// Deeper nesting than this (the root element is level 1) is refused. Real
// project files nest three levels deep.
constexpr size_t kMaxXmlDepth = 256;

// Parses UTF-8 text (any encoding named in the declaration is ignored: the
// caller has converted the text already). Null when the text is not a
// well-formed document with a root element, or nests deeper than
// kMaxXmlDepth.
std::unique_ptr<XmlElement> ParseXmlDocument(const std::string& utf8);
