#pragma once

#include <cstdint>
#include <cstring>

/**
    n / d and n % d for a counter n that nearly always moves on by one from the last call:
    a step costs an increment and a compare, and only a jump (a wrap, a new tempo, a new
    length) divides. Gives exactly what the division gives, for n >= 0 and d >= 1.
*/
class SteppedDivision
{
public:
    int quotient = 0, remainder = 0;

    void follow (int n, int d, bool divideAlways) noexcept
    {
        if (! divideAlways && n > 0 && n - 1 == counter && d == divisor)
        {
            if (++remainder == d)
            {
                remainder = 0;
                ++quotient;
            }
        }
        else if (divideAlways || n != counter || d != divisor)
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
