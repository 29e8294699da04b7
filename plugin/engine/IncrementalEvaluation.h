#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

/**
    n / d and n % d for a counter n that nearly always moves on by one from the last call:
    a step costs an increment and a compare, and only a jump (a wrap, a new tempo, a new
    length) divides. Gives exactly what the division gives, for n >= 0 and d >= 1.
*/
class SteppedDivision
{
public:
    int quotient = 0, remainder = 0;

    void follow (int n, int d) noexcept
    {
        if (n > 0 && n - 1 == counter && d == divisor)
        {
            if (++remainder == d)
            {
                remainder = 0;
                ++quotient;
            }
        }
        else if (n != counter || d != divisor)
        {
            quotient = n / d;
            remainder = n % d;
            divisor = d;
        }
        counter = n;
    }

private:
    int counter = -2, divisor = 0;
};

/**
    The last argument and result of a pure float function. Steady signals (silence, DC, a
    settled smoother) repeat the argument bit for bit, and a compare costs far less than a
    libm call. Bit patterns are compared, so +0 and -0 stay apart, as they may in the result.
*/
class LastResult
{
public:
    template <typename Function>
    float of (float x, Function&& function) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        if (bits != argumentBits || ! valid)
        {
            argumentBits = bits;
            result = function (x);
            valid = true;
        }
        return result;
    }

private:
    uint32_t argumentBits = 0;
    float result = 0.0f;
    bool valid = false;
};

/**
    The results of a pure int function of a small index n >= 0, given settings that change
    rarely: each computed the first time its index comes up and kept until the settings
    change. An index beyond the prepared size is simply computed. The entries carry the
    generation of the settings they were computed for, so a change of settings costs one
    increment instead of a clear.
*/
class ResultsByIndex
{
public:
    /** [host, while processing is stopped] Allocates. */
    void prepare (int size)
    {
        entries.assign ((size_t) (size > 0 ? size : 0), Entry {});
        generation = 1;
        settings = 0;
        settingsKnown = false;
    }

    /** Forgets every result unless the settings are those they were computed for. */
    void keepFor (uint64_t newSettings) noexcept
    {
        if (settingsKnown && newSettings == settings)
            return;
        settings = newSettings;
        settingsKnown = true;
        if (++generation == 0)   // after four billion changes: start over, once
        {
            for (auto& e : entries)
                e.generation = 0;
            generation = 1;
        }
    }

    template <typename Function>
    int of (int n, Function&& function) noexcept
    {
        if (n < 0 || (size_t) n >= entries.size() || ! settingsKnown)
            return function (n);
        auto& e = entries[(size_t) n];
        if (e.generation != generation)
        {
            e.value = function (n);
            e.generation = generation;
        }
        return e.value;
    }

private:
    struct Entry
    {
        int value = 0;
        uint32_t generation = 0;
    };
    std::vector<Entry> entries;
    uint32_t generation = 1;
    uint64_t settings = 0;
    bool settingsKnown = false;
};
