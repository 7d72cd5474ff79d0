/*
 * Holds the editor's decoded images by id. AddEncoded decodes bytes and passes a heap copy to Add,
 * which takes ownership of it. Find answers the first match by a linear search.
 */
#include "editor/ImageList.h"

#include <new>

bool CImageList::Add(juce::Image* image, int id)
{
    std::unique_ptr<juce::Image> owned(image);
    if (owned == nullptr)
        return false;
    try
    {
        entries.push_back({std::move(owned), id});
    }
    catch (const std::bad_alloc&)
    {
        // Under memory failure the whole list is dropped, not just the new image.
        entries.clear();
        return false;
    }
    return true;
}

bool CImageList::AddEncoded(int id, const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;
    juce::Image decoded = juce::ImageFileFormat::loadFrom(data, size);
    if (!decoded.isValid())
        return false;
    return Add(new (std::nothrow) juce::Image(decoded), id);
}

juce::Image* CImageList::Find(int id) const
{
    for (const Entry& entry : entries)
        if (entry.id == id)
            return entry.image.get();
    return nullptr;
}
