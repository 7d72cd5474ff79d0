/*
 * Decodes RIFF/WAVE audio from disk files and from in-memory resources into float samples of one
 * channel. ParseFormat turns a fmt chunk into a CFrameLayout. ConvertFrames uses that layout to
 * pick the per-sample converter. ClipRequest zero-fills the whole destination and narrows a
 * request to the frames that exist. The file reader walks the chunk list once in Open, then serves
 * reads by seeking and buffering. The resource reader checks a fixed 44-byte header and converts
 * straight from memory.
 */
#include "engine/sample/kzf_wavereader.h"

#include "engine/flow/kzf_helpers.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace WaveFormat
{
bool ParseFormat(const uint8_t* fmt, size_t fmtSize, CFrameLayout& layout)
{
    layout = CFrameLayout{};
    if (fmtSize < static_cast<size_t>(kFormatSize))
        return false;
    const uint16_t tag = GetU16(fmt);
    const uint16_t channels = GetU16(fmt + 2);
    const uint16_t blockAlign = GetU16(fmt + 12);
    if (channels == 0 || blockAlign == 0)
        return false;
    layout.mChannels = channels;
    layout.mBlockAlign = blockAlign;

    uint16_t subTag = tag;
    // For the extensible tag, the real format tag is the first two bytes of the sub-format, at
    // offset 24. A chunk too short to hold it gets tag 0, so a 32-bit stream gets no encoding.
    if (tag == kTagExtensible)
        subTag = fmtSize >= 26 ? GetU16(fmt + 24) : 0;

    // The width comes from block align, not from the bits-per-sample field. For example, stereo
    // with block align 6 gives 6*8/2 = 24 bits.
    const int bits = blockAlign * 8 / channels;
    switch (bits)
    {
        case 16:
            layout.mEncoding = CFrameLayout::en_int16;
            break;
        case 24:
            layout.mEncoding = CFrameLayout::en_int24;
            break;
        case 32:
            // A 32-bit width with any other tag leaves en_none. Such a stream parses but reads as
            // silence.
            if (subTag == kTagFloat)
                layout.mEncoding = CFrameLayout::en_float32;
            else if (subTag == kTagPcm)
                layout.mEncoding = CFrameLayout::en_int32;
            break;
        default:
            break;
    }
    // Bytes per sample stays 0 for an unknown encoding, so the channel offset in ConvertFrames is
    // 0 for it.
    layout.mBytesPerSample = layout.mEncoding == CFrameLayout::en_none ? 0 : bits / 8;
    return true;
}

namespace
{
// Converts channel `offset` of `frames` whole frames of `stride` bytes.
template <float (*Convert)(const uint8_t*)>
void ConvertFrames(const uint8_t* src, int frames, int stride, int offset, float* dest)
{
    // For stereo 16-bit, channel 1 starts at offset 2 and each step moves one 4-byte frame.
    src += offset;
    for (int i = 0; i < frames; ++i, src += stride)
        dest[i] = Convert(src);
}

void ConvertFrames(const CFrameLayout& layout, const uint8_t* src, int frames, int channel, float* dest)
{
    const int stride = layout.mBlockAlign;
    const int offset = channel * layout.mBytesPerSample;
    switch (layout.mEncoding)
    {
        case CFrameLayout::en_int16:
            ConvertFrames<Convert16>(src, frames, stride, offset, dest);
            break;
        case CFrameLayout::en_int24:
            ConvertFrames<Convert24>(src, frames, stride, offset, dest);
            break;
        case CFrameLayout::en_int32:
            ConvertFrames<Convert32Int>(src, frames, stride, offset, dest);
            break;
        case CFrameLayout::en_float32:
            ConvertFrames<Convert32Float>(src, frames, stride, offset, dest);
            break;
        case CFrameLayout::en_none:
            std::fill(dest, dest + frames, 0.0f);
            break;
    }
}
} // namespace

// Clips a request to the frames [0, frameCount) that exist: zeros go where the sound has no frame, and
// the part that remains is returned as (first frame, dest offset, count).
static bool ClipRequest(int64_t frameCount, int first, int count, float* dest, int64_t& readFirst,
                        int& destOffset, int& readCount)
{
    // Zeroing all of dest first is what makes the clipped parts silent; the callers return early
    // on failure and rely on this.
    std::fill(dest, dest + count, 0.0f);
    const int64_t begin = std::max<int64_t>(first, 0);
    // The sum is done in 64 bits so that a large first plus count cannot overflow int. With
    // frameCount 100, first -10 and count 30: begin 0, end 20, destOffset 10, readCount 20.
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(first) + count, frameCount);
    if (begin >= end)
        return false;
    readFirst = begin;
    destOffset = static_cast<int>(begin - first);
    readCount = static_cast<int>(end - begin);
    return true;
}
} // namespace WaveFormat

