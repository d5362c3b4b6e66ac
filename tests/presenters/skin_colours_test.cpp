// The skin's colour maths on plain ARGB pixels: premultiplying, tinting whole pictures, tab tints,
// and the contrast rules that keep captions readable on any tint.
#include "presenters/skin_colours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace skin;

namespace {

const std::vector<Argb> kSample{
    MakeArgb(200, 100, 100),    MakeArgb(31, 181, 196),
    MakeArgb(14, 104, 116),     MakeArgb(90, 90, 90),
    MakeArgb(40, 160, 60, 128), MakeArgb(250, 20, 240, 7),
    MakeArgb(0, 0, 0),          MakeArgb(255, 255, 255),
    MakeArgb(1, 2, 3),          MakeArgb(120, 120, 120, 200),
    MakeArgb(0, 0, 0, 0),       MakeArgb(200, 100, 100),
};

bool IsPremultiplied(Argb pixel) {
    const int alpha = AlphaOf(pixel);
    return RedOf(pixel) <= alpha && GreenOf(pixel) <= alpha && BlueOf(pixel) <= alpha;
}

}  // namespace

TEST(SkinColours, PremultiplyRoundsEveryChannelToTheNearest) {
    for (int alpha = 0; alpha < 256; ++alpha) {
        for (int channel = 0; channel < 256; ++channel) {
            const int expected = static_cast<int>(std::lround(channel * alpha / 255.0));
            const Argb result = Premultiply(MakeArgb(channel, 255 - channel, channel / 2, alpha));
            ASSERT_EQ(RedOf(result), expected) << channel << " at alpha " << alpha;
            ASSERT_EQ(GreenOf(result), std::lround((255 - channel) * alpha / 255.0));
            ASSERT_EQ(BlueOf(result), std::lround(channel / 2 * alpha / 255.0));
            ASSERT_EQ(AlphaOf(result), alpha);
        }
    }
}

// A whole picture tinted through its plan is every pixel tinted alone, premultiplied; a change
// of the pair starts again from the original, so tints never pile up.
TEST(SkinColours, PlanTintsLikeThePixelRule) {
    RecolourPlan plan(kSample);
    ASSERT_EQ(plan.PixelCount(), kSample.size());
    std::vector<Argb> picture(kSample.size());
    const struct {
        double hue;
        double saturation;
    } pairs[] = {{0.0, 0.0}, {30.0, -0.1}, {123.0, 0.4}, {-120.0, 1.0}, {400.0, -0.16}, {0.0, 0.0}};
    for (const auto& pair : pairs) {
        plan.Apply(pair.hue, pair.saturation, picture);
        for (std::size_t i = 0; i < kSample.size(); ++i) {
            EXPECT_EQ(picture[i], Premultiply(RecolourPixel(kSample[i], pair.hue, pair.saturation)))
                << "pixel " << i << " at " << pair.hue << ", " << pair.saturation;
            EXPECT_EQ(AlphaOf(picture[i]), AlphaOf(kSample[i]));
            EXPECT_TRUE(IsPremultiplied(picture[i]));
        }
    }
}

// A target of another length than the plan's picture is written only as far as both reach.
TEST(SkinColours, PlanWritesNoFurtherThanItsTarget) {
    RecolourPlan plan(kSample);
    std::vector<Argb> room(kSample.size() + 4, 0x12345678u);
    plan.Apply(90.0, 0.0, std::span<Argb>(room).first(3));
    EXPECT_EQ(room[2], Premultiply(RecolourPixel(kSample[2], 90.0, 0.0)));
    for (std::size_t i = 3; i < room.size(); ++i) EXPECT_EQ(room[i], 0x12345678u) << i;

    RecolourPlan empty(std::span<const Argb>{});
    EXPECT_EQ(empty.PixelCount(), 0u);
    empty.Apply(90.0, 0.5, room);
    EXPECT_EQ(room[0], Premultiply(RecolourPixel(kSample[0], 90.0, 0.0)));
}

// A tab takes its colour where it is drawn and keeps its shape: what is transparent stays so,
// and no channel outgrows its alpha.
TEST(SkinColours, BlendOverTintsOnlyWhatIsDrawn) {
    const Argb tint = MakeArgb(255, 0, 0);
    const struct {
        Argb pixel;  // premultiplied
        double share;
        Argb expected;
    } cases[] = {
        {MakeArgb(0, 0, 255), 0.0, MakeArgb(0, 0, 255)},
        {MakeArgb(0, 0, 255), 1.0, MakeArgb(255, 0, 0)},
        {MakeArgb(0, 0, 200), 0.35, MakeArgb(89, 0, 130)},
        {MakeArgb(0, 0, 200), 0.55, MakeArgb(140, 0, 90)},
        {MakeArgb(0, 0, 0, 0), 0.55, MakeArgb(0, 0, 0, 0)},
        {MakeArgb(0, 0, 128, 128), 0.5, MakeArgb(64, 0, 64, 128)},
        {MakeArgb(10, 10, 10, 20), 1.0, MakeArgb(20, 0, 0, 20)},
        {MakeArgb(0, 0, 255), 7.0, MakeArgb(255, 0, 0)},  // a share past the whole is the whole
    };
    for (const auto& c : cases) {
        std::vector<Argb> picture{c.pixel};
        BlendOver(picture, tint, c.share);
        EXPECT_EQ(picture[0], c.expected) << std::hex << c.pixel << " with " << c.share;
        EXPECT_TRUE(IsPremultiplied(picture[0]));
    }
}

