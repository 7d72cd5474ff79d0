#pragma once

/** The editor's link back to the plug-in core. */
class IVLTInternal
{
public:
    virtual ~IVLTInternal() = default;
    /** Makes the editor and every widget forget the core's interfaces; the core calls it from its
        destructor, inside the editor-use bracket, when the editor outlives it. */
    virtual void ReleaseCore() = 0;
};
