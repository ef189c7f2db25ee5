#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

struct XML_ParserStruct;

namespace kelmora {

// An event-driven XML parser (expat). Entity and character references arrive decoded. Nothing
// outside the document is ever loaded, and documents that declare entities are refused, which
// rules out entity-expansion attacks; the devices we talk to never declare any. Elements nested
// deeper than maxDepth are refused too, so a reply of endless open elements cannot make anyone
// hold a stack of them; speakers nest fewer than 20 levels.
// One parser per document; use it on one thread.
class XmlParser {
public:
    using Attributes = std::map<std::string, std::string>;
    static constexpr int maxDepth = 64;

    // With namespace processing, element and attribute names are reported as local names
    // (the prefix and namespace dropped); without it, exactly as written.
    enum class Namespaces { Off, On };

    // Called from inside expat: the methods must not throw.
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void startElement(const std::string& name, const Attributes& attributes) = 0;
        virtual void characters(std::string_view text) = 0;
        virtual void startCdata() {}
        virtual void endCdata() {}
        virtual void endElement(const std::string& name) = 0;
    };

    XmlParser(Namespaces namespaces, Handler& handler);
    ~XmlParser() = default;
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;
    XmlParser(XmlParser&&) noexcept = default;
    XmlParser& operator=(XmlParser&&) noexcept = default;

    // Parses the whole document; false when it is not well-formed (or declares entities).
    // A parser parses one document only; a second call answers false.
    bool parse(std::string_view document);

private:
    struct Release {
        void operator()(XML_ParserStruct* parser) const noexcept;
    };
    struct Callbacks;

    std::unique_ptr<XML_ParserStruct, Release> parser_;
    Namespaces namespaces_;
    Handler* handler_;
    bool refused_ = false;
    bool used_ = false;
    int depth_ = 0;
};

}  // namespace kelmora
