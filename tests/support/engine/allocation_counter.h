#pragma once

// Counts the operator new calls (aligned ones too) and the deletes of memory that the calling thread makes
// while an Armed object lives, so a test can show that a path touches no heap. Linked into every test
// program.

/** Arms the counter of this thread (reset to 0) for its lifetime. */
struct Armed
{
    Armed();
    ~Armed();
    /** Allocations this thread made since the last Armed was made. */
    static long Count();
    /** Deletes of memory (not of null) this thread made since the last Armed was made. */
    static long Frees();
};
