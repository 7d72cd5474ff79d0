#pragma once

#include "engine/sample/kzf_streamcallback.h"
#include "engine/sample/kzf_wavereader.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

/** The sample source that the plug-in core hands to the engine's sample cache: reads wave files and
    registered in-memory waves through one current reader, which it replaces only when another sound is
    asked for (so at most one file is open). */
class CStreamSink : public IStreamCallback
{
public:
    /** Caller: the plug-in core's constructor. */
    CStreamSink() = default;
    /** Deletes the current reader and the table (not the resource data). Caller: the plug-in core, after
        the engine. */
    ~CStreamSink() override = default;
    CStreamSink(const CStreamSink&) = delete;
    CStreamSink& operator=(const CStreamSink&) = delete;

    /** Registers an in-memory 16-bit wave (canonical 44-byte header, then the samples; length is the
        size in bytes of the whole resource; the data is not copied and must outlive the sink). An id
        that is already registered keeps its first entry. Any thread. */
    void RegisterResource(int id, int length, const int16_t* data);

    bool ReadSamples(int sampleId, const CSampleDescriptor* descriptor, int first, int count,
                     float* dest) override;

    /** A new reader for the descriptor, serving sampleId, or null when the sound cannot be read. Caller:
        ReadSamples, under the sink lock. */
    std::unique_ptr<ISampleReader> CreateReader(const CSampleDescriptor* descriptor, int sampleId);

private:
    struct CResource
    {
        int mLength;
        const int16_t* mData;
    };

    std::recursive_mutex mLock;
    std::map<int, CResource> mResources;
    std::unique_ptr<ISampleReader> mReader;
};
