/*
 * Keeps the skin's pictures and colours twice, as loaded originals and as tinted copies, and holds
 * one program-wide manager in a function-local slot that Current() fills on first use and
 * ResetCurrent() empties. Pictures come from the resource folder in SkinImage order, and colours
 * come from the resource colours.txt through ReadSkinColourTable. SetHueSaturation stores a
 * changed pair; Recolour then rebuilds each tinted picture through its RecolourPlan and each
 * tinted colour through RecolourPixel, and takes a new generation number.
 */
#include "ui/skin_manager.h"

#include <QFile>
#include <utility>

// Resources of a static library must be registered by hand, from outside any namespace.
static void InitSkinResources() {
    // Both loaders call this, three times in a default construction; the flag limits
    // Q_INIT_RESOURCE to a single run.
    static bool registered = false;
    if (!registered) {
        Q_INIT_RESOURCE(skin);
        registered = true;
    }
}

namespace {

std::unique_ptr<SkinManager>& CurrentSlot() {
    static std::unique_ptr<SkinManager> current;
    return current;
}

std::vector<QImage> LoadSkinImages() {
    InitSkinResources();
    std::vector<QImage> images;
    // Slot i holds picture i; a file that fails to load leaves a null QImage in its slot, so the
    // pictures after it keep their indices.
    for (std::size_t image = 0; image < static_cast<std::size_t>(SkinImage::Count); ++image)
        images.emplace_back(QStringLiteral(":/skin/") +
                            QLatin1String(SkinImageFileName(static_cast<SkinImage>(image))));
    return images;
}

SkinColourTable ReadColourTable() {
    InitSkinResources();
    QFile file(QStringLiteral(":/skin/colours.txt"));
    // An unopenable file gives a default-constructed table instead of an error.
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray text = file.readAll();
    return ReadSkinColourTable(
        std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

QColor ToQColor(const std::optional<skin::Argb>& colour) {
    return colour ? QColor::fromRgba(*colour) : QColor();
}

std::vector<QColor> LoadSkinColours(const SkinColourTable& table) {
    std::vector<QColor> colours;
    for (const std::optional<skin::Argb>& colour : table.colours)
        colours.push_back(ToQColor(colour));
    return colours;
}

std::vector<QColor> LoadSkinTabColours(const SkinColourTable& table) {
    std::vector<QColor> colours;
    for (const skin::Argb colour : table.tabColours) colours.push_back(QColor::fromRgba(colour));
    return colours;
}

}  // namespace

SkinManager::SkinManager()
    : SkinManager(LoadSkinImages(), LoadSkinColours(ReadColourTable()),
                  LoadSkinTabColours(ReadColourTable())) {}

SkinManager::SkinManager(std::vector<QImage> images, std::vector<QColor> colours,
                         std::vector<QColor> tabColours)
    : m_originalColours(std::move(colours)), m_originalTabColours(std::move(tabColours)) {
    m_plans.reserve(images.size());
    for (const QImage& image : images) {
        m_plans.emplace_back(image);
        m_images.push_back(m_plans.back().Original());
    }
    // The tinted lists start as copies of the originals, which matches the remembered pair 0, 0.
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
    // The comparison is exact: on a fresh manager the pair 0.0, 0.0 returns false and leaves the
    // recolour count at 0.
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
        // An invalid original stays invalid in the tinted list, since nothing overwrites the copy
        // made at construction.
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
    // The number is drawn from the counter that all managers share, so it is new program-wide.
    m_generation = NextGeneration();
}

unsigned SkinManager::NextGeneration() {
    static unsigned last = 0;  // GUI thread only
    return ++last;
}

const QImage& SkinManager::Image(SkinImage image) const {
    static const QImage missing;
    const auto index = static_cast<std::size_t>(image);
    // An index past the list gets a function-local null image, so the returned reference stays
    // valid.
    return index < m_images.size() ? m_images[index] : missing;
}

QColor SkinManager::Colour(SkinColour colour) const {
    const auto index = static_cast<std::size_t>(colour);
    return index < m_colours.size() ? m_colours[index] : QColor();
}