using namespace WaveFormat;

CWaveFileReader::CWaveFileReader() = default;

CWaveFileReader::~CWaveFileReader()
{
    Close();
}

void CWaveFileReader::Close()
{
    if (mFile)
        std::fclose(mFile);
    mFile = nullptr;
    mDataOffset = 0;
    mDataSize = 0;
    // A position of -1 never equals a real offset, so the next Read always seeks.
    mFilePosition = -1;
    mLayout = CFrameLayout{};
}

bool CWaveFileReader::Open(const CSampleDescriptor* descriptor)
{
    Close();
    if (!descriptor)
        return false;
    // A path without its terminator inside the field names no file.
    if (::strnlen(descriptor->mPath, CSampleDescriptor::kPathLength) == CSampleDescriptor::kPathLength)
        return false;
    mFile = std::fopen(descriptor->mPath, "rb");
    if (!mFile)
        return false;

    // The RIFF header is 12 bytes: "RIFF", the size, then "WAVE" at offset 8. The chunk walk
    // starts right after it.
    bool ok = std::fread(mRiffHeader, 1, sizeof mRiffHeader, mFile) == sizeof mRiffHeader &&
              std::memcmp(mRiffHeader + 8, "WAVE", 4) == 0;
    bool haveFormat = false;
    bool haveData = false;
    size_t formatSize = 0;
    // Chunk positions are 64-bit and every step moves forward by at least the 8-byte header, so any
    // size ends the walk, at the latest when a header can no longer be read.
    int64_t position = static_cast<int64_t>(sizeof mRiffHeader);
    while (ok && !(haveFormat && haveData))
    {
        uint8_t header[8];
        // Each chunk is reached by seeking from its computed position, so a fmt chunk body that is
        // only partly read does not disturb the walk.
        if (::fseeko(mFile, position, SEEK_SET) != 0 || std::fread(header, 1, 8, mFile) != 8)
        {
            ok = false;
            break;
        }
        const uint32_t size = GetU32(header + 4);
        const int64_t body = position + 8;
        if (std::memcmp(header, "fmt ", 4) == 0)
        {
            // Only the first 40 bytes of a longer fmt chunk are kept. A fmt chunk shorter than 16
            // bytes fails the open.
            formatSize = std::min<size_t>(size, sizeof mFormat);
            if (size < static_cast<uint32_t>(kFormatSize) ||
                std::fread(mFormat, 1, formatSize, mFile) != formatSize)
            {
                ok = false;
                break;
            }
            haveFormat = true;
        }
        else if (std::memcmp(header, "data", 4) == 0)
        {
            mDataOffset = body;
            // The data size is taken from the chunk header and is not checked against the file
            // length. Frames past the end of the file come back as a short fread in Read.
            mDataSize = size;
            haveData = true;
        }
        // Odd-sized chunks are followed by one pad byte. For example, a size of 17 puts the next
        // header at body + 18.
        position = body + size + (size & 1u);
    }
    if (ok)
        ok = ParseFormat(mFormat, formatSize, mLayout);
    // The read buffer only for a file that opened: the sink tries a file that does not on every read.
    if (ok && !mBuffer)
    {
        // Close does not free the buffer, so it is allocated once and kept when the reader is
        // opened again.
        mBuffer = MakeUniqueNoThrow<uint8_t[]>(kBufferSize);
        mBufferSize = mBuffer ? kBufferSize : 0;
        ok = mBuffer != nullptr;
    }
    if (!ok)
    {
        Close();
        return false;
    }
    return true;
}

