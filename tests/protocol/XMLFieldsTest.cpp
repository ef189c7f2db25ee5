/*
 * Checks how an XML reply is flattened into a map from element name to text, and that bad XML ends
 * in a SonosError. Most tests pass a literal through the read helper, some wrapped in a SOAP
 * envelope first, and look up single names. Nesting and namespace prefixes are lost in the map, so
 * several cases settle which text wins or where it belongs.
 */
#include "protocol/SonosError.hpp"
#include "protocol/XMLFields.hpp"

#include <gtest/gtest.h>

using namespace kelmora;

namespace {

XMLFields::Fields read(std::string_view xml) {
    return XMLFields(xml).fields();
}

// The body is inserted without escaping, so it must already be well-formed XML.
std::string envelope(const std::string& body) {
    return R"(<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>)" + body +
           "</s:Body></s:Envelope>";
}

}  // namespace

TEST(XMLFields, FaultWithAndWithoutDescription) {
    const auto fault =
        read(envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                      "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>701</errorCode>"
                      "<errorDescription>Transition not available</errorDescription></UPnPError></detail></s:Fault>"));
    EXPECT_EQ(fault.at("errorCode"), "701");
    EXPECT_EQ(fault.at("errorDescription"), "Transition not available");
    EXPECT_EQ(fault.at("faultstring"), "UPnPError");
    const auto bare =
        read(envelope("<s:Fault><detail><UPnPError><errorCode> 402 </errorCode></UPnPError></detail></s:Fault>"));
    EXPECT_EQ(bare.at("errorCode"), "402");
    // An absent element leaves no key at all, whereas an empty one such as NextURI below is stored
    // with an empty text.
    EXPECT_FALSE(bare.contains("errorDescription"));
}

TEST(XMLFields, RecordsEveryElementByLocalNameWithItsOwnTrimmedText) {
    const auto fields =
        read(envelope("<u:GetMediaInfoResponse xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">"
                      "<CurrentURI>\n  x-file  \t</CurrentURI><NextURI></NextURI><Empty/>"
                      "<Outer>before<Inner>in</Inner> after </Outer></u:GetMediaInfoResponse>"));
    EXPECT_EQ(fields.at("CurrentURI"), "x-file");
    EXPECT_EQ(fields.at("NextURI"), "");
    EXPECT_EQ(fields.at("Empty"), "");
    // Text on both sides of a child is joined, the child's own text is left out, and only the
    // outer ends are trimmed: "before" and " after " give "before after".
    EXPECT_EQ(fields.at("Outer"), "before after");
    EXPECT_EQ(fields.at("Inner"), "in");
    for (const char* wrapper : {"Envelope", "Body", "GetMediaInfoResponse"})
        EXPECT_EQ(fields.at(wrapper), "") << wrapper;
}

TEST(XMLFields, FirstElementOfANameToEndWins) {
    const auto nested = read("<a><x>outer<x>inner</x></x><x>later</x></a>");
    // The order of end tags decides, not of start tags. The inner x closes first and is kept;
    // neither the enclosing x nor the later one replaces it.
    EXPECT_EQ(nested.at("x"), "inner");
    const auto namespaced = read("<a xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"><p:v>first</p:v><q:v>second</q:v></a>");
    EXPECT_EQ(namespaced.at("v"), "first");
}

TEST(XMLFields, DecodesEntitiesAndCdataIntoPlainText) {
    const auto fields = read(
        "<r><ZoneGroupState>&lt;ZoneGroups&gt;&lt;ZoneGroup Coordinator=&quot;R&quot;/&gt;&lt;/ZoneGroups&gt;"
        "</ZoneGroupState><c>a<![CDATA[ <b>&amp; ]]>z</c><n>&#x4B;&#252;che</n></r>");
    // Entities are decoded exactly once, which turns the escaped value into XML text that can be
    // parsed in turn.
    EXPECT_EQ(fields.at("ZoneGroupState"), "<ZoneGroups><ZoneGroup Coordinator=\"R\"/></ZoneGroups>");
    // Inside CDATA nothing is decoded, so &amp; stays as written, and the section joins the plain
    // text around it.
    EXPECT_EQ(fields.at("c"), "a <b>&amp; z");
    EXPECT_EQ(fields.at("n"), "Küche");
}

TEST(XMLFields, MalformedRepliesFailWithTheXmlMessage) {
    // The last entry is refused although it declares its entity.
    for (const char* xml : {"", "not xml", "<a><b></a>", "<a>", "<a>&bogus;</a>", "<a/>trailing<b/>",
                            "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"}) {
        try {
            // Parsing happens in the constructor, so the failure must come from here and not from
            // a later lookup.
            XMLFields fields(xml);
            ADD_FAILURE() << xml;
        } catch (const SonosError& e) {
            EXPECT_EQ(e.failure().kind, ErrorKind::invalidXmlReply);
        }
    }
}
