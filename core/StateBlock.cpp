/*
 * Writes and reads state blocks and parses XML text under size and depth limits.
 * CopyXmlToBinaryTrimmed builds a block from XmlToStateText, and ParseStateBlock reverses it.
 * ParseStateBlock and ParseXmlText both pass text through IsXmlTextAcceptable before ParseCounted
 * hands it to JUCE's parser, so JUCE never sees text the byte scan rejects. The only shared state
 * is the parse counter, which only those two readers raise.
 */
#include "core/StateBlock.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>

namespace
{
const char kMagic[4] = {'V', 'C', '2', '!'};
// Relaxed order is enough: the count only totals parses and orders no other memory.
std::atomic<unsigned> gXmlParseCount{0};

std::unique_ptr<juce::XmlElement> ParseCounted(const juce::String& text)
{
    gXmlParseCount.fetch_add(1, std::memory_order_relaxed);
    return juce::XmlDocument::parse(text);
}

bool StartsWith(const char* p, const char* end, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return static_cast<size_t>(end - p) >= n && std::memcmp(p, prefix, n) == 0;
}

// Answers the byte after the first match, or end when there is none, so an unterminated construct
// ends every scan that calls it.
const char* Find(const char* p, const char* end, const char* token)
{
    const size_t n = std::strlen(token);
    for (; static_cast<size_t>(end - p) >= n; ++p)
        if (std::memcmp(p, token, n) == 0)
            return p + n;
    return end;
}

/** The first byte after the prolog: white space, declarations and comments before the root. */
const char* SkipProlog(const char* p, const char* end)
{
    // Loops so that several declarations and comments in a row are all skipped.
    for (;;)
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
        if (StartsWith(p, end, "<?"))
            p = Find(p + 2, end, "?>");
        else if (StartsWith(p, end, "<!--"))
            p = Find(p + 4, end, "-->");
        else
            return p;
    }
}

bool HasTextNodes(const juce::XmlElement& element)
{
    for (const auto* child : element.getChildIterator())
        if (child->isTextElement() || HasTextNodes(*child))
            return true;
    return false;
}

void RemoveTextNodes(juce::XmlElement& element)
{
    element.deleteAllTextElements();
    for (auto* child : element.getChildIterator())
        RemoveTextNodes(*child);
}
} // namespace

juce::String XmlToStateText(const juce::XmlElement& element)
{
    const auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();
    // JUCE's single-line writer indents an element that follows text and writes its null line
    // break. Text carries nothing in programs and banks, so it is left out.
    if (!HasTextNodes(element))
        return element.toString(format);
    // Only a tree that holds text is copied; the caller's element is never changed.
    juce::XmlElement copy(element);
    RemoveTextNodes(copy);
    return copy.toString(format);
}

void CopyXmlToBinaryTrimmed(const juce::XmlElement& element, juce::MemoryBlock& destination)
{
    const juce::String text = XmlToStateText(element);
    const auto length = static_cast<uint32_t>(text.getNumBytesAsUTF8());
    // The block is resized without clearing because the loop and the two copies write every one of
    // its 8 + length bytes.
    destination.setSize(8 + static_cast<size_t>(length), false);
    auto* bytes = static_cast<uint8_t*>(destination.getData());
    std::memcpy(bytes, kMagic, 4);
    // Little-endian: a length of 0x0102 is written as the bytes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    std::memcpy(bytes + 8, text.toRawUTF8(), length);
}

bool IsXmlTextAcceptable(const char* text, size_t length)
{
    if (text == nullptr || length > kMaxXmlTextBytes)
        return false;
    const char* p = text;
    const char* const end = text + length;
    // JUCE's reader loops forever on a processing instruction that is followed by text inside an
    // element; programs and banks have none after the prolog.
    const char* const prologEnd = SkipProlog(p, end);
    const char pi[] = {'<', '?'};
    // Any "<?" after the prolog is rejected, even one inside CDATA or an attribute value.
    if (std::search(prologEnd, end, pi, pi + 2) != end)
        return false;
    int depth = 0;
    // The scan starts again at the text's first byte, so the prolog's declarations pass through
    // the "<?" branch below.
    while (p < end)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }
        if (StartsWith(p, end, "<!--"))
            p = Find(p + 4, end, "-->");
        else if (StartsWith(p, end, "<![CDATA["))
            p = Find(p + 9, end, "]]>");
        else if (StartsWith(p, end, "<!"))
            return false; // a document type: no bank has one, and JUCE expands its entities unbounded
        else if (StartsWith(p, end, "<?"))
            p = Find(p + 2, end, "?>");
        else if (StartsWith(p, end, "</"))
        {
            // Clamped so that extra closing tags cannot lower the count below zero and let deeper
            // nesting pass later.
            depth = depth > 0 ? depth - 1 : 0;
            p = Find(p + 2, end, ">");
        }
        else
        {
            // An opening tag: find its end outside quoted attribute values.
            char quote = 0;
            char previous = 0;
            ++p;
            while (p < end && (quote != 0 || *p != '>'))
            {
                if (quote != 0)
                {
                    if (*p == quote)
                        quote = 0;
                }
                else if (*p == '"' || *p == '\'')
                    quote = *p;
                previous = *p;
                ++p;
            }
            // A tag ending in "/>" adds no level. Thirty-three nested opening tags reach depth 33
            // and fail. A tag with no '>' before the end is not counted.
            if (p < end && previous != '/' && ++depth > kMaxXmlDepth)
                return false;
            if (p < end)
                ++p;
        }
    }
    return true;
}

std::unique_ptr<juce::XmlElement> ParseXmlText(const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    if (!IsXmlTextAcceptable(utf8, text.getNumBytesAsUTF8()))
        return nullptr;
    return ParseCounted(text);
}

std::unique_ptr<juce::XmlElement> ParseStateBlock(const void* data, size_t size)
{
    if (data == nullptr || size <= 8)
        return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (std::memcmp(bytes, kMagic, 4) != 0)
        return nullptr;
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= static_cast<uint32_t>(bytes[4 + i]) << (8 * i);
    size_t available = size - 8;
    // With size 20 the text has 12 bytes; a length field of 5 limits it to 5, one of 100 leaves it
    // at 12.
    if (length < available)
        available = length;
    const char* text = reinterpret_cast<const char*>(bytes + 8);
    // The text ends at its first zero byte, if it has one.
    const void* zero = std::memchr(text, 0, available);
    if (zero != nullptr)
        available = static_cast<size_t>(static_cast<const char*>(zero) - text);
    // The UTF-8 check runs before fromUTF8, so only well-formed bytes are converted.
    if (!IsXmlTextAcceptable(text, available) ||
        !juce::CharPointer_UTF8::isValidString(text, static_cast<int>(available)))
        return nullptr;
    return ParseCounted(juce::String::fromUTF8(text, static_cast<int>(available)));
}

unsigned GetXmlParseCount()
{
    return gXmlParseCount.load(std::memory_order_relaxed);
}

juce::String FormatFloat9g(float value)
{
    char text[48];
    // The float widens to double exactly, and 9 significant digits give back the same float. 0.1f
    // is written "0.100000001". to_chars ignores the locale.
    const auto result =
        std::to_chars(text, text + sizeof(text), static_cast<double>(value), std::chars_format::general, 9);
    if (result.ec != std::errc())
        return "0";
    return juce::String(text, static_cast<size_t>(result.ptr - text));
}
