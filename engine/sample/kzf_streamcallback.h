#pragma once

#include <cstdint>

/** Names one registered sound: what the sample source reads for the cache. */
struct CSampleDescriptor
{
    static constexpr int kPathLength = 512;

    int32_t mValid = 0;   ///< must be 1 for the sample source to accept it
    int32_t mKind = 0;    ///< 0 = wave file, 1 = registered in-memory resource
    int32_t mLength = 0;  ///< length of the sound in sample frames
    int32_t mChannel = 0; ///< channel to read (0 = first)
    union
    {
        char mPath[kPathLength]; ///< kind 0: zero-terminated file path
        int32_t mResourceId;     ///< kind 1: resource id in the first 4 bytes
    };

    CSampleDescriptor() : mPath{} {}
};
static_assert(sizeof(CSampleDescriptor) == 16 + CSampleDescriptor::kPathLength, "descriptor layout");

/** Kinds of sound a descriptor names. */
enum ESampleKind : int32_t
{
    sk_waveFile = 0,
    sk_resource = 1,
};

/** Sample source of the sample cache: turns a descriptor into float samples. */
class IStreamCallback
{
public:
    virtual ~IStreamCallback() = default;

    /** Reads count frames of the descriptor's channel from frame first into dest, zero-filling what the
        sound lacks. Returns false when the sound could not be read at all (dest then holds zeros), so
        that the cache tries again on a later read. Called on the thread that loads a cache block (the
        audio thread), under the cache lock. */
    virtual bool ReadSamples(int sampleId, const CSampleDescriptor* descriptor, int first, int count,
                             float* dest) = 0;
};
