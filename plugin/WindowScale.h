#pragma once

#include <array>

/** The window sizes the user can choose. The layout is always the 960 x 640 one; a size is
    that whole layout scaled, so a percentage is all there is to a size. The host state keeps
    the chosen percentage; the editor applies it. */
namespace marovane::windowscale
{
/** The layout's own size, at 100 %. */
constexpr int layoutWidth = 960, layoutHeight = 640;

/** What the window offers, smallest first. 100 % is the size of every window before the
    choice existed, and what an old, missing or damaged choice means. */
constexpr std::array<int, 5> offeredPercents { 100, 125, 150, 175, 200 };
constexpr int defaultPercent = 100;

constexpr bool isOffered (int percent) noexcept
{
    for (const auto offered : offeredPercents)
        if (offered == percent)
            return true;
    return false;
}

constexpr float factorOf (int percent) noexcept { return (float) percent / 100.0f; }

/** The window's size at `percent`: every offered size is a whole number of pixels. */
constexpr int widthAt (int percent) noexcept { return layoutWidth * percent / 100; }
constexpr int heightAt (int percent) noexcept { return layoutHeight * percent / 100; }

constexpr bool everyOfferedSizeIsWholePixels() noexcept
{
    for (const auto percent : offeredPercents)
        if (widthAt (percent) * 100 != layoutWidth * percent || heightAt (percent) * 100 != layoutHeight * percent)
            return false;
    return true;
}

static_assert (isOffered (defaultPercent));
static_assert (everyOfferedSizeIsWholePixels(), "a size in fractions of a pixel would cut the layout's edge");
} // namespace marovane::windowscale
