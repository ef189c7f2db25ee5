/*
 * Checks that CurlUrl::parse splits a URL into its parts, gives no host when curl would return it
 * in another spelling, and yields nothing for text that is no URL.
 */
#include "platform/CurlUrl.hpp"

#include <gtest/gtest.h>

using namespace kelmora;

TEST(CurlUrl, GivesThePartsAUrlHas) {
    const auto url = CurlUrl::parse("http://user:pw@192.168.1.20:1400/xml/a.xml?x=1#f");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "http");
    EXPECT_EQ(url->host(), "192.168.1.20");
    EXPECT_EQ(url->port(), "1400");
    EXPECT_EQ(url->path(), "/xml/a.xml");
    EXPECT_EQ(url->query(), "x=1");
    EXPECT_EQ(url->fragment(), "f");
    EXPECT_EQ(url->user(), "user");
    EXPECT_EQ(url->password(), "pw");

    // A scheme other than http is accepted too, even with neither slashes nor a host behind it.
    const auto bare = CurlUrl::parse("x-other:/a");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->scheme(), "x-other");
    const auto plain = CurlUrl::parse("http://h/p");
    ASSERT_TRUE(plain);
    // A part the URL lacks holds no value; in particular, no port 80 is filled in for http.
    EXPECT_FALSE(plain->port());
    EXPECT_FALSE(plain->query());
    EXPECT_FALSE(plain->user());
}

// curl rewrites some hosts (octal and hexadecimal IPv4 forms, percent escapes) and tidies
// dot segments; a part that would no longer read as written must not pass for it.
TEST(CurlUrl, HostAndPathOnlyAsWritten) {
    for (const char* text :
         {"http://192.168.001.020:1400/x", "http://0x7f.1:1400/x", "http://3232235796:1400/x", "http://h%41:1400/x"}) {
        const auto url = CurlUrl::parse(text);
        ASSERT_TRUE(url) << text;
        EXPECT_FALSE(url->host()) << text << " gave " << url->host().value_or("");
    }
    const auto dots = CurlUrl::parse("http://h:1400/a/../b/./c");
    ASSERT_TRUE(dots);
    EXPECT_EQ(dots->host(), "h");
    EXPECT_EQ(dots->path(), "/a/../b/./c");
}

TEST(CurlUrl, RejectsTextThatIsNoUrl) {
    for (const char* text : {"", "no url", "192.168.1.20:1400/x", "http://"}) {
        EXPECT_FALSE(CurlUrl::parse(text)) << text;
    }
    // The explicit length of 11 keeps the NUL and the text behind it in the string.
    EXPECT_FALSE(CurlUrl::parse(std::string("http://a\0b/", 11)));
}
