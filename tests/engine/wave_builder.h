#pragma once

// Builds small RIFF/WAVE files byte by byte for the reader tests and the fuzz seeds.

#include "engine/sample/kzf_streamcallback.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace wavetest
{
using Bytes = std::vector<uint8_t>;

inline void PutU16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutU32(Bytes& b, uint32_t v)
{
    PutU16(b, v & 0xFFFFu);
    PutU16(b, v >> 16);
}
inline void Append(Bytes& b, const Bytes& more)
{
    b.insert(b.end(), more.begin(), more.end());
}

/** A chunk: id, size (the body's unless given), body, pad byte after an odd body. */
inline Bytes Chunk(const char* id, const Bytes& body, int64_t sizeField = -1)
{
    Bytes b(id, id + 4);
    PutU32(b, sizeField < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(sizeField));
    Append(b, body);
    if (body.size() & 1u)
        b.push_back(0);
    return b;
}

/** The 16 bytes of a fmt chunk; block align 0 means channels x bits / 8. */
inline Bytes FmtBody(uint16_t tag, uint16_t channels, uint16_t bits, uint16_t blockAlign = 0,
                     uint32_t rate = 44100)
{
    if (blockAlign == 0)
        blockAlign = static_cast<uint16_t>(channels * bits / 8);
    Bytes b;
    PutU16(b, tag);
    PutU16(b, channels);
    PutU32(b, rate);
    PutU32(b, rate * blockAlign);
    PutU16(b, blockAlign);
    PutU16(b, bits);
    return b;
}

/** The 40 bytes of a WAVE_FORMAT_EXTENSIBLE fmt chunk with the given sub-format code. */
inline Bytes ExtensibleFmtBody(uint16_t subFormat, uint16_t channels, uint16_t bits)
{
    Bytes b = FmtBody(0xFFFE, channels, bits);
    PutU16(b, 22);
    PutU16(b, bits);
    PutU32(b, channels == 1 ? 4 : 3);
    PutU16(b, subFormat);
    const uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b.insert(b.end(), rest, rest + 14);
    return b;
}

/** "RIFF", size, "WAVE", then the chunks. */
inline Bytes Riff(const std::vector<Bytes>& chunks)
{
    Bytes body;
    for (const Bytes& c : chunks)
        Append(body, c);
    Bytes b{'R', 'I', 'F', 'F'};
    PutU32(b, static_cast<uint32_t>(body.size() + 4));
    b.insert(b.end(), {'W', 'A', 'V', 'E'});
    Append(b, body);
    return b;
}

inline Bytes Pcm16(const std::vector<int16_t>& samples)
{
    Bytes b;
    for (int16_t s : samples)
        PutU16(b, static_cast<uint16_t>(s));
    return b;
}

inline Bytes Pcm32(const std::vector<uint32_t>& words)
{
    Bytes b;
    for (uint32_t w : words)
        PutU32(b, w);
    return b;
}

inline uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

/** A canonical 16-bit wave: fmt then data. */
inline Bytes Wave16(uint16_t channels, const std::vector<int16_t>& interleaved)
{
    return Riff({Chunk("fmt ", FmtBody(1, channels, 16)), Chunk("data", Pcm16(interleaved))});
}

inline bool WriteFile(const std::string& path, const Bytes& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

inline CSampleDescriptor FileDescriptor(const std::string& path, int length, int channel = 0)
{
    CSampleDescriptor d;
    d.mValid = 1;
    d.mKind = sk_waveFile;
    d.mLength = length;
    d.mChannel = channel;
    std::snprintf(d.mPath, sizeof d.mPath, "%s", path.c_str());
    return d;
}

inline CSampleDescriptor ResourceDescriptor(int resourceId, int length, int channel = 0)
{
    CSampleDescriptor d;
    d.mValid = 1;
    d.mKind = sk_resource;
    d.mLength = length;
    d.mChannel = channel;
    d.mResourceId = resourceId;
    return d;
}
} // namespace wavetest
