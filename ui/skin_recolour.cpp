#include "ui/skin_recolour.h"

#include <span>

namespace {

// A picture of 32-bit pixels holds its rows without gaps: each is a whole number of 4 bytes.
std::span<const QRgb> Pixels(const QImage& image) {
    return {reinterpret_cast<const QRgb*>(image.constBits()),
            static_cast<std::size_t>(image.width()) * image.height()};
}

std::span<QRgb> Pixels(QImage& image) {
    return {reinterpret_cast<QRgb*>(image.bits()),
            static_cast<std::size_t>(image.width()) * image.height()};
}

QImage Straight(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

RecolourPlan::RecolourPlan(const QImage& original) : m_plan(Pixels(Straight(original))) {
    // Premultiplied the way every tinting is, so that the pair 0, 0 gives the original back.
    m_original = QImage(original.size(), QImage::Format_ARGB32_Premultiplied);
    if (!m_original.isNull()) m_plan.Apply(0.0, 0.0, Pixels(m_original));
}

void RecolourPlan::Apply(double hueShift, double saturationOffset, QImage& target) {
    if (target.size() != m_original.size() ||
        target.format() != QImage::Format_ARGB32_Premultiplied)
        target = QImage(m_original.size(), QImage::Format_ARGB32_Premultiplied);
    m_plan.Apply(hueShift, saturationOffset, Pixels(target));
}
