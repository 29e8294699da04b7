#pragma once

/**
    How the rings forget in constant time.

    CLEAR MEMORY forgets 64 seconds of phrase memory and 8 of feedback line and output
    history, and every new recipe forgets the feedback line. Writing zeros over them is tens
    of megabytes at 192 kHz: far more than one block's deadline. So a clear writes nothing.
    It restarts the ring's writer at index 0 and from then on counts the frames written
    (`written`, held at the ring's length). Until the writer has gone round once, the ring
    holds heard frames below `written` and forgotten ones from there to its end, and every
    reader answers silence for a forgotten frame, exactly as if it had been zeroed. Once the
    writer has gone round, every frame was written since the clear and the mark is spent.

    What a block touches beyond an ordinary block is therefore bounded by the block itself:
    the few frames the feedback line's reads reach before they are overwritten are silenced
    ahead of them, and a block that brings fewer channels than the rings hold writes silence
    into the others while the mark stands, so the rule holds for every channel.
*/
namespace marovane
{
/** Whether `index` of a ring of `length` frames holds something written before the ring's
    last clear, when `written` frames were written since. */
constexpr bool isForgotten (int index, int written, int length) noexcept
{
    return written < length && index >= written;
}

/** The count of frames written since the clear, `frames` further on: held at the length. */
constexpr int writtenAfter (int written, int frames, int length) noexcept
{
    return frames >= length - written ? length : written + frames;
}
} // namespace marovane
