// Feeds arbitrary bytes to the wave readers as a file on disk and as an in-memory resource, and reads
// them through the stream sink, the sample cache and a stream reader. Any crash, hang, sanitizer report
// or a sample the readers failed to write is a failure.

#include "engine/sample/kzf_samplestreamreader.h"
#include "engine/sample/kzf_streamsink.h"

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// The input as a file with a path, without touching the disk: one memory file for the whole run,
// rewritten for each input.
class MemoryFile
{
public:
    MemoryFile()
    {
        mFd = ::memfd_create("wave", 0);
        if (mFd < 0)
            std::abort();
        std::snprintf(mPath, sizeof mPath, "/proc/self/fd/%d", mFd);
    }
    ~MemoryFile() { ::close(mFd); }
    void Replace(const uint8_t* data, size_t size)
    {
        if (::ftruncate(mFd, 0) != 0)
            std::abort();
        for (size_t done = 0; done < size;)
        {
            const ssize_t n = ::pwrite(mFd, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0)
                std::abort();
            done += static_cast<size_t>(n);
        }
    }
    const char* Path() const { return mPath; }

private:
    int mFd = -1;
    char mPath[64] = {};
};

// Every request runs twice into buffers prefilled with different bytes: a sample the readers did not
// write shows as a difference.
void ReadAll(IStreamCallback& sink, int sampleId, const CSampleDescriptor& d)
{
    static const int requests[][2] = {{0, 64}, {5, 3000}, {-3, 10}, {1000000, 5}, {INT_MAX - 10, 20}};
    static std::vector<float> first(3000), second(3000);
    for (const auto& r : requests)
    {
        const size_t bytes = static_cast<size_t>(r[1]) * sizeof(float);
        std::memset(first.data(), 0x5A, bytes);
        std::memset(second.data(), 0xA5, bytes);
        const bool opened = sink.ReadSamples(sampleId, &d, r[0], r[1], first.data());
        sink.ReadSamples(sampleId, &d, r[0], r[1], second.data());
        if (std::memcmp(first.data(), second.data(), bytes) != 0)
            std::abort();
        // A sound that does not open is tried again on every read, with the same zeros each time.
        if (!opened)
            return;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MemoryFile file;
    file.Replace(data, size);
    CStreamSink sink;

    CSampleDescriptor d;
    d.mValid = 1;
    d.mKind = sk_waveFile;
    d.mLength = 300;
    std::snprintf(d.mPath, sizeof d.mPath, "%s", file.Path());
    for (int channel : {0, 1, 2, -1})
    {
        d.mChannel = channel;
        ReadAll(sink, 10 + channel, d);
    }

    // The same bytes as a registered resource (16-bit samples, so keep them aligned).
    std::vector<int16_t> resource((size + 1) / 2);
    if (size)
        std::memcpy(resource.data(), data, size);
    sink.RegisterResource(3, static_cast<int>(size), resource.data());
    CSampleDescriptor r;
    r.mValid = 1;
    r.mKind = sk_resource;
    r.mLength = 300;
    r.mResourceId = 3;
    for (int channel : {0, 1})
    {
        r.mChannel = channel;
        ReadAll(sink, 20 + channel, r);
    }

    // Through the cache: one block of a short sound, read across its whole length.
    CSampleCache cache;
    cache.SetStreamCallback(&sink);
    d.mChannel = 0;
    CSampleStreamReader reader;
    reader.Init(&cache);
    reader.SetSample(cache.RegisterSample(&d));
    float sum = 0.0f;
    for (float p = -1.0f; p < 302.0f; p += 0.75f)
        sum += reader.Read(p);
    reader.ReleaseBlock();
    volatile float sink_sum = sum;
    (void)sink_sum;
    return 0;
}
