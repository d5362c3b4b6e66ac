#pragma once

#include <QImage>
#include <QRgb>
#include <type_traits>

#include "presenters/skin_colours.h"

// The skin's tinting on Qt pictures; the maths is skin::'s, on the pictures' own pixels.
static_assert(std::is_same_v<QRgb, skin::Argb>, "a QRgb is a 32-bit 0xAARRGGBB pixel");

using skin::Hls;
using skin::HlsToRgb;
using skin::RecolourPixel;
using skin::RgbToHls;

// A picture prepared for fast tinting (see skin::RecolourPlan).
class RecolourPlan final {
public:
    explicit RecolourPlan(const QImage& original);

    // The original, premultiplied ARGB.
    const QImage& Original() const { return m_original; }
    // Writes the tinted picture into target (made premultiplied ARGB of the original's size).
    void Apply(double hueShift, double saturationOffset, QImage& target);

private:
    QImage m_original;
    skin::RecolourPlan m_plan;
};