void CWaveFileReader::Read(const CSampleDescriptor* descriptor, int first, int count, float* dest)
{
    if (!dest || count <= 0)
        return;
    // With no open file or no block align, the frame count is 0, and ClipRequest then leaves all
    // zeros.
    const int64_t frameCount = mFile && mLayout.mBlockAlign ? mDataSize / mLayout.mBlockAlign : 0;
    int64_t readFirst = 0;
    int destOffset = 0;
    int remaining = 0;
    if (!ClipRequest(frameCount, first, count, dest, readFirst, destOffset, remaining))
        return;
    const int channel = descriptor ? descriptor->mChannel : -1;
    // An unusable channel or encoding leaves the zeros that ClipRequest wrote.
    if (channel < 0 || channel >= mLayout.mChannels || mLayout.mEncoding == CFrameLayout::en_none)
        return;

    const int stride = mLayout.mBlockAlign;
    const int64_t offset = mDataOffset + readFirst * stride;
    // Sequential reads continue where the last fread stopped, so the seek is skipped for them.
    if (offset != mFilePosition)
    {
        if (::fseeko(mFile, offset, SEEK_SET) != 0)
        {
            mFilePosition = -1;
            return;
        }
        mFilePosition = offset;
    }
    // With the default 0x20000-byte buffer and a 6-byte block align, one fread covers 21845
    // frames.
    const int framesPerBuffer = mBufferSize / stride;
    float* out = dest + destOffset;
    while (remaining > 0)
    {
        const int want = std::min(remaining, framesPerBuffer);
        const size_t got = std::fread(mBuffer.get(), 1, static_cast<size_t>(want) * stride, mFile);
        // The position advances by the bytes actually read, even a partial frame. The next read
        // then seeks, because its offset no longer matches.
        mFilePosition += static_cast<int64_t>(got);
        const int frames = static_cast<int>(got / stride);
        if (frames == 0)
            break;
        ConvertFrames(mLayout, mBuffer.get(), frames, channel, out);
        out += frames;
        remaining -= frames;
        // A short read means end of file or an error. The frames not reached stay zero.
        if (frames < want)
            break;
    }
}

bool CWaveResourceReader::SetResource(const void* data, int length)
{
    mData = nullptr;
    mLength = 0;
    mLayout = CFrameLayout{};
    if (!data || length < kHeaderSize)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::memcpy(mHeader, bytes, kHeaderSize);
    CFrameLayout layout;
    // The canonical layout has "WAVE" at 8, "fmt " at 12, a fmt size of 16 at offset 16, the fmt
    // body at 20 and "data" at 36. Only 16-bit encoding is accepted.
    if (std::memcmp(mHeader + 8, "WAVE", 4) != 0 || std::memcmp(mHeader + 12, "fmt ", 4) != 0 ||
        GetU32(mHeader + 16) != static_cast<uint32_t>(kFormatSize) ||
        std::memcmp(mHeader + 36, "data", 4) != 0 || !ParseFormat(mHeader + 20, kFormatSize, layout) ||
        layout.mEncoding != CFrameLayout::en_int16)
        return false;
    mLayout = layout;
    mData = reinterpret_cast<const int16_t*>(bytes + kHeaderSize);
    mLength = length;
    return true;
}

void CWaveResourceReader::Read(const CSampleDescriptor* descriptor, int first, int count, float* dest)
{
    if (!dest || count <= 0)
        return;
    // The frame count comes from the resource length given at registration, not from the data
    // chunk's size field. For example, 444 bytes with block align 4 gives (444 - 44) / 4 = 100
    // frames.
    const int64_t frameCount = mData ? (mLength - kHeaderSize) / mLayout.mBlockAlign : 0;
    int64_t readFirst = 0;
    int destOffset = 0;
    int readCount = 0;
    if (!ClipRequest(frameCount, first, count, dest, readFirst, destOffset, readCount))
        return;
    const int channel = descriptor ? descriptor->mChannel : -1;
    if (channel < 0 || channel >= mLayout.mChannels)
        return;
    // The source is addressed in bytes because the channel offset inside a frame is applied by
    // ConvertFrames.
    const auto* src = reinterpret_cast<const uint8_t*>(mData) + readFirst * mLayout.mBlockAlign;
    ConvertFrames(mLayout, src, readCount, channel, dest + destOffset);
}
