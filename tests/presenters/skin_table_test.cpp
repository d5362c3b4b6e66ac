// The skin's colour table as every window toolkit reads it: entries with and without colour,
// comments, tab colours in the order of their numbers, and lines that are not entries.
#include "presenters/skin_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::optional<skin::Argb> Entry(const SkinColourTable& table, SkinColour colour) {
    return table.colours[static_cast<std::size_t>(colour)];
}

}  // namespace

TEST(SkinTable, ReadsEntriesCommentsAndTabColours) {
    const SkinColourTable table = ReadSkinColourTable(
        "; a comment line\r\n"
        "Window   #1f2227\r\n"
        "  Text\t#E4E8EE  \n"
        "PlaceholderText none\n"
        "Link #12345\n"              // too short: no colour
        "Accent #12345g\n"           // not hex: no colour
        "Highlight #010203 extra\n"  // three fields: not an entry
        "NoSuchRole #ffffff\n"
        "tab.2 #000002\n"
        "tab.0 #000000\n"
        "tab.x #0000ff\n"
        "tab.64 #0000ff\n"
        "tab.1 none\n"
        "GridLine #30353c");  // no line end
    EXPECT_EQ(Entry(table, SkinColour::Window), skin::MakeArgb(0x1f, 0x22, 0x27));
    EXPECT_EQ(Entry(table, SkinColour::Text), skin::MakeArgb(0xe4, 0xe8, 0xee));
    EXPECT_EQ(Entry(table, SkinColour::GridLine), skin::MakeArgb(0x30, 0x35, 0x3c));
    for (const SkinColour none : {SkinColour::PlaceholderText, SkinColour::Link, SkinColour::Accent,
                                  SkinColour::Highlight, SkinColour::Base})
        EXPECT_FALSE(Entry(table, none)) << static_cast<int>(none);
    EXPECT_EQ(table.tabColours,
              (std::vector<skin::Argb>{skin::MakeArgb(0, 0, 0), skin::MakeArgb(0, 0, 2)}));
}

TEST(SkinTable, TheShippedTableGivesEveryRoleButThePlaceholder) {
    std::ifstream file(MELODRIFT_SOURCE_DIR "/res/skin/colours.txt", std::ios::binary);
    ASSERT_TRUE(file) << "res/skin/colours.txt";
    std::stringstream text;
    text << file.rdbuf();
    const SkinColourTable table = ReadSkinColourTable(text.str());
    for (std::size_t colour = 0; colour < kSkinColourCount; ++colour)
        EXPECT_EQ(table.colours[colour].has_value(),
                  static_cast<SkinColour>(colour) != SkinColour::PlaceholderText)
            << colour;
    EXPECT_FALSE(table.tabColours.empty());
}

TEST(SkinTable, EveryPictureHasItsFile) {
    for (int image = 0; image < static_cast<int>(SkinImage::Count); ++image) {
        const std::string file = SkinImageFileName(static_cast<SkinImage>(image));
        EXPECT_TRUE(file.ends_with(".png")) << file;
        EXPECT_TRUE(std::ifstream(MELODRIFT_SOURCE_DIR "/res/skin/" + file)) << file;
    }
}
