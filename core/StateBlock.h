#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// State blocks: the 4 bytes "VC2!", the text length as 32-bit little-endian, then the element's
// XML text on one line without a declaration. Blocks written here hold exactly 8 + length bytes;
// readers rely only on the length field, so blocks that keep a terminating zero read the same.

/** Largest XML text the system reads (a real bank is a few kB). */
constexpr size_t kMaxXmlTextBytes = 512 * 1024;
/** Deepest element nesting the system reads (a bank is 3 levels). */
constexpr int kMaxXmlDepth = 32;

/** The element's XML text: one line, no declaration. */
juce::String XmlToStateText(const juce::XmlElement& element);

/** Writes element as a state block into destination (replacing its content). Any thread. */
void CopyXmlToBinaryTrimmed(const juce::XmlElement& element, juce::MemoryBlock& destination);

/** Reads the element of a state block: null when the block has 8 bytes or less, another magic,
    text that is too large, too deeply nested, or not XML. At most size - 8 bytes of text are read.
    Any thread. */
std::unique_ptr<juce::XmlElement> ParseStateBlock(const void* data, size_t size);

/** Parses XML text from memory (never resolving other files): null when the text is larger than
    kMaxXmlTextBytes, nested deeper than kMaxXmlDepth, carries a document type, or does not parse. */
std::unique_ptr<juce::XmlElement> ParseXmlText(const juce::String& text);

/** True when text (UTF-8, length bytes) is small and shallow enough to hand to JUCE's parser,
    which recurses once per nesting level. */
bool IsXmlTextAcceptable(const char* text, size_t length);

/** How many texts ParseStateBlock and ParseXmlText have handed to JUCE's parser in this process; tests
    compare it before and after an operation. Any thread. */
unsigned GetXmlParseCount();

/** A float as C's "%.9g" would write it in the C locale. */
juce::String FormatFloat9g(float value);