TEST(SkinColours, ContrastRatioFollowsTheFormula) {
    const struct {
        Argb first;
        Argb second;
        double ratio;
    } cases[] = {
        {MakeArgb(0, 0, 0), MakeArgb(255, 255, 255), 21.0},
        {MakeArgb(0x77, 0x77, 0x77), MakeArgb(255, 255, 255), 4.48},
        {MakeArgb(255, 255, 255), MakeArgb(0x77, 0x77, 0x77), 4.48},
        {MakeArgb(0x2e, 0x00, 0x9d), MakeArgb(0x1d, 0x00, 0x58), 1.34},
        {MakeArgb(10, 200, 30), MakeArgb(10, 200, 30), 1.0},
        {MakeArgb(0, 0, 0, 0), MakeArgb(255, 255, 255, 9), 21.0},  // alpha is not looked at
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ContrastRatio(c.first, c.second), c.ratio, 0.005)
            << std::hex << c.first << " on " << c.second;
    EXPECT_DOUBLE_EQ(RelativeLuminance(MakeArgb(255, 255, 255)), 1.0);
    EXPECT_DOUBLE_EQ(RelativeLuminance(MakeArgb(0, 0, 0)), 0.0);
}

// The colour behind a frame's caption is its middle's, not its border's.
TEST(SkinColours, MeanColourReadsTheMiddle) {
    constexpr int kSide = 8;
    std::vector<Argb> frame(kSide * kSide, MakeArgb(255, 255, 255));
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x)
            frame[y * kSide + x] = (x + y) % 2 ? MakeArgb(100, 0, 50) : MakeArgb(0, 200, 50, 10);
    EXPECT_EQ(MeanColour(frame, kSide, kSide), MakeArgb(50, 100, 50));
    EXPECT_EQ(MeanColour(frame, kSide, kSide, 0.0), MakeArgb(204, 216, 204));

    const struct {
        std::vector<Argb> pixels;
        int width;
        int height;
        double margin;
        std::optional<Argb> mean;
    } cases[] = {
        {{MakeArgb(1, 2, 3, 0)}, 1, 1, 0.25, MakeArgb(1, 2, 3)},
        {{MakeArgb(9, 9, 9), MakeArgb(7, 7, 7)}, 2, 1, 0.9, MakeArgb(7, 7, 7)},
        {{MakeArgb(9, 9, 9), MakeArgb(7, 7, 7)}, 2, 1, -3.0, MakeArgb(8, 8, 8)},
        {{}, 0, 0, 0.25, std::nullopt},
        {{MakeArgb(9, 9, 9)}, 4, 4, 0.25, std::nullopt},  // fewer pixels than the size says
        {{MakeArgb(9, 9, 9)}, -1, 1, 0.25, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeanColour(c.pixels, c.width, c.height, c.margin), c.mean)
            << c.width << "x" << c.height;
}

// A dimmed caption moves toward its enabled colour only as far as it must to stay readable.
TEST(SkinColours, LegibleMovesOnlyAsFarAsNeeded) {
    const Argb grey = MakeArgb(0x80, 0x80, 0x80);
    const Argb white = MakeArgb(255, 255, 255);
    const Argb dark = MakeArgb(0x30, 0x30, 0x30);
    const Argb darker = MakeArgb(0x20, 0x20, 0x20);
    const struct {
        const char* what;
        Argb colour;
        Argb fallback;
        std::vector<Argb> backgrounds;
        double minimum;
        Argb expected;
    } cases[] = {
        {"readable already", white, grey, {dark}, 3.0, white},
        {"no backgrounds", grey, white, {}, 3.0, grey},
        {"stops at the first readable step", grey, white, {dark}, 4.5, MakeArgb(0x99, 0x99, 0x99)},
        {"the worst background decides",
         grey,
         white,
         {dark, darker, MakeArgb(0x44, 0x44, 0x44)},
         4.5,
         MakeArgb(0xB3, 0xB3, 0xB3)},
        {"none readable gives the fallback",
         grey,
         MakeArgb(0x90, 0x90, 0x90, 7),
         {grey},
         3.0,
         MakeArgb(0x90, 0x90, 0x90)},
        {"made opaque", MakeArgb(255, 255, 255, 0), grey, {dark}, 3.0, white},
    };
    for (const auto& c : cases) {
        const Argb result = Legible(c.colour, c.fallback, c.backgrounds, c.minimum);
        EXPECT_EQ(result, c.expected) << c.what << ": " << std::hex << result;
        if (result != MakeArgb(RedOf(c.fallback), GreenOf(c.fallback), BlueOf(c.fallback))) {
            for (const Argb background : c.backgrounds)
                EXPECT_GE(ContrastRatio(result, background), c.minimum) << c.what;
        }
    }
}
