#include "ui/skin_manager.h"

#include <QFile>
#include <QTextStream>
#include <array>
#include <map>
#include <utility>

// Resources of a static library must be registered by hand, from outside any namespace.
static void InitSkinResources() {
    static bool registered = false;
    if (!registered) {
        Q_INIT_RESOURCE(skin);
        registered = true;
    }
}

namespace {

struct ImageInfo {
    const char* file;
    SkinMargins margins;
};

// Order follows SkinImage.
constexpr std::array<ImageInfo, static_cast<std::size_t>(SkinImage::Count)> kImages{{
    {"background.png", {}},
    {"button_normal.png", {6, 6, 6, 6}},
    {"button_hot.png", {6, 6, 6, 6}},
    {"button_pressed.png", {6, 6, 6, 6}},
    {"button_disabled.png", {6, 6, 6, 6}},
    {"check_off.png", {}},
    {"check_on.png", {}},
    {"check_mixed.png", {}},
    {"radio_off.png", {}},
    {"radio_on.png", {}},
    {"combo_frame.png", {5, 5, 5, 5}},
    {"combo_arrow.png", {}},
    {"edit_frame.png", {4, 4, 4, 4}},
    {"tab.png", {5, 5, 5, 3}},
    {"tab_selected.png", {5, 5, 5, 3}},
    {"tab_pane.png", {5, 5, 5, 5}},
    {"group_frame.png", {6, 6, 6, 6}},
    {"progress_frame.png", {4, 4, 4, 4}},
    {"progress_fill.png", {3, 3, 3, 3}},
    {"slider_groove.png", {3, 2, 3, 2}},
    {"slider_fill.png", {3, 2, 3, 2}},
    {"slider_thumb.png", {}},
    {"slider_thumb_hot.png", {}},
    {"header_section.png", {3, 3, 3, 3}},
}};

// Order follows SkinColour.
constexpr std::array<const char*, static_cast<std::size_t>(SkinColour::Count)> kColourNames{
    "Window",       "WindowText",  "Base",        "AlternateBase", "Text",
    "Button",       "ButtonText",  "BrightText",  "Highlight",     "HighlightedText",
    "Link",         "LinkVisited", "ToolTipBase", "ToolTipText",   "PlaceholderText",
    "DisabledText", "Accent",      "GridLine",    "FinishedText",
};

std::unique_ptr<SkinManager>& CurrentSlot() {
    static std::unique_ptr<SkinManager> current;
    return current;
}

std::vector<QImage> LoadSkinImages() {
    InitSkinResources();
    std::vector<QImage> images;
    for (const ImageInfo& info : kImages)
        images.emplace_back(QStringLiteral(":/skin/") + QLatin1String(info.file));
    return images;
}

// "Name #rrggbb" per line; "none" for an entry without colour; ';' starts a comment line.
std::vector<std::pair<QString, QString>> ReadColourTable() {
    InitSkinResources();
    std::vector<std::pair<QString, QString>> entries;
    QFile file(QStringLiteral(":/skin/colours.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return entries;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList fields =
            in.readLine().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() == 2 && !fields[0].startsWith(QLatin1Char(';')))
            entries.emplace_back(fields[0], fields[1]);
    }
    return entries;
}

QColor EntryColour(const QString& value) {
    return value == QLatin1String("none") ? QColor() : QColor::fromString(value);
}

std::vector<QColor> LoadSkinColours() {
    std::vector<QColor> colours(kColourNames.size());
    for (const auto& [name, value] : ReadColourTable()) {
        for (std::size_t i = 0; i < kColourNames.size(); ++i) {
            if (name == QLatin1String(kColourNames[i])) colours[i] = EntryColour(value);
        }
    }
    return colours;
}

// Entries "tab.N", in order of N; gaps and entries without a colour are left out.
std::vector<QColor> LoadSkinTabColours() {
    constexpr int kMostTabColours = 64;
    std::map<int, QColor> byIndex;
    for (const auto& [name, value] : ReadColourTable()) {
        if (!name.startsWith(QLatin1String("tab."))) continue;
        bool ok = false;
        const int index = name.mid(4).toInt(&ok);
        const QColor colour = EntryColour(value);
        if (ok && index >= 0 && index < kMostTabColours && colour.isValid())
            byIndex[index] = colour;
    }
    std::vector<QColor> colours;
    for (const auto& entry : byIndex) colours.push_back(entry.second);
    return colours;
}

}  // namespace

SkinManager::SkinManager()
    : SkinManager(LoadSkinImages(), LoadSkinColours(), LoadSkinTabColours()) {}

SkinManager::SkinManager(std::vector<QImage> images, std::vector<QColor> colours,
                         std::vector<QColor> tabColours)
    : m_originalColours(std::move(colours)), m_originalTabColours(std::move(tabColours)) {
    m_plans.reserve(images.size());
    for (const QImage& image : images) {
        m_plans.emplace_back(image);
        m_images.push_back(m_plans.back().Original());
    }
    m_colours = m_originalColours;
    m_tabColours = m_originalTabColours;
}

SkinManager::~SkinManager() = default;

SkinManager& SkinManager::Current() {
    auto& current = CurrentSlot();
    if (!current) current = std::make_unique<SkinManager>();
    return *current;
}

void SkinManager::ResetCurrent() {
    CurrentSlot().reset();
}

bool SkinManager::SetHueSaturation(double hueShift, double saturationOffset) {
    if (hueShift == m_hueShift && saturationOffset == m_saturationOffset) return false;
    m_hueShift = hueShift;
    m_saturationOffset = saturationOffset;
    Recolour();
    return true;
}

void SkinManager::Recolour() {
    for (std::size_t i = 0; i < m_plans.size(); ++i) {
        if (!m_plans[i].Original().isNull())
            m_plans[i].Apply(m_hueShift, m_saturationOffset, m_images[i]);
    }
    for (std::size_t i = 0; i < m_originalColours.size(); ++i) {
        const QColor& original = m_originalColours[i];
        if (original.isValid())
            m_colours[i] =
                QColor::fromRgba(RecolourPixel(original.rgba(), m_hueShift, m_saturationOffset));
    }
    for (std::size_t i = 0; i < m_originalTabColours.size(); ++i) {
        const QColor& original = m_originalTabColours[i];
        if (original.isValid())
            m_tabColours[i] =
                QColor::fromRgba(RecolourPixel(original.rgba(), m_hueShift, m_saturationOffset));
    }
    ++m_recolourCount;
    m_generation = NextGeneration();
}

unsigned SkinManager::NextGeneration() {
    static unsigned last = 0;  // GUI thread only
    return ++last;
}

const QImage& SkinManager::Image(SkinImage image) const {
    static const QImage missing;
    const auto index = static_cast<std::size_t>(image);
    return index < m_images.size() ? m_images[index] : missing;
}

QColor SkinManager::Colour(SkinColour colour) const {
    const auto index = static_cast<std::size_t>(colour);
    return index < m_colours.size() ? m_colours[index] : QColor();
}

SkinMargins SkinImageMargins(SkinImage image) {
    return kImages[static_cast<std::size_t>(image)].margins;
}

const char* SkinImageFileName(SkinImage image) {
    return kImages[static_cast<std::size_t>(image)].file;
}
