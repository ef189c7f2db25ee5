/*
 * Feeds a document through expat and passes the events on to a Handler as C++ strings. parse
 * registers the static functions of Callbacks with the parser object as user data, and each event
 * finds its way back through that pointer. A refusal sets refused_ and stops expat, which makes
 * parse answer false. Events before an error have already reached the handler, so what it gathered
 * is complete only when parse answers true.
 */
#include "platform/XmlParser.hpp"

#include <expat.h>

#include <algorithm>
#include <new>

namespace kelmora {

namespace {

// Never part of a name or a namespace URI, so the local name is whatever follows it.
constexpr XML_Char namespaceSeparator = '\n';

}  // namespace

// expat calls plain functions with the user data pointer; these hand its events to the parser.
struct XmlParser::Callbacks {
    static XmlParser& self(void* data) { return *static_cast<XmlParser*>(data); }

    // With namespaces on, expat reports URI, separator and local name in one string, and cutting
    // after the last separator leaves the local name. A name outside any namespace has no
    // separator and stays whole.
    static std::string name(const XmlParser& parser, const XML_Char* raw) {
        std::string_view text(raw);
        if (parser.namespaces_ == Namespaces::On) {
            const auto cut = text.rfind(namespaceSeparator);
            if (cut != std::string_view::npos) text.remove_prefix(cut + 1);
        }
        return std::string(text);
    }

    static void start(void* data, const XML_Char* element, const XML_Char** attributes) {
        auto& parser = self(data);
        // The root element counts as 1, so 64 open elements pass and the 65th is refused without a
        // startElement call.
        if (++parser.depth_ > maxDepth) {
            refuse(parser);
            return;
        }
        Attributes map;
        for (auto pair = attributes; pair[0] != nullptr; pair += 2) {
            // emplace keeps the first entry: with prefixes dropped, a:id and b:id both become id,
            // and the later value is not stored.
            map.emplace(name(parser, pair[0]), pair[1]);
        }
        parser.handler_->startElement(name(parser, element), map);
    }

    static void end(void* data, const XML_Char* element) {
        auto& parser = self(data);
        --parser.depth_;
        parser.handler_->endElement(name(parser, element));
    }

    // The text has no terminating null, hence the length. expat may split one run of text over
    // several calls, so a handler has to join the pieces.
    static void characters(void* data, const XML_Char* text, int length) {
        self(data).handler_->characters(std::string_view(text, static_cast<std::size_t>(length)));
    }

    static void startCdata(void* data) { self(data).handler_->startCdata(); }
    static void endCdata(void* data) { self(data).handler_->endCdata(); }

    static void entityDeclared(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                               const XML_Char*, const XML_Char*) {
        // Declarations stand in the DTD, ahead of the root element, so parsing stops before a
        // reference in the content is expanded.
        refuse(self(data));
    }

    static void refuse(XmlParser& parser) {
        parser.refused_ = true;
        XML_StopParser(parser.parser_.get(), XML_FALSE);
    }
};

void XmlParser::Release::operator()(XML_ParserStruct* parser) const noexcept {
    XML_ParserFree(parser);
}

XmlParser::XmlParser(Namespaces namespaces, Handler& handler)
    : parser_(namespaces == Namespaces::On ? XML_ParserCreateNS(nullptr, namespaceSeparator)
                                           : XML_ParserCreate(nullptr)),
      namespaces_(namespaces),
      handler_(&handler) {
    if (!parser_) throw std::bad_alloc();
}

bool XmlParser::parse(std::string_view document) {
    if (used_) return false;
    used_ = true;
    XML_Parser parser = parser_.get();
    // Set here rather than in the constructor, because moving the object after construction would
    // leave expat with the old address.
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &Callbacks::start, &Callbacks::end);
    XML_SetCharacterDataHandler(parser, &Callbacks::characters);
    XML_SetCdataSectionHandler(parser, &Callbacks::startCdata, &Callbacks::endCdata);
    XML_SetEntityDeclHandler(parser, &Callbacks::entityDeclared);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

    // expat takes lengths as int; feed large documents in pieces.
    constexpr std::size_t piece = 1 << 20;
    // The body runs at least once, so an empty document still gets a final call in which expat
    // reports the missing root element. A document of 1,500,000 bytes goes in as 1,048,576 bytes
    // and then 451,424 marked as last.
    do {
        const std::size_t length = std::min(piece, document.size());
        const bool last = length == document.size();
        if (XML_Parse(parser, document.data(), static_cast<int>(length), last ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            return false;
        }
        document.remove_prefix(length);
    } while (!document.empty());
    return !refused_;
}

}  // namespace kelmora
