/*
 * Tests the binary state block, which is the magic "VC2!", a four-byte little-endian length and
 * one line of XML text. It must also be readable by JUCE's getXmlFromBinary and by ParseStateBlock
 * with identical results. Other tests check that floats are written with nine significant digits
 * even under a decimal-comma locale, and that the XML screen rejects nesting deeper than
 * kMaxXmlDepth, DOCTYPE and oversized text.
 */
#include "core_fixtures.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

TEST(StateBlock, WrittenBlockHasMagicLengthAndOneLineText)
{
    juce::XmlElement element("Program");
    element.setAttribute("Name", juce::String::fromUTF8("A & B <\xc3\xa9>"));
    element.createNewChildElement("Parameters")->setAttribute("Mix", "0.5");
    juce::MemoryBlock block;
    CopyXmlToBinaryTrimmed(element, block);

    const auto* bytes = static_cast<const char*>(block.getData());
    // The text starts after the eight header bytes: four for the magic and four for the length.
    const std::string text(bytes + 8, block.getSize() - 8);
    EXPECT_EQ(std::string(bytes, 4), "VC2!");
    // Assembles the length low byte first. The top byte is widened to uint32_t before the shift by
    // 24, so a byte of 0x80 or more does not shift into the sign bit of an int.
    const uint32_t length = static_cast<uint8_t>(bytes[4]) | static_cast<uint8_t>(bytes[5]) << 8 |
                            static_cast<uint8_t>(bytes[6]) << 16 |
                            static_cast<uint32_t>(static_cast<uint8_t>(bytes[7])) << 24;
    EXPECT_EQ(length, text.size());
    // The text must be a single line with markup characters escaped and é written as the reference
    // &#233;.
    EXPECT_EQ(text, "<Program Name=\"A &amp; B &lt;&#233;&gt;\"><Parameters Mix=\"0.5\"/></Program>");

    // JUCE's own reader takes the block as it is.
    const auto back =
        juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getStringAttribute("Name"), juce::String::fromUTF8("A & B <\xc3\xa9>"));
    const auto ours = ParseStateBlock(block.getData(), block.getSize());
    ASSERT_NE(ours, nullptr);
    // With false, isEquivalentTo also requires the attribute order to match.
    EXPECT_TRUE(ours->isEquivalentTo(back.get(), false));
}

TEST(StateBlock, ValuesAreWrittenAsNineSignificantDigitsInAnyLocale)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // Nine significant digits are enough to read each float back exactly. For example, 0.05f is
    // stored as 0.0500000007..., so it is written that way, while exact values such as 0.25 and 1
    // lose their trailing zeros.
    const Case cases[] = {{0.8695f, "0.869499981"},
                          {0.25f, "0.25"},
                          {1.0f, "1"},
                          {0.0f, "0"},
                          {0.05f, "0.0500000007"},
                          {1e-5f, "9.99999975e-06"},
                          {0.180000111f, "0.180000111"}};
    // Saved so that the process locale can be put back at the end of the test.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A host may run in a locale with a decimal comma (tools/setup.sh creates de_DE.UTF-8).
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "no de_DE.UTF-8 locale: run tools/setup.sh";
    char formatted[32];
    std::snprintf(formatted, sizeof formatted, "%.9g", 0.25);
    // Shows that the comma locale is really in effect, so the loop below passes only if
    // FormatFloat9g ignores it.
    EXPECT_STREQ(formatted, "0,25") << "the locale writes a decimal comma";
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat9g(c.value), c.text);
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(StateBlock, ParserRefusesTextItCannotHandleSafely)
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool accepted;
    };
    // Exactly kMaxXmlDepth levels of nesting; wrapping this in one more element ("nested beyond
    // it") goes past the limit.
    const juce::String shallow = juce::String::repeatedString("<a>", kMaxXmlDepth) +
                                 juce::String::repeatedString("</a>", kMaxXmlDepth);
    // Each tag holds a '>' inside a quoted attribute, which must not end the tag. Together with
    // leading stray closing tags, this checks that depth cannot go negative and let 100000 open
    // elements through.
    const juce::String deep = juce::String::repeatedString("<a x='>'>", 100000);
    const Case cases[] = {
        {"a bank", "<Bank a=\"1\"><Program><Parameters x=\"1\"/></Program></Bank>", true},
        {"nested to the limit", shallow, true},
        {"nested beyond it", "<b>" + shallow + "</b>", false},
        {"closing tags do not hide depth", "</a></a></a>" + deep, false},
        {"comments and declarations", "<?xml version=\"1.0\"?><!-- <a><a> --><Bank><![CDATA[<a><a>]]></Bank>",
         true},
        {"document type", "<!DOCTYPE Bank><Bank/>", false},
        {"too large",
         "<Bank x=\"" + juce::String::repeatedString("y", static_cast<int>(kMaxXmlTextBytes)) + "\"/>",
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsXmlTextAcceptable(c.text.toRawUTF8(), c.text.getNumBytesAsUTF8()), c.accepted) << c.what;
    // ParseXmlText must refuse the deep text and accept the shallow one, just as the byte-level
    // check does.
    EXPECT_EQ(ParseXmlText(deep), nullptr);
    EXPECT_NE(ParseXmlText(shallow), nullptr);
}
