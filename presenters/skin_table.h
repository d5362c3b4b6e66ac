#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "presenters/skin_colours.h"

// The skin's pictures and its table of colours, named once for every window toolkit.

// Every picture of the program's one skin. Each has a PNG of the same name (lower case, words
// joined by '_') in res/skin/; frames are drawn as nine-patches (see SkinImageMargins).
enum class SkinImage {
    Background,
    ButtonNormal,
    ButtonHot,
    ButtonPressed,
    ButtonDisabled,
    CheckOff,
    CheckOn,
    CheckMixed,
    RadioOff,
    RadioOn,
    ComboFrame,
    ComboArrow,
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

// The skin's table of colours (res/skin/colours.txt). An entry may hold no colour; such an entry
// leaves the matching role to the toolkit's own colour and is never recoloured.
enum class SkinColour {
    Window,
    WindowText,
    Base,
    AlternateBase,
    Text,
    Button,
    ButtonText,
    BrightText,
    Highlight,
    HighlightedText,
    Link,
    LinkVisited,
    ToolTipBase,
    ToolTipText,
    PlaceholderText,
    DisabledText,
    Accent,
    GridLine,
    FinishedText,  // the rows of downloads that have ended
    Count
};

// Nine-patch margins (left, top, right, bottom) of a frame picture; zero for pictures drawn whole.
struct SkinMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
SkinMargins SkinImageMargins(SkinImage image);
// File name of a picture inside res/skin/, e.g. "button_normal.png".
const char* SkinImageFileName(SkinImage image);

inline constexpr std::size_t kSkinColourCount = static_cast<std::size_t>(SkinColour::Count);

// The colour table as read: one opaque colour or none per entry, and the tab colours (entries
// tab.0, tab.1, ...) in order of their numbers, gaps and entries without a colour left out.
struct SkinColourTable {
    std::array<std::optional<skin::Argb>, kSkinColourCount> colours{};
    std::vector<skin::Argb> tabColours;
};

// The table's text: "Name #rrggbb" a line, "none" for an entry without colour, ';' starts a
// comment line; lines of another form and unknown names are passed over.
SkinColourTable ReadSkinColourTable(std::string_view text);
