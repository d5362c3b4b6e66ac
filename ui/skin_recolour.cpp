#include "ui/skin_recolour.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

int ToByte(double value)
{
    return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

double HueToChannel(double p, double q, double hue)
{
    if (hue < 0.0)
        hue += 1.0;
    if (hue > 1.0)
        hue -= 1.0;
    if (hue < 1.0 / 6.0)
        return p + (q - p) * 6.0 * hue;
    if (hue < 0.5)
        return q;
    if (hue < 2.0 / 3.0)
        return p + (q - p) * (2.0 / 3.0 - hue) * 6.0;
    return p;
}

bool IsGrey(QRgb rgb)
{
    return qRed(rgb) == qGreen(rgb) && qGreen(rgb) == qBlue(rgb);
}

Hls Tint(const Hls& hls, double hueShift, double saturationOffset)
{
    double degrees = std::fmod(hls.hue * 360.0 + hueShift, 360.0);
    if (degrees < 0.0)
        degrees += 360.0;
    return Hls{degrees / 360.0, hls.lightness, std::clamp(hls.saturation + saturationOffset, 0.0, 1.0)};
}

}  // namespace

Hls RgbToHls(QRgb rgb)
{
    const double r = qRed(rgb) / 255.0;
    const double g = qGreen(rgb) / 255.0;
    const double b = qBlue(rgb) / 255.0;
    const double high = std::max({r, g, b});
    const double low = std::min({r, g, b});
    Hls hls;
    hls.lightness = (high + low) / 2.0;
    if (high == low)
        return hls;
    const double range = high - low;
    hls.saturation = hls.lightness <= 0.5 ? range / (high + low) : range / (2.0 - high - low);
    double hue;
    if (high == r)
        hue = (g - b) / range + (g < b ? 6.0 : 0.0);
    else if (high == g)
        hue = (b - r) / range + 2.0;
    else
        hue = (r - g) / range + 4.0;
    hls.hue = hue / 6.0;
    return hls;
}

QRgb HlsToRgb(const Hls& hls, int alpha)
{
    if (hls.saturation <= 0.0) {
        const int grey = ToByte(hls.lightness);
        return qRgba(grey, grey, grey, alpha);
    }
    const double l = hls.lightness;
    const double q = l <= 0.5 ? l * (1.0 + hls.saturation) : l + hls.saturation - l * hls.saturation;
    const double p = 2.0 * l - q;
    return qRgba(ToByte(HueToChannel(p, q, hls.hue + 1.0 / 3.0)), ToByte(HueToChannel(p, q, hls.hue)),
                 ToByte(HueToChannel(p, q, hls.hue - 1.0 / 3.0)), alpha);
}

QRgb RecolourPixel(QRgb rgb, double hueShift, double saturationOffset)
{
    if (IsGrey(rgb))
        return rgb;
    return HlsToRgb(Tint(RgbToHls(rgb), hueShift, saturationOffset), qAlpha(rgb));
}

RecolourPlan::RecolourPlan(const QImage& original)
    : m_original(original.convertToFormat(QImage::Format_ARGB32_Premultiplied))
{
    const QImage straight = original.convertToFormat(QImage::Format_ARGB32);
    m_indices.reserve(static_cast<std::size_t>(straight.width()) * straight.height());
    std::unordered_map<QRgb, std::uint32_t> seen;
    for (int y = 0; y < straight.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        for (int x = 0; x < straight.width(); ++x) {
            const auto [where, added] = seen.try_emplace(line[x], static_cast<std::uint32_t>(m_entries.size()));
            if (added)
                m_entries.push_back(Entry{line[x], RgbToHls(line[x]), IsGrey(line[x])});
            m_indices.push_back(where->second);
        }
    }
    m_table.resize(m_entries.size());
}

void RecolourPlan::Apply(double hueShift, double saturationOffset, QImage& target)
{
    if (target.size() != m_original.size() || target.format() != QImage::Format_ARGB32_Premultiplied)
        target = QImage(m_original.size(), QImage::Format_ARGB32_Premultiplied);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        const QRgb tinted = entry.grey ? entry.rgb
                                       : HlsToRgb(Tint(entry.hls, hueShift, saturationOffset), qAlpha(entry.rgb));
        m_table[i] = qPremultiply(tinted);
    }
    const std::uint32_t* index = m_indices.data();
    for (int y = 0; y < target.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = 0; x < target.width(); ++x)
            line[x] = m_table[*index++];
    }
}
