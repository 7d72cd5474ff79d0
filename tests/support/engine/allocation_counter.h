#pragma once

// Counts the heap allocations and frees that the calling thread makes while an Armed object lives, so
// a test can show that a path touches no heap. Every path is counted: operator new and delete (aligned
// ones too) and malloc, calloc, realloc, the aligned C allocations and free, in the test program and in
// the libraries it loads (a plug-in too). A sanitizer build counts through the sanitizer's allocator
// hooks, which see the same calls, except that ThreadSanitizer's miss aligned_alloc, posix_memalign and
// memalign (aligned operator new they see). Linked into every test program and into vst_probe.

/** Arms the counter of this thread (reset to 0) for its lifetime. */
struct Armed
{
    Armed();
    ~Armed();
    /** Allocations this thread made since the last Armed was made (a realloc counts one). */
    static long Count();
    /** Frees of memory (not of null) this thread made since the last Armed was made (a realloc of a
        block counts one). */
    static long Frees();
};
