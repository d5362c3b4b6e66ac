#pragma once

#include <QColor>
#include <QImage>
#include <memory>
#include <vector>

#include "presenters/skin_table.h"
#include "ui/skin_recolour.h"

// The skin: its original pictures and colours, and the copies tinted by the current hue shift and
// saturation offset. Lives on the GUI thread only.
class SkinManager final {
public:
    // The skin shipped in the program's resources (res/skin.qrc).
    SkinManager();
    // Any set of pictures and colours; the index is the enum's value when used by the style.
    SkinManager(std::vector<QImage> images, std::vector<QColor> colours,
                std::vector<QColor> tabColours = {});
    ~SkinManager();
    SkinManager(const SkinManager&) = delete;
    SkinManager& operator=(const SkinManager&) = delete;

    // The program's manager, made from the resources on first use.
    static SkinManager& Current();
    // Discards the current manager; the next Current() makes a fresh one (pair 0.0, 0.0).
    static void ResetCurrent();

    // Tints the skin: hue shift in degrees, saturation offset added to every coloured pixel's
    // saturation. Repeating the remembered pair does nothing; otherwise every picture and colour
    // is made again from its original. Returns whether anything was recoloured.
    bool SetHueSaturation(double hueShift, double saturationOffset);
    double HueShift() const { return m_hueShift; }
    double SaturationOffset() const { return m_saturationOffset; }
    // How many times the skin was actually recoloured (an equal pair does not count).
    int RecolourCount() const { return m_recolourCount; }
    // Changes with every recolouring and differs between managers, so that caches built from
    // the skin know when to rebuild.
    unsigned Generation() const { return m_generation; }

    // Tinted pictures, premultiplied ARGB; a picture that failed to load is a null image.
    const QImage& Image(SkinImage image) const;
    const QImage& Image(std::size_t index) const { return m_images[index]; }
    std::size_t ImageCount() const { return m_images.size(); }
    // Tinted colour; invalid for an entry that holds no colour.
    QColor Colour(SkinColour colour) const;
    QColor Colour(std::size_t index) const { return m_colours[index]; }
    std::size_t ColourCount() const { return m_colours.size(); }
    // Tinted list of tab colours (entries tab.0, tab.1, ... of the table) that tab bars with
    // automatic tab colours take by tab index modulo its length; may be empty.
    const std::vector<QColor>& TabColours() const { return m_tabColours; }

private:
    void Recolour();

    std::vector<RecolourPlan> m_plans;  // one per original picture
    std::vector<QImage> m_images;       // tinted pictures
    std::vector<QColor> m_originalColours;
    std::vector<QColor> m_colours;  // tinted colours
    std::vector<QColor> m_originalTabColours;
    std::vector<QColor> m_tabColours;  // tinted tab colours
    double m_hueShift = 0.0;
    double m_saturationOffset = 0.0;
    int m_recolourCount = 0;
    unsigned m_generation = NextGeneration();

    static unsigned NextGeneration();
};
