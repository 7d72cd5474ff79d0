#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

/** The editor's decoded artwork by image id. Filled while the editor is built (message thread) and
    only read afterwards, so it has no lock. Owns its images. */
class CImageList
{
public:
    CImageList() = default;
    ~CImageList() = default;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    /** Takes ownership of image and appends it under id. Null is refused (false). When the list
        cannot grow it is emptied and the answer is false. */
    bool Add(juce::Image* image, int id);
    /** Decodes PNG (or any JUCE image format) bytes and adds the image under id; false when the
        bytes do not decode. */
    bool AddEncoded(int id, const void* data, size_t size);
    /** The first image added under id, or null. */
    juce::Image* Find(int id) const;
    /** Number of images. */
    int Count() const { return static_cast<int>(entries.size()); }

private:
    struct Entry
    {
        std::unique_ptr<juce::Image> image;
        int id = 0;
    };
    std::vector<Entry> entries;
};

/** Gives code outside the editor (the About box) the editor's image list. */
class IImageManagerAccessor
{
public:
    virtual ~IImageManagerAccessor() = default;
    /** Message thread. */
    virtual CImageList* GetImageList() = 0;
};
