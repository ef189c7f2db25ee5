/*
 * Checks which events XmlParser reports and which documents it refuses. Recorder turns the
 * handler's calls into lines of text, and events() runs one document through a fresh parser and
 * returns those lines, so a test compares the whole sequence at once.
 */
#include "platform/XmlParser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace kelmora;

namespace {

// Writes every event as one line.
class Recorder final : public XmlParser::Handler {
public:
    std::string log;
    void startElement(const std::string& name, const XmlParser::Attributes& attributes) override {
        log += "<" + name;
        for (const auto& [key, value] : attributes)
            log += " " + key + "=" + value;
        log += ">\n";
    }
    // Each call gets its own line, so the log shows where the parser splits text: "x &amp; y"
    // arrives as three pieces.
    void characters(std::string_view text) override { log += "text " + std::string(text) + "\n"; }
    void startCdata() override { log += "cdata\n"; }
    void endCdata() override { log += "/cdata\n"; }
    void endElement(const std::string& name) override { log += "</" + name + ">\n"; }
};

// Checks the parser's verdict itself and returns the log in either case; for a refused document
// that is whatever was reported before the error.
std::string events(XmlParser::Namespaces mode, std::string_view xml, bool expectOk = true) {
    Recorder recorder;
    XmlParser parser(mode, recorder);
    EXPECT_EQ(parser.parse(xml), expectOk) << xml;
    return recorder.log;
}

}  // namespace

TEST(XmlParser, NamespaceModeReportsLocalNames) {
    const auto xml = R"(<s:A xmlns:s="urn:x" xmlns:t="urn:y" t:k="1" plain="2"><t:B/>x &amp; y</s:A>)";
    EXPECT_EQ(events(XmlParser::Namespaces::On, xml), "<A k=1 plain=2>\n<B>\n</B>\ntext x \ntext &\ntext  y\n</A>\n");
    // Without namespace handling the prefixes stay and the xmlns declarations count as attributes.
    // The attributes come in the order of their names, not of the document.
    EXPECT_EQ(events(XmlParser::Namespaces::Off, xml),
              "<s:A plain=2 t:k=1 xmlns:s=urn:x xmlns:t=urn:y>\n<t:B>\n</t:B>\ntext x \ntext &\ntext  y\n</s:A>\n");
}

TEST(XmlParser, ReportsCdataSections) {
    EXPECT_EQ(events(XmlParser::Namespaces::On, "<a><![CDATA[<b>&amp;]]></a>"),
              "<a>\ncdata\ntext <b>&amp;\n/cdata\n</a>\n");
}

TEST(XmlParser, RejectsMalformedDocuments) {
    // In turn: nothing at all, an open element, a wrong end tag, text without a root, an undefined
    // entity, two roots, and a byte that cannot occur in UTF-8.
    for (const char* xml : {"", "<a>", "<a></b>", "text", "<a>&unknown;</a>", "<a/><b/>", "<a>\xFF</a>"}) {
        events(XmlParser::Namespaces::On, xml, false);
        events(XmlParser::Namespaces::Off, xml, false);
    }
}

TEST(XmlParser, RefusesEntityDeclarationsAndLoadsNothingExternal) {
    // Fully expanded this is only 8 × 8 = 64 times "ha", so the refusal cannot depend on a large
    // output.
    const char* laughs =
        "<!DOCTYPE a [<!ENTITY l0 \"ha\"><!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">"
        "<!ENTITY l2 \"&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;\">]><a>&l2;</a>";
    events(XmlParser::Namespaces::On, laughs, false);
    events(XmlParser::Namespaces::Off, "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>", false);
    // A parameter entity is used within the DOCTYPE itself, so it has to be stopped before the
    // root element is reached.
    events(XmlParser::Namespaces::Off, "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]><a/>", false);
    // A DOCTYPE without declarations is harmless.
    EXPECT_EQ(events(XmlParser::Namespaces::Off, "<!DOCTYPE a><a/>"), "<a>\n</a>\n");
}

TEST(XmlParser, ParsesOneDocumentOnly) {
    Recorder recorder;
    XmlParser parser(XmlParser::Namespaces::On, recorder);
    EXPECT_TRUE(parser.parse("<a/>"));
    // A parser is used up after one document, even a valid one; events() therefore makes a new one
    // per call.
    EXPECT_FALSE(parser.parse("<a/>"));
}

// Endless open elements are refused at a sane depth instead of being stacked up.
TEST(XmlParser, RefusesElementsNestedDeeperThanTheLimit) {
    const auto nested = [](int depth) {
        std::string xml;
        for (int i = 0; i < depth; ++i)
            xml += "<a>";
        for (int i = 0; i < depth; ++i)
            xml += "</a>";
        return xml;
    };
    Recorder deep;
    // The limit itself is still allowed; one level more is refused.
    EXPECT_TRUE(XmlParser(XmlParser::Namespaces::Off, deep).parse(nested(XmlParser::maxDepth)));
    Recorder tooDeep;
    EXPECT_FALSE(XmlParser(XmlParser::Namespaces::Off, tooDeep).parse(nested(XmlParser::maxDepth + 1)));

    std::string unclosed;
    // 4 MiB of three-byte tags makes about 1.4 million open elements.
    while (unclosed.size() < (4u << 20))
        unclosed += "<a>";
    Recorder flood;
    EXPECT_FALSE(XmlParser(XmlParser::Namespaces::On, flood).parse(unclosed));
    // Each start tag writes one line, so the count shows that the handler got exactly maxDepth
    // elements and nothing after them.
    EXPECT_EQ(std::count(flood.log.begin(), flood.log.end(), '\n'), XmlParser::maxDepth);
}
