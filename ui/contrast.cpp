#include "ui/contrast.h"

#include <algorithm>
#include <cmath>

namespace {

double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double WorstContrast(const QColor& colour, std::initializer_list<QColor> backgrounds) {
    double worst = 21.0;
    for (const QColor& background : backgrounds)
        if (background.isValid())
            worst = std::min(worst, ContrastRatio(colour, background));
    return worst;
}

}  // namespace

double RelativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double first = RelativeLuminance(a);
    const double second = RelativeLuminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor MeanColour(const QImage& picture, double marginShare) {
    if (picture.isNull())
        return {};
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const int left = static_cast<int>(image.width() * marginShare);
    const int top = static_cast<int>(image.height() * marginShare);
    const int right = std::max(left + 1, image.width() - left);
    const int bottom = std::max(top + 1, image.height() - top);
    double red = 0, green = 0, blue = 0;
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            red += pixel.redF();
            green += pixel.greenF();
            blue += pixel.blueF();
            ++count;
        }
    }
    return QColor::fromRgbF(static_cast<float>(red / count), static_cast<float>(green / count),
                            static_cast<float>(blue / count));
}

QColor Legible(const QColor& colour, const QColor& fallback, std::initializer_list<QColor> backgrounds,
               double minimum) {
    constexpr int kSteps = 20;
    for (int step = 0; step <= kSteps; ++step) {
        const double share = static_cast<double>(step) / kSteps;
        const QColor mix = QColor::fromRgbF(
            static_cast<float>(colour.redF() + (fallback.redF() - colour.redF()) * share),
            static_cast<float>(colour.greenF() + (fallback.greenF() - colour.greenF()) * share),
            static_cast<float>(colour.blueF() + (fallback.blueF() - colour.blueF()) * share));
        if (WorstContrast(mix, backgrounds) >= minimum)
            return mix;
    }
    return fallback;
}
