/*
 * Adapts the skin:: colour maths to Qt types. Each QColor goes in as its ARGB value and results
 * come back as QColor.
 */
#include "ui/contrast.h"

#include <span>
#include <vector>

#include "presenters/skin_colours.h"

double RelativeLuminance(const QColor& colour) {
    return skin::RelativeLuminance(colour.rgba());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    return skin::ContrastRatio(a.rgba(), b.rgba());
}

QColor MeanColour(const QImage& picture, double marginShare) {
    if (picture.isNull()) return {};
    // ARGB32 rows are exactly width×4 bytes, so the pixels lie back to back and one span of
    // width×height covers them all.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const std::span<const QRgb> pixels(reinterpret_cast<const QRgb*>(image.constBits()),
                                       static_cast<std::size_t>(image.width()) * image.height());
    const std::optional<skin::Argb> mean =
        skin::MeanColour(pixels, image.width(), image.height(), marginShare);
    // When skin::MeanColour yields nothing, an invalid QColor is returned.
    return mean ? QColor::fromRgba(*mean) : QColor();
}

QColor Legible(const QColor& colour, const QColor& fallback,
               std::initializer_list<QColor> backgrounds, double minimum) {
    std::vector<skin::Argb> valid;
    // Invalid colours, such as MeanColour's result for a null picture, are dropped, so they never
    // count as a background.
    for (const QColor& background : backgrounds)
        if (background.isValid()) valid.push_back(background.rgba());
    return QColor::fromRgba(skin::Legible(colour.rgba(), fallback.rgba(), valid, minimum));
}
