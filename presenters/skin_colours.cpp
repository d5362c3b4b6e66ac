/*
 * Colour arithmetic for recolouring skin images and choosing legible text colours over 8-bit Argb
 * channels. RgbToHls and HlsToRgb convert through hue, lightness and saturation, each in 0 to 1,
 * and RecolourPixel or RecolourPlan shift hue and saturation while leaving grey pixels as they
 * are. RecolourPlan converts each distinct colour of an image once, after which Apply can be
 * called for each new tint to fill a premultiplied target through a lookup table. ContrastRatio is
 * the WCAG ratio from 1 to 21, and Legible mixes a colour toward a fallback until it meets a
 * minimum ratio over every background.
 */
#include "presenters/skin_colours.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace skin {
namespace {

int ToByte(double value) {
    // Clamping first keeps the result within 0 to 255; 0.5 gives 127.5, which rounds to 128.
    return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

// channel × alpha / 255 rounded to the nearest, without a division.
int Scaled(int channel, int alpha) {
    // Example: channel 255 at alpha 128 gives product 32768; adding 32768 >> 8 = 128 gives 32896,
    // and >> 8 gives 128, the same as 32640 / 255 rounded.
    const int product = channel * alpha + 128;
    return (product + (product >> 8)) >> 8;
}

// Hue is wrapped into 0 to 1 once, which is enough for the plus or minus 1/3 offsets HlsToRgb
// passes; then one of four pieces of the hue circle places the channel between p and q.
double HueToChannel(double p, double q, double hue) {
    if (hue < 0.0) hue += 1.0;
    if (hue > 1.0) hue -= 1.0;
    if (hue < 1.0 / 6.0) return p + (q - p) * 6.0 * hue;
    if (hue < 0.5) return q;
    if (hue < 2.0 / 3.0) return p + (q - p) * (2.0 / 3.0 - hue) * 6.0;
    return p;
}

// Equal channels carry no hue, so recolouring leaves them unchanged.
bool IsGrey(Argb rgb) {
    return RedOf(rgb) == GreenOf(rgb) && GreenOf(rgb) == BlueOf(rgb);
}

Hls Tint(const Hls& hls, double hueShift, double saturationOffset) {
    // The shift is in degrees. Example: hue 0.9 (324°) shifted by 60 gives 384, and fmod leaves
    // 24°, hue 0.067; a negative shift of 30 on hue 0 gives -30, which becomes 330.
    double degrees = std::fmod(hls.hue * 360.0 + hueShift, 360.0);
    if (degrees < 0.0) degrees += 360.0;
    return Hls{degrees / 360.0, hls.lightness,
               std::clamp(hls.saturation + saturationOffset, 0.0, 1.0)};
}

double Linear(int channel) {
    const double value = channel / 255.0;
    // Below 0.04045 the sRGB curve is a straight line; channel 255 gives 1.0.
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double WorstContrast(Argb colour, std::span<const Argb> backgrounds) {
    // Starting at 21, the highest ratio there is, means that with no backgrounds every colour
    // passes.
    double worst = 21.0;
    for (const Argb background : backgrounds)
        worst = std::min(worst, ContrastRatio(colour, background));
    return worst;
}

int Mixed(int from, int to, double share) {
    return static_cast<int>(std::lround(from + (to - from) * share));
}

}  // namespace

Argb Premultiply(Argb straight) {
    const int alpha = AlphaOf(straight);
    // Opaque pixels are returned untouched; alpha 0 sets every channel to 0.
    if (alpha == 255) return straight;
    return MakeArgb(Scaled(RedOf(straight), alpha), Scaled(GreenOf(straight), alpha),
                    Scaled(BlueOf(straight), alpha), alpha);
}

Hls RgbToHls(Argb rgb) {
    const double r = RedOf(rgb) / 255.0;
    const double g = GreenOf(rgb) / 255.0;
    const double b = BlueOf(rgb) / 255.0;
    const double high = std::max({r, g, b});
    const double low = std::min({r, g, b});
    Hls hls;
    hls.lightness = (high + low) / 2.0;
    // For grey only lightness is set, and hue and saturation keep Hls's defaults.
    if (high == low) return hls;
    const double range = high - low;
    hls.saturation = hls.lightness <= 0.5 ? range / (high + low) : range / (2.0 - high - low);
    double hue;
    // Example: pure red (255, 0, 0) gives lightness 0.5, range 1, saturation 1 and hue 0; the +6
    // keeps the hue positive when blue exceeds green.
    if (high == r)
        hue = (g - b) / range + (g < b ? 6.0 : 0.0);
    else if (high == g)
        hue = (b - r) / range + 2.0;
    else
        hue = (r - g) / range + 4.0;
    hls.hue = hue / 6.0;
    return hls;
}

Argb HlsToRgb(const Hls& hls, int alpha) {
    // Zero saturation is grey whatever the hue.
    if (hls.saturation <= 0.0) {
        const int grey = ToByte(hls.lightness);
        return MakeArgb(grey, grey, grey, alpha);
    }
    const double l = hls.lightness;
    const double q =
        l <= 0.5 ? l * (1.0 + hls.saturation) : l + hls.saturation - l * hls.saturation;
    const double p = 2.0 * l - q;
    return MakeArgb(ToByte(HueToChannel(p, q, hls.hue + 1.0 / 3.0)),
                    ToByte(HueToChannel(p, q, hls.hue)),
                    ToByte(HueToChannel(p, q, hls.hue - 1.0 / 3.0)), alpha);
}

Argb RecolourPixel(Argb rgb, double hueShift, double saturationOffset) {
    // The result is in straight form; only RecolourPlan::Apply premultiplies.
    if (IsGrey(rgb)) return rgb;
    return HlsToRgb(Tint(RgbToHls(rgb), hueShift, saturationOffset), AlphaOf(rgb));
}

RecolourPlan::RecolourPlan(std::span<const Argb> straight) {
    m_indices.reserve(straight.size());
    std::unordered_map<Argb, std::uint32_t> seen;
    // Each distinct colour gets one entry in first-seen order, and m_indices points every pixel at
    // its entry, so each Apply converts an image of few colours only a few times.
    for (const Argb pixel : straight) {
        const auto [where, added] =
            seen.try_emplace(pixel, static_cast<std::uint32_t>(m_entries.size()));
        if (added) m_entries.push_back(Entry{pixel, RgbToHls(pixel), IsGrey(pixel)});
        m_indices.push_back(where->second);
    }
    m_table.resize(m_entries.size());
}

void RecolourPlan::Apply(double hueShift, double saturationOffset, std::span<Argb> target) {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        const Argb tinted =
            entry.grey ? entry.rgb
                       : HlsToRgb(Tint(entry.hls, hueShift, saturationOffset), AlphaOf(entry.rgb));
        m_table[i] = Premultiply(tinted);
    }
    // A shorter target is filled only as far as it goes; a longer one keeps its tail.
    const std::size_t count = std::min(target.size(), m_indices.size());
    for (std::size_t i = 0; i < count; ++i) target[i] = m_table[m_indices[i]];
}

void BlendOver(std::span<Argb> premultiplied, Argb tint, double share) {
    share = std::clamp(share, 0.0, 1.0);
    const double keep = 1.0 - share;
    for (Argb& pixel : premultiplied) {
        const int alpha = AlphaOf(pixel);
        // The tint is scaled by the pixel's own alpha and each channel is capped at alpha, so the
        // pixel stays validly premultiplied. Example: share 0.5, alpha 128, tint red 255 and own
        // red 100 give 64 + 50 = 114.
        const double cover = share * alpha / 255.0;
        const auto channel = [&](int own, int tinted) {
            return std::min(alpha, static_cast<int>(std::lround(tinted * cover + own * keep)));
        };
        pixel = MakeArgb(channel(RedOf(pixel), RedOf(tint)), channel(GreenOf(pixel), GreenOf(tint)),
                         channel(BlueOf(pixel), BlueOf(tint)), alpha);
    }
}

double RelativeLuminance(Argb colour) {
    // WCAG weights over linear channels; alpha plays no part.
    return 0.2126 * Linear(RedOf(colour)) + 0.7152 * Linear(GreenOf(colour)) +
           0.0722 * Linear(BlueOf(colour));
}

double ContrastRatio(Argb first, Argb second) {
    const double a = RelativeLuminance(first);
    const double b = RelativeLuminance(second);
    // With 0.05 added on both sides, white on black gives 1.05 / 0.05 = 21 and equal colours give
    // 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

std::optional<Argb> MeanColour(std::span<const Argb> straight, int width, int height,
                               double marginShare) {
    // Gives nothing for a zero or negative size, or for a buffer smaller than width × height.
    if (width <= 0 || height <= 0 || straight.size() < static_cast<std::size_t>(width) * height)
        return std::nullopt;
    // With the margin at most half, right and bottom stay at least one past left and top, so the
    // box never vanishes. Example: width 10 and share 0.2 give columns 2 to 7.
    marginShare = std::clamp(marginShare, 0.0, 0.5);
    const int left = static_cast<int>(width * marginShare);
    const int top = static_cast<int>(height * marginShare);
    const int right = std::max(left + 1, width - left);
    const int bottom = std::max(top + 1, height - top);
    double red = 0, green = 0, blue = 0;
    int count = 0;
    for (int y = top; y < bottom && y < height; ++y) {
        for (int x = left; x < right && x < width; ++x) {
            const Argb pixel = straight[static_cast<std::size_t>(y) * width + x];
            red += RedOf(pixel);
            green += GreenOf(pixel);
            blue += BlueOf(pixel);
            ++count;
        }
    }
    if (count == 0) return std::nullopt;
    return MakeArgb(static_cast<int>(std::lround(red / count)),
                    static_cast<int>(std::lround(green / count)),
                    static_cast<int>(std::lround(blue / count)));
}

Argb Legible(Argb colour, Argb fallback, std::span<const Argb> backgrounds, double minimum) {
    constexpr int kSteps = 20;
    // Tries 21 mixes in 5% steps, from the colour itself to the fallback, and returns the first
    // that meets minimum over every background; each mix is built from the three colour channels
    // only. If even the fallback fails, it is returned anyway.
    for (int step = 0; step <= kSteps; ++step) {
        const double share = static_cast<double>(step) / kSteps;
        const Argb mix = MakeArgb(Mixed(RedOf(colour), RedOf(fallback), share),
                                  Mixed(GreenOf(colour), GreenOf(fallback), share),
                                  Mixed(BlueOf(colour), BlueOf(fallback), share));
        if (WorstContrast(mix, backgrounds) >= minimum) return mix;
    }
    return MakeArgb(RedOf(fallback), GreenOf(fallback), BlueOf(fallback));
}

}  // namespace skin
