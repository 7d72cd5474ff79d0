#pragma once

#include "engine/sample/kzf_streamcallback.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

/** Delivers one channel of a sound as float samples; the stream sink keeps one at a time. */
class ISampleReader
{
public:
    virtual ~ISampleReader() = default;

    /** Reads count frames of the descriptor's channel from frame first into dest; frames the sound does
        not have read as 0. Caller: the stream sink, under its lock. */
    virtual void Read(const CSampleDescriptor* descriptor, int first, int count, float* dest) = 0;

    int mSampleId = 0; ///< the cache's sample id that the reader serves
};

/** Little-endian field readers and sample conversions shared by the wave readers. */
namespace WaveFormat
{
constexpr int kHeaderSize = 44;     ///< canonical header: RIFF, fmt (16 bytes) and data chunk headers
constexpr int kFormatSize = 16;     ///< the part of the fmt chunk the readers use
constexpr int kExtensibleSize = 40; ///< fmt chunk of WAVE_FORMAT_EXTENSIBLE, with its sub-format
constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;

inline uint16_t GetU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

/** 16-bit signed little-endian sample, scaled by 2^-15. */
inline float Convert16(const uint8_t* p)
{
    return static_cast<float>(static_cast<int16_t>(GetU16(p))) * 0.000030517578125f;
}
/** 24-bit signed little-endian sample, scaled by 2^-23. */
inline float Convert24(const uint8_t* p)
{
    const uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16);
    // Sign-extend from the unsigned value: shifting a negative int left is undefined.
    const int32_t v = static_cast<int32_t>(u ^ 0x800000u) - 0x800000;
    return static_cast<float>(v) * 1.1920928955078125e-7f;
}
/** 32-bit IEEE single-precision sample. */
inline float Convert32Float(const uint8_t* p)
{
    const uint32_t u = GetU32(p);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
/** 32-bit signed integer sample, scaled by 2^-31. */
inline float Convert32Int(const uint8_t* p)
{
    return static_cast<float>(static_cast<int32_t>(GetU32(p))) * 4.656612873077392578125e-10f;
}

/** How a stream of frames is laid out, taken from a fmt chunk. */
struct CFrameLayout
{
    enum EEncoding
    {
        en_none,
        en_int16,
        en_int24,
        en_int32,
        en_float32,
    };
    uint16_t mChannels = 0;
    uint16_t mBlockAlign = 0;
    int mBytesPerSample = 0;
    EEncoding mEncoding = en_none;
};

/** The frame layout of a fmt chunk (fmt holds fmtSize >= 16 bytes). The sample width is block align x 8 /
    channels; 16 and 24 bits are integers whatever the tag, 32 bits are float for the float tag (plain or
    extensible) and integer for the PCM tag; anything else has no encoding. Returns false for 0 channels
    or a block align of 0. */
bool ParseFormat(const uint8_t* fmt, size_t fmtSize, CFrameLayout& layout);
} // namespace WaveFormat

// 128 kB of file per read (the fuzz build sets a smaller buffer; it must hold one frame of the widest
// block align, 65535 bytes).
#ifndef KZF_WAVE_READ_BUFFER_BYTES
#define KZF_WAVE_READ_BUFFER_BYTES 0x20000
#endif

/** Reads one channel of a RIFF/WAVE file on disk. A file whose header cannot be understood does not
    open; every read delivers exactly the frames asked for, with zeros where the data chunk has none. */
class CWaveFileReader : public ISampleReader
{
public:
    static constexpr int kBufferSize = KZF_WAVE_READ_BUFFER_BYTES;

    /** No file and no read buffer yet (Open allocates it). Caller: the stream sink. */
    CWaveFileReader();
    /** Closes the file and frees the buffer. */
    ~CWaveFileReader() override;
    CWaveFileReader(const CWaveFileReader&) = delete;
    CWaveFileReader& operator=(const CWaveFileReader&) = delete;

    /** Opens the descriptor's path and finds its fmt and data chunks; false when the file cannot be
        opened or is no readable wave file. Caller: the stream sink, under its lock. */
    bool Open(const CSampleDescriptor* descriptor);
    void Read(const CSampleDescriptor* descriptor, int first, int count, float* dest) override;

private:
    void Close();

    std::FILE* mFile = nullptr;
    uint8_t mRiffHeader[12] = {};
    uint8_t mFormat[WaveFormat::kExtensibleSize] = {}; ///< start of the fmt chunk (16 bytes at least)
    std::unique_ptr<uint8_t[]> mBuffer;
    int mBufferSize = 0;
    int64_t mDataOffset = 0;    ///< file offset of the data chunk's first sample byte
    int64_t mDataSize = 0;      ///< bytes in the data chunk
    int64_t mFilePosition = -1; ///< where the next fread starts; -1 when unknown
    WaveFormat::CFrameLayout mLayout;
};

/** Reads one channel of a registered in-memory 16-bit wave (a canonical 44-byte header followed by the
    samples). */
class CWaveResourceReader : public ISampleReader
{
public:
    CWaveResourceReader() = default;

    /** Takes the resource: length is the size in bytes of the whole resource, header included. False
        (and nothing kept) when it is not a 16-bit wave with a canonical header. Caller: the stream
        sink. */
    bool SetResource(const void* data, int length);
    void Read(const CSampleDescriptor* descriptor, int first, int count, float* dest) override;

    const int16_t* mData = nullptr; ///< first sample after the header (not owned)
    int mLength = 0;                ///< bytes of the whole resource
    uint8_t mHeader[WaveFormat::kHeaderSize] = {};

private:
    WaveFormat::CFrameLayout mLayout;
};
