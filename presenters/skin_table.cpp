/*
 * Maps each SkinImage to its file name and nine-patch margins through one table indexed by the
 * enum's value, and reads the colour table's text into a SkinColourTable. ReadSkinColourTable cuts
 * the text into lines and each line into blank-separated fields, keeping only lines of exactly two
 * fields. The first field names either a fixed entry, matched against kColourNames, or a numbered
 * tab entry; the second gives the colour. kImages must keep the order of SkinImage, and
 * kColourNames the order of SkinColour, since both are indexed by the enum's value.
 */
#include "presenters/skin_table.h"

#include <charconv>
#include <map>

namespace {

// One row of kImages: the picture's file name and its nine-patch margins, all zero for pictures
// drawn whole.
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
constexpr std::array<std::string_view, kSkinColourCount> kColourNames{
    "Window",       "WindowText",  "Base",        "AlternateBase", "Text",
    "Button",       "ButtonText",  "BrightText",  "Highlight",     "HighlightedText",
    "Link",         "LinkVisited", "ToolTipBase", "ToolTipText",   "PlaceholderText",
    "DisabledText", "Accent",      "GridLine",    "FinishedText",
};

// Tab entries tab.0 to tab.63 are accepted; TabIndex passes over tab.64 and above.
constexpr int kMostTabColours = 64;

// Newline is not among these because ReadSkinColourTable cuts lines at '\n' before Fields sees
// them; '\r' is, so lines ending in "\r\n" read the same as those ending in "\n".
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Splits on runs of blanks and drops empty fields, so "  Window\t#102030 " gives "Window" and
// "#102030"; a line of only blanks gives no fields.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && IsBlank(line[at])) ++at;
        const std::size_t start = at;
        while (at < line.size() && !IsBlank(line[at])) ++at;
        if (at > start) fields.push_back(line.substr(start, at - start));
    }
    return fields;
}

// "#rrggbb"; nothing for "none" and anything else.
std::optional<skin::Argb> EntryColour(std::string_view value) {
    // Exactly '#' and six more characters; from_chars must then take all six as hex digits, so
    // "#12345g" fails at the 'g' because end stops short of last.
    if (value.size() != 7 || value[0] != '#') return std::nullopt;
    unsigned rgb = 0;
    const char* last = value.data() + value.size();
    const auto [end, error] = std::from_chars(value.data() + 1, last, rgb, 16);
    if (error != std::errc() || end != last) return std::nullopt;
    // Six hex digits fit in 24 bits, so setting the top byte gives an opaque pixel: "#ff8000"
    // becomes 0xffff8000.
    return 0xff000000u | rgb;
}

// "tab.7" and "tab.07" give 7; "tab.", "tab.7x", "tab.-1" and "tab.64" give nothing.
std::optional<int> TabIndex(std::string_view name) {
    if (!name.starts_with("tab.")) return std::nullopt;
    const std::string_view number = name.substr(4);
    int index = -1;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), index);
    if (error != std::errc() || end != number.data() + number.size() || index < 0 ||
        index >= kMostTabColours)
        return std::nullopt;
    return index;
}

}  // namespace

SkinMargins SkinImageMargins(SkinImage image) {
    return kImages[static_cast<std::size_t>(image)].margins;
}

const char* SkinImageFileName(SkinImage image) {
    return kImages[static_cast<std::size_t>(image)].file;
}

SkinColourTable ReadSkinColourTable(std::string_view text) {
    SkinColourTable table;
    // An ordered map keyed by tab number makes tabColours come out sorted with the gaps closed; a
    // later line for the same number overwrites an earlier one.
    std::map<int, skin::Argb> tabs;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::vector<std::string_view> fields = Fields(text.substr(0, end));
        // Steps past the newline; the last line, which has none, empties the text and ends the
        // loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The ';' test applies only to a line's first field, and the size test runs first, so
        // lines with one field or more than two are dropped whether or not they are comments.
        if (fields.size() != 2 || fields[0].starts_with(';')) continue;
        const std::optional<skin::Argb> colour = EntryColour(fields[1]);
        for (std::size_t entry = 0; entry < kColourNames.size(); ++entry)
            if (fields[0] == kColourNames[entry]) table.colours[entry] = colour;
        // A tab entry without a valid colour is not stored and leaves an earlier valid line for
        // that number in place.
        if (const std::optional<int> tab = TabIndex(fields[0]); tab && colour) tabs[*tab] = *colour;
    }
    // For example, lines tab.2 #000002 and tab.0 #000000 give tabColours {0xff000000, 0xff000002}.
    for (const auto& entry : tabs) table.tabColours.push_back(entry.second);
    return table;
}
