/*
 * Drives the pull parser over a file, a long generated document, namespaced names and malformed
 * input. The caller steers it through m_target_depth: Advance returns true on reaching an element
 * at that depth and false when the enclosing element or the input ends. A walk therefore raises
 * the depth to enter children and lowers it again to go on with the parent.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Expat/XMLParser.h"
#include "Filters/FilterReader.h"
#include "Filters/MemoryFilter.h"
#include "Filters/StdFile.h"
#include "Filters/FilterTestUtil.h"
#include "support/TestFiles.h"

using namespace vqz;
using Filters::FilterReader;
using Filters::MemoryFilter;

using test::InputOf;

namespace {

std::string Attrs(const XML::XMLParser& p) {
    std::string s;
    // The list alternates names and values and ends with a null name, hence the step of two; a
    // null list gives an empty string.
    for (const char** a = p.m_attrs; a && *a; a += 2) s += std::string(a[0]) + "=" + a[1] + ";";
    return s;
}

std::string ParseError(const std::string& xml) {
    auto f = InputOf(xml);
    FilterReader r(*f);
    XML::XMLParser p(r);
    // Raising the depth after each hit descends through first children. For <a/> the loop finds a,
    // then no child, and the result is empty.
    try {
        while (p.Advance()) ++p.m_target_depth;
    } catch (const Common::Exception& e) {
        return e.GetMessage();
    }
    return "";
}

TEST(XMLParser, WalksAFileElementByElement) {
    Filters::StdFile file(test::DataPath("Expat/fonts.xml").c_str());
    FilterReader r(file);
    XML::XMLParser p(r);

    ASSERT_TRUE(p.Advance());
    EXPECT_STREQ(p.m_name, "config");
    EXPECT_EQ(p.m_element_depth, 0u);
    p.m_target_depth = 1;
    ASSERT_TRUE(p.Advance());
    EXPECT_STREQ(p.m_name, "fonts");
    p.m_target_depth = 2;
    ASSERT_TRUE(p.Advance());
    EXPECT_STREQ(p.m_name, "subst");
    EXPECT_EQ(p.m_element_depth, 2u);
    EXPECT_EQ(Attrs(p), "name=Arial;file=LiberationSans-Regular.ttf;");
    EXPECT_FALSE(p.Advance());  // fonts ended
    p.m_target_depth = 1;
    EXPECT_FALSE(p.Advance());  // config ended
    p.m_target_depth = 0;
    EXPECT_FALSE(p.Advance());  // input exhausted
    EXPECT_FALSE(p.Advance());
}

TEST(XMLParser, SiblingsAcrossManyChunks) {
    // Far more than one 4,000-byte chunk of input.
    std::string xml = "<root>";
    // The nested skip element lies at depth 2, so the loop below, which stays at depth 1, has to
    // pass over it.
    for (int i = 0; i < 2000; ++i) xml += "<item n=\"" + std::to_string(i) + "\"><skip/></item>";
    xml += "</root>";
    auto f = InputOf(xml);
    FilterReader r(*f);
    XML::XMLParser p(r);
    ASSERT_TRUE(p.Advance());
    p.m_target_depth = 1;
    int n = 0;
    while (p.Advance()) {
        ASSERT_STREQ(p.m_name, "item");
        ASSERT_EQ(Attrs(p), "n=" + std::to_string(n) + ";");
        ++n;
    }
    EXPECT_EQ(n, 2000);
}

TEST(XMLParser, NamespacedNames) {
    auto f = InputOf("<a:root xmlns:a=\"urn:x\"><plain/></a:root>");
    FilterReader r(*f);
    XML::XMLParser p(r);
    ASSERT_TRUE(p.Advance());
    // The prefix gives way to its namespace URI, joined to the local name by "@"; an unprefixed
    // name stays bare.
    EXPECT_STREQ(p.m_name, "urn:x@root");
    p.m_target_depth = 1;
    ASSERT_TRUE(p.Advance());
    EXPECT_STREQ(p.m_name, "plain");
}

TEST(XMLParser, MalformedInputIsAParsingError) {
    EXPECT_EQ(ParseError(""), "XML Parsing error");
    EXPECT_EQ(ParseError("<config><fonts>"), "XML Parsing error");
    EXPECT_EQ(ParseError("<a></b>"), "XML Parsing error");
    EXPECT_EQ(ParseError("<a/>"), "");
}

} // namespace
