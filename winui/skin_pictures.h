#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "presenters/skin_colours.h"
#include "presenters/skin_table.h"

// The pictures of the skin (res/skin/*.png, in the program's resources as RCDATA named SKIN_ and
// the file's name in capitals without its extension: SKIN_BUTTON_NORMAL).

// The pictures decoded once (WIC), tinted by the skin's pair into 32-bit premultiplied DIB
// sections, and drawn with alpha blending. Window thread only.
class SkinPictures final {
public:
    SkinPictures();
    ~SkinPictures();
    SkinPictures(const SkinPictures&) = delete;
    SkinPictures& operator=(const SkinPictures&) = delete;

    // Tints every picture afresh from its original.
    void Tint(double hueShift, double saturationOffset);
    // Whether the picture could be loaded.
    bool Has(SkinImage picture) const;
    SIZE Size(SkinImage picture) const;
    // Draws the picture into area: corners kept, edges and middle stretched by its margins; a
    // frame without its middle leaves what lies inside as it is.
    void Draw(HDC dc, SkinImage picture, const RECT& area, bool middle = true) const;

private:
    struct Picture {
        int width = 0;
        int height = 0;
        std::optional<skin::RecolourPlan> plan;
        HBITMAP bitmap = nullptr;
        skin::Argb* bits = nullptr;
    };

    std::array<Picture, static_cast<std::size_t>(SkinImage::Count)> m_pictures{};
};
