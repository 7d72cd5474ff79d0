#pragma once

// Small value functions of the framework, shared by the process base and the parameter table.

/** Step of an "enum" value: trunc((maximum - minimum + 1) * value), at most maximum. */
int StepIndex(float value, int minimum, int maximum);

/** step / steps. */
float StepToValue(int step, int steps);

/** Copies at most size - 1 bytes of source and a terminating zero; a cut never splits a UTF-8
    character. Does nothing when either pointer is null or size is below 1. */
void CopyText(char* destination, const char* source, int size);

/** x / 64 - 1. */
float ToBipolar64(float x);

/** x / 64. */
float ToScale64(float x);

/** The 32-bit integer at data when data is not null and length is 4, else 0. */
int ReadIntData(const void* data, int length);

/** Writes value to destination. */
void StoreInt(int* destination, int value);

/** A normalised value clamped to 0..1; NaN reads as 0. */
float ClampNormalised(float value);
