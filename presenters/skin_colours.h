#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The skin's colour maths on plain 32-bit pixels 0xAARRGGBB, the layout of a Qt ARGB32 image and
// of a Windows 32-bit DIB section alike, so that every window toolkit tints and checks the skin
// the same way. A "straight" pixel holds its colour as it is; a premultiplied one holds it
// multiplied by its alpha, as drawing with alpha blending wants it.
namespace skin {

using Argb = std::uint32_t;

constexpr int AlphaOf(Argb pixel) {
    return static_cast<int>(pixel >> 24);
}
constexpr int RedOf(Argb pixel) {
    return static_cast<int>((pixel >> 16) & 0xff);
}
constexpr int GreenOf(Argb pixel) {
    return static_cast<int>((pixel >> 8) & 0xff);
}
constexpr int BlueOf(Argb pixel) {
    return static_cast<int>(pixel & 0xff);
}
// Channels 0..255.
constexpr Argb MakeArgb(int red, int green, int blue, int alpha = 255) {
    return static_cast<Argb>(alpha) << 24 | static_cast<Argb>(red) << 16 |
           static_cast<Argb>(green) << 8 | static_cast<Argb>(blue);
}

// Each colour channel times alpha / 255, rounded to the nearest.
Argb Premultiply(Argb straight);

// The colour model the skin is tinted in: hue as a fraction 0..1 of the circle, lightness and
// saturation 0..1.
struct Hls {
    double hue = 0.0;
    double lightness = 0.0;
    double saturation = 0.0;
};

Hls RgbToHls(Argb rgb);
Argb HlsToRgb(const Hls& hls, int alpha);

// One straight pixel tinted: grey pixels (red = green = blue) come back unchanged; others get
// hue' = hue × 360 + hueShift with whole turns removed, saturation' = saturation +
// saturationOffset clamped to 0..1, the same lightness and the same alpha.
Argb RecolourPixel(Argb rgb, double hueShift, double saturationOffset);

// A picture prepared for fast tinting: its distinct colours converted to HLS once, so that a
// change of the pair costs one conversion per distinct colour and one table look-up per pixel.
class RecolourPlan final {
public:
    // The picture's straight pixels, row after row without gaps.
    explicit RecolourPlan(std::span<const Argb> straight);

    std::size_t PixelCount() const { return m_indices.size(); }
    // Writes the tinted picture, premultiplied, into target (PixelCount() pixels).
    void Apply(double hueShift, double saturationOffset, std::span<Argb> target);

private:
    struct Entry {
        Argb rgb;
        Hls hls;
        bool grey;
    };

    std::vector<Entry> m_entries;          // distinct colours
    std::vector<std::uint32_t> m_indices;  // per pixel
    std::vector<Argb> m_table;             // premultiplied result per entry, reused
};

// A colour with share (0..1) of tint laid over it where it is drawn: the result of painting the
// tint at that opacity on the parts of a premultiplied picture, its alpha kept (coloured tabs).
void BlendOver(std::span<Argb> premultiplied, Argb tint, double share);

// Legibility of text colours, by the relative luminance and contrast ratio of WCAG 2; alpha is
// not looked at.
double RelativeLuminance(Argb colour);
// 1 (none) to 21 (black on white), whichever of the two is lighter.
double ContrastRatio(Argb first, Argb second);

// The opaque colour a straight picture of width × height shows in its middle: the mean inside
// margins of the given share of its size; nothing for an empty picture.
std::optional<Argb> MeanColour(std::span<const Argb> straight, int width, int height,
                               double marginShare = 0.25);

// colour itself when it keeps at least minimum contrast against every background; otherwise the
// first mix of colour toward fallback, in steps of a twentieth, that does (fallback itself when
// none does). The result is opaque.
Argb Legible(Argb colour, Argb fallback, std::span<const Argb> backgrounds, double minimum);

}  // namespace skin
