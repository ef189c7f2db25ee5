/*
 * Flattens a reply by stacking the open elements as parser events arrive and filing each one's own
 * text under its name when it closes.
 */
#include "protocol/XMLFields.hpp"

#include "platform/XmlParser.hpp"
#include "protocol/SonosError.hpp"
#include "protocol/TextTrim.hpp"

#include <utility>
#include <vector>

namespace kelmora {

namespace {

class Collector final : public XmlParser::Handler {
public:
    explicit Collector(XMLFields::Fields& fields) : fields_(fields) {}

    void startElement(const std::string& name, const XmlParser::Attributes&) override { stack_.emplace_back(name, ""); }

    // CDATA arrives as character data too; expat has already checked it is UTF-8.
    void characters(std::string_view text) override {
        // Text joins the innermost open element, so a parent never gets its children's text; it is
        // appended because the parser may deliver one run in pieces.
        if (!stack_.empty()) stack_.back().second += text;
    }

    void endElement(const std::string& name) override {
        if (stack_.empty()) return;
        auto text = std::move(stack_.back().second);
        stack_.pop_back();
        // Of two nested elements with the same name, the inner closes first, so its text is kept,
        // even when empty.
        if (!fields_.contains(name)) fields_.emplace(name, std::string(trimmed(text)));
    }

private:
    XMLFields::Fields& fields_;
    std::vector<std::pair<std::string, std::string>> stack_;
};

}  // namespace

XMLFields::XMLFields(std::string_view data) {
    Collector collector(fields_);
    XmlParser parser(XmlParser::Namespaces::On, collector);
    if (!parser.parse(data)) throw SonosError(ErrorKind::invalidXmlReply);
}

}  // namespace kelmora
