#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "presenters/skin_colours.h"

// The pictures of the skin (res/skin/*.png, in the program's resources as RCDATA), as the Qt
// skin has them; frames are drawn as nine-patches.
enum class SkinPicture {
    Background,
    ButtonNormal,
    ButtonHot,
    ButtonPressed,
    ButtonDisabled,
    EditFrame,
    Tab,
    TabSelected,
    TabPane,
    GroupFrame,
    ProgressFrame,
    ProgressFill,
    SliderGroove,
    SliderFill,
    SliderThumb,
    SliderThumbHot,
    HeaderSection,
    Count
};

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
    bool Has(SkinPicture picture) const;
    SIZE Size(SkinPicture picture) const;
    // Draws the picture into area: corners kept, edges and middle stretched by its margins.
    void Draw(HDC dc, SkinPicture picture, const RECT& area) const;

private:
    struct Picture {
        int width = 0;
        int height = 0;
        std::optional<skin::RecolourPlan> plan;
        HBITMAP bitmap = nullptr;
        skin::Argb* bits = nullptr;
    };

    std::array<Picture, static_cast<std::size_t>(SkinPicture::Count)> m_pictures{};
};
