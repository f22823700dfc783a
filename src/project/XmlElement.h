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
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<XmlElement>> children;
    std::string text;

    // The first child element of that name, or nullptr.
    const XmlElement* FindChild(const char* childName) const;
    // The attribute's value; empty when absent.
    std::string Attribute(const char* attributeName) const;
};

// Parses UTF-8 text (any encoding named in the declaration is ignored: the
// caller has converted the text already). Null when the text is not a
// well-formed document with a root element.
std::unique_ptr<XmlElement> ParseXmlDocument(const std::string& utf8);
