/*
 * Builds an XmlElement tree from UTF-8 text with expat's streaming callbacks. ParseXmlDocument
 * hands one ParseState to the parser as user data. The start handler makes each element and
 * attaches it under the element on top of the open stack, the end handler pops that stack, and the
 * text handler appends to the top element. The destructor frees the finished tree without
 * recursion.
 */
#include "project/XmlElement.h"

#include <climits>
#include <cstring>
#include <expat.h>

namespace {

struct ParseState
{
    XML_Parser parser = nullptr;
    std::unique_ptr<XmlElement> root;
    std::vector<XmlElement*> open;
    bool tooDeep = false;
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* state = static_cast<ParseState*>(data);
    // With kMaxXmlDepth at 256, the 257th nested start tag stops the parse, and tooDeep makes
    // ParseXmlDocument return null.
    if (state->open.size() >= kMaxXmlDepth) {
        state->tooDeep = true;
        XML_StopParser(state->parser, XML_FALSE);
        return;
    }
    auto element = std::make_unique<XmlElement>();
    element->name = name;
    for (const XML_Char** a = attributes; a && a[0]; a += 2)
        element->attributes.emplace_back(a[0], a[1]);
    // The pointer is taken before the move: the root or the parent's children own the element, and
    // open only points at it.
    XmlElement* raw = element.get();
    if (state->open.empty())
        state->root = std::move(element);
    else
        state->open.back()->children.push_back(std::move(element));
    state->open.push_back(raw);
}

void XMLCALL OnEnd(void* data, const XML_Char*)
{
    auto* state = static_cast<ParseState*>(data);
    if (!state->open.empty())
        state->open.pop_back();
}

void XMLCALL OnText(void* data, const XML_Char* text, int length)
{
    auto* state = static_cast<ParseState*>(data);
    if (!state->open.empty())
        state->open.back()->text.append(text, size_t(length));
}

} // namespace

XmlElement::~XmlElement()
{
    // Each element taken from the work list has its children moved out before it is destroyed, so
    // no destructor ever runs on a non-empty subtree.
    std::vector<std::unique_ptr<XmlElement>> pending = std::move(children);
    while (!pending.empty()) {
        std::unique_ptr<XmlElement> element = std::move(pending.back());
        pending.pop_back();
        for (auto& child : element->children)
            pending.push_back(std::move(child));
        element->children.clear();
    }
}

const XmlElement* XmlElement::FindChild(const char* childName) const
{
    for (const auto& child : children) {
        if (child->name == childName)
            return child.get();
    }
    return nullptr;
}

std::string XmlElement::Attribute(const char* attributeName) const
{
    for (const auto& attribute : attributes) {
        if (attribute.first == attributeName)
            return attribute.second;
    }
    return std::string();
}

std::unique_ptr<XmlElement> ParseXmlDocument(const std::string& utf8)
{
    // XML_Parse takes an int length, so longer text cannot be passed in one call.
    if (utf8.size() > size_t(INT_MAX))
        return nullptr;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser)
        return nullptr;
    ParseState state;
    state.parser = parser;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    const bool ok = XML_Parse(parser, utf8.data(), int(utf8.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    // A non-empty open stack means some element was never closed.
    if (!ok || state.tooDeep || !state.open.empty())
        return nullptr;
    return std::move(state.root);
}
