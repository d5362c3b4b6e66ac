#pragma once

#include <QImage>
#include <QRgb>

#include <cstdint>
#include <vector>

// The colour model the skin is tinted in: hue as a fraction 0..1 of the circle, lightness and
// saturation 0..1.
struct Hls {
    double hue = 0.0;
    double lightness = 0.0;
    double saturation = 0.0;
};

Hls RgbToHls(QRgb rgb);
QRgb HlsToRgb(const Hls& hls, int alpha);

// One pixel (not premultiplied) tinted: grey pixels (red = green = blue) come back unchanged;
// others get hue' = hue × 360 + hueShift with whole turns removed, saturation' = saturation +
// saturationOffset clamped to 0..1, the same lightness and the same alpha.
QRgb RecolourPixel(QRgb rgb, double hueShift, double saturationOffset);

// A picture prepared for fast tinting: its distinct colours converted to HLS once, so that a
// change of the pair costs one conversion per distinct colour and one table look-up per pixel.
class RecolourPlan final {
public:
    explicit RecolourPlan(const QImage& original);

    // The original, premultiplied ARGB.
    const QImage& Original() const { return m_original; }
    // Writes the tinted picture into target (made premultiplied ARGB of the original's size).
    void Apply(double hueShift, double saturationOffset, QImage& target);

private:
    struct Entry {
        QRgb rgb;  // not premultiplied
        Hls hls;
        bool grey;
    };

    QImage m_original;
    std::vector<Entry> m_entries;           // distinct colours
    std::vector<std::uint32_t> m_indices;   // per pixel, row by row
    std::vector<QRgb> m_table;     // premultiplied result per entry, reused
};
