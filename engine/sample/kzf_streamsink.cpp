/*
 * Implements the sample source that the sample cache reads through. A map of registered in-memory
 * waves and one current reader are guarded by a recursive lock. The lock is recursive because
 * ReadSamples holds it while CreateReader takes it again. ReadSamples keeps the current reader
 * while the requested sample id matches. Otherwise it builds a new reader, which CreateReader
 * chooses by the descriptor's kind.
 */
#include "engine/sample/kzf_streamsink.h"

#include "engine/flow/kzf_helpers.h"

#include <algorithm>
#include <new>

void CStreamSink::RegisterResource(int id, int length, const int16_t* data)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    try
    {
        // emplace leaves an existing id untouched, and a failed allocation drops the registration
        // without telling the caller.
        mResources.emplace(id, CResource{length, data});
    }
    catch (const std::bad_alloc&)
    {
    }
}

bool CStreamSink::ReadSamples(int sampleId, const CSampleDescriptor* descriptor, int first, int count,
                              float* dest)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    // Replacing the reader on each change of sample id closes the previous file before the next
    // one opens.
    if (mReader && mReader->mSampleId != sampleId)
        mReader.reset();
    if (!mReader)
        mReader = CreateReader(descriptor, sampleId);
    if (mReader)
    {
        mReader->Read(descriptor, first, count, dest);
        return true;
    }
    // When no reader can be made, dest is zero-filled and false is returned. The next read for
    // this sound then tries to create a reader again.
    if (dest && count > 0)
        std::fill(dest, dest + count, 0.0f);
    return false;
}

std::unique_ptr<ISampleReader> CStreamSink::CreateReader(const CSampleDescriptor* descriptor, int sampleId)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!descriptor || descriptor->mValid != 1)
        return nullptr;
    std::unique_ptr<ISampleReader> reader;
    // A kind other than resource or wave file leaves reader null, so the descriptor counts as
    // unreadable.
    if (descriptor->mKind == sk_resource)
    {
        const auto it = mResources.find(descriptor->mResourceId);
        if (it == mResources.end())
            return nullptr;
        std::unique_ptr<CWaveResourceReader> resourceReader = MakeUniqueNoThrow<CWaveResourceReader>();
        if (resourceReader && resourceReader->SetResource(it->second.mData, it->second.mLength))
            reader = std::move(resourceReader);
    }
    else if (descriptor->mKind == sk_waveFile)
    {
        std::unique_ptr<CWaveFileReader> fileReader = MakeUniqueNoThrow<CWaveFileReader>();
        if (fileReader && fileReader->Open(descriptor))
            reader = std::move(fileReader);
    }
    if (reader)
        reader->mSampleId = sampleId;
    return reader;
}
