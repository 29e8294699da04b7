#pragma once

// What the render engine's decisions need to know about each strategy, written once: which
// strategies may run ahead of the chain, which follow the bar and beat positions, which
// read the memory where the chain is writing it, and how far back. Every choice between the
// fast paths and the frame-by-frame chain reads this table rather than naming strategies.

#include <array>

namespace marovane
{
/** How a strategy hears the phrase memory. */
enum class MemoryReads
{
    none,               // only its input (AGE, NEGATIVE SPACE)
    fixedTaps,          // plain taps at delays fixed for the block (BLOOM, SPACE)
    ownReader,          // through smoothed readers no other strategy uses (GHOST, MEMORY)
    boundedForBlock     // plain reads at moving delays with a bound for the block (DRIFT, FRACTURE, REARRANGE)
};

struct StrategyProperties
{
    MemoryReads reads;
    /** Its delay, tap or gain depends on the bar or beat position, followed frame by frame. */
    bool followsPositions;
};

/** Indexed by MarovaneAudioProcessor::Strategy. */
inline constexpr std::array<StrategyProperties, 9> strategyProperties { {
    { MemoryReads::boundedForBlock, true  },   // REARRANGE
    { MemoryReads::ownReader,       true  },   // GHOST
    { MemoryReads::fixedTaps,       false },   // BLOOM
    { MemoryReads::boundedForBlock, true  },   // DRIFT
    { MemoryReads::none,            true  },   // AGE
    { MemoryReads::fixedTaps,       false },   // SPACE
    { MemoryReads::boundedForBlock, true  },   // FRACTURE
    { MemoryReads::none,            true  },   // NEGATIVE SPACE
    { MemoryReads::ownReader,       true  },   // MEMORY
} };

constexpr bool isStrategy (int strategy) noexcept { return strategy >= 0 && strategy < (int) strategyProperties.size(); }

/** Its reads hear only the memory and can be made for a whole chunk before the chain runs,
    when they reach only what was written before the chunk. */
constexpr bool readsCanGoAhead (int strategy) noexcept
{
    const auto reads = strategyProperties[(size_t) strategy].reads;
    return reads == MemoryReads::fixedTaps || reads == MemoryReads::ownReader;
}

/** Its reads are made in the chain itself, at the chain's write position, frame by frame. */
constexpr bool readsAsTheChainWrites (int strategy) noexcept
{
    const auto reads = strategyProperties[(size_t) strategy].reads;
    return reads == MemoryReads::boundedForBlock;
}

/** Its reads made ahead of the chain follow the positions themselves (its reader's delay moves
    with them), so the chain need not. */
constexpr bool readerFollowsPositionsAhead (int strategy) noexcept
{
    return strategyProperties[(size_t) strategy].reads == MemoryReads::ownReader;
}

constexpr bool followsPositions (int strategy) noexcept
{
    return strategyProperties[(size_t) strategy].followsPositions;
}
} // namespace marovane
