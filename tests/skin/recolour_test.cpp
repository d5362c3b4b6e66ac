// Tinting of the skin: pixel rules, the manager's remembered pair, and the shipped skin.
#include <QTest>
#include <cmath>

#include "ui/skin_manager.h"
#include "ui/skin_recolour.h"

namespace {

// A 1×1 straight-alpha image, used to run a single pixel through the manager.
QImage OnePixel(QRgb rgb) {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, rgb);
    return image;
}

// A picture holding the given pixels in one row.
QImage Row(const std::vector<QRgb>& pixels) {
    QImage image(static_cast<int>(pixels.size()), 1, QImage::Format_ARGB32);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        image.setPixel(static_cast<int>(i), 0, pixels[i]);
    return image;
}

// Whatever format the manager returns, the result is compared as straight, non-premultiplied ARGB,
// so translucent pixels compare by their colour values.
QImage Straight(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The sample mixes saturated, dull, dark, black, white and near-black pixels. It also has
// translucent ones, one with alpha 7, and a translucent grey.
const std::vector<QRgb> kSample{
    qRgb(200, 100, 100),     qRgb(31, 181, 196),        qRgb(14, 104, 116), qRgb(90, 90, 90),
    qRgba(40, 160, 60, 128), qRgba(250, 20, 240, 7),    qRgb(0, 0, 0),      qRgb(255, 255, 255),
    qRgb(1, 2, 3),           qRgba(120, 120, 120, 200),
};

}  // namespace

class RecolourTest : public QObject {
    Q_OBJECT

private slots:
    void pixelRules_data();
    void pixelRules();
    void identityGivesEveryColourBack();
    void saturationOffsets_data();
    void saturationOffsets();
    void wholeTurnsAreRemoved();
    void changesDoNotAccumulate();
    void equalPairDoesNoWork();
    void alphaIsKept();
    void emptyColourEntriesAreSkipped();
    void shippedSkinLoads();
    void shippedSkinReturnsToOriginals();
};

void RecolourTest::pixelRules_data() {
    QTest::addColumn<QRgb>("input");
    QTest::addColumn<double>("hue");
    QTest::addColumn<double>("offset");
    QTest::addColumn<QRgb>("expected");

    // The hue is a turn in degrees and the offset is added to the HLS saturation. Pixels whose
    // three channels are equal keep their value whatever the pair.
    QTest::newRow("grey stays grey") << qRgb(128, 128, 128) << 200.0 << 1.0 << qRgb(128, 128, 128);
    QTest::newRow("black stays black") << qRgb(0, 0, 0) << 90.0 << 1.0 << qRgb(0, 0, 0);
    QTest::newRow("white stays white")
        << qRgb(255, 255, 255) << 90.0 << -1.0 << qRgb(255, 255, 255);
    QTest::newRow("translucent grey kept")
        << qRgba(60, 60, 60, 77) << 33.0 << 0.5 << qRgba(60, 60, 60, 77);
    QTest::newRow("red turned 120 is green") << qRgb(255, 0, 0) << 120.0 << 0.0 << qRgb(0, 255, 0);
    QTest::newRow("red turned 240 is blue") << qRgb(255, 0, 0) << 240.0 << 0.0 << qRgb(0, 0, 255);
    QTest::newRow("green turned 360 is green")
        << qRgb(0, 255, 0) << 360.0 << 0.0 << qRgb(0, 255, 0);
    // A turn of −120 degrees lands where +240 does.
    QTest::newRow("negative stored hue turns back")
        << qRgb(255, 0, 0) << -120.0 << 0.0 << qRgb(0, 0, 255);
    // For 150,100,100 the lightness is (150+100)/2 = 125 of 255. At full saturation and a
    // lightness under one half, the maximum is twice the lightness, 250, and the minimum is 0,
    // giving 250,0,0.
    QTest::newRow("dull red saturated fully")
        << qRgb(150, 100, 100) << 0.0 << 1.0 << qRgb(250, 0, 0);
    QTest::newRow("dull red drained") << qRgb(150, 100, 100) << 0.0 << -1.0 << qRgb(125, 125, 125);
    // Channels that differ by one already give a hue, blue here. At full saturation, 100+101 = 201
    // becomes 201 for the maximum and 0 for the others.
    QTest::newRow("nearly grey pixel is coloured")
        << qRgb(100, 100, 101) << 0.0 << 1.0 << qRgb(0, 0, 201);
}

void RecolourTest::pixelRules() {
    QFETCH(QRgb, input);
    QFETCH(double, hue);
    QFETCH(double, offset);
    QFETCH(QRgb, expected);
    QCOMPARE(RecolourPixel(input, hue, offset), expected);

    // The manager's fast path must agree with the pixel rule.
    SkinManager manager({OnePixel(input)}, {});
    manager.SetHueSaturation(hue, offset);
    QCOMPARE(Straight(manager.Image(0)).pixel(0, 0), Straight(OnePixel(expected)).pixel(0, 0));
}

void RecolourTest::identityGivesEveryColourBack() {
    // Steps of 5, 3 and 7 give 52 × 86 × 37 colours, all of which must survive the neutral pair
    // unchanged.
    for (int r = 0; r < 256; r += 5) {
        for (int g = 0; g < 256; g += 3) {
            for (int b = 0; b < 256; b += 7) {
                const QRgb rgb = qRgb(r, g, b);
                if (RecolourPixel(rgb, 0.0, 0.0) != rgb)
                    QFAIL(qPrintable(QStringLiteral("%1,%2,%3 changed by the neutral pair")
                                         .arg(r)
                                         .arg(g)
                                         .arg(b)));
            }
        }
    }
}

void RecolourTest::saturationOffsets_data() {
    QTest::addColumn<double>("offset");
    QTest::newRow("+1.0 (Satu 200)") << 1.0;
    QTest::newRow("-0.16 (Satu 84)") << -0.16;
    QTest::newRow("-0.12 (Satu 88)") << -0.12;
    QTest::newRow("+0.5") << 0.5;
}

void RecolourTest::saturationOffsets() {
    QFETCH(double, offset);
    for (QRgb rgb : kSample) {
        const Hls before = RgbToHls(rgb);
        const Hls after = RgbToHls(RecolourPixel(rgb, 0.0, offset));
        // Only pixels with three equal channels count as grey; 1,2,3 is not, and its saturation
        // must move like any other.
        const bool grey = qRed(rgb) == qGreen(rgb) && qGreen(rgb) == qBlue(rgb);
        const double expected = grey ? 0.0 : std::clamp(before.saturation + offset, 0.0, 1.0);
        // Eight bits per channel limit how exactly a saturation survives the trip back to RGB;
        // very dark pixels have few steps to spare.
        const double tolerance = before.lightness < 0.05 ? 0.35 : 0.03;
        QVERIFY2(std::abs(after.saturation - expected) <= tolerance,
                 qPrintable(QStringLiteral("%1: %2 instead of %3")
                                .arg(rgb, 8, 16)
                                .arg(after.saturation)
                                .arg(expected)));
        // The lightness may move by at most one 8-bit step.
        QVERIFY(std::abs(after.lightness - before.lightness) <= 1.0 / 255.0);
    }
}

void RecolourTest::wholeTurnsAreRemoved() {
    for (QRgb rgb : kSample) {
        // 400 is one whole turn plus 40, and 735 is two whole turns plus 15.
        QCOMPARE(RecolourPixel(rgb, 400.0, 0.0), RecolourPixel(rgb, 40.0, 0.0));
        QCOMPARE(RecolourPixel(rgb, 720.0 + 15.0, 0.2), RecolourPixel(rgb, 15.0, 0.2));
    }
}

void RecolourTest::changesDoNotAccumulate() {
    // Each retint starts again from the originals. After two changes, the images and colours must
    // match a single change to the last pair, and only that pair is remembered.
    SkinManager twice({Row(kSample)}, {QColor(200, 100, 100)});
    twice.SetHueSaturation(30.0, -0.1);
    twice.SetHueSaturation(60.0, 0.2);

    SkinManager once({Row(kSample)}, {QColor(200, 100, 100)});
    once.SetHueSaturation(60.0, 0.2);

    QCOMPARE(twice.Image(0), once.Image(0));
    QCOMPARE(twice.Colour(0), once.Colour(0));
    QCOMPARE(twice.HueShift(), 60.0);
    QCOMPARE(twice.SaturationOffset(), 0.2);
}

void RecolourTest::equalPairDoesNoWork() {
    SkinManager manager({Row(kSample)}, {QColor(10, 200, 30)});
    QCOMPARE(manager.HueShift(), 0.0);
    QCOMPARE(manager.SaturationOffset(), 0.0);
    // A pair equal to the current one returns false and recolours nothing; RecolourCount counts
    // only real recolours.
    QVERIFY(!manager.SetHueSaturation(0.0, 0.0));  // a fresh manager already holds the neutral pair
    QCOMPARE(manager.RecolourCount(), 0);

    QVERIFY(manager.SetHueSaturation(32.0, -0.12));
    const QImage tinted = manager.Image(0);
    const unsigned generation = manager.Generation();
    QVERIFY(!manager.SetHueSaturation(32.0, -0.12));
    QCOMPARE(manager.RecolourCount(), 1);
    QCOMPARE(manager.Generation(), generation);
    // An equal pair leaves the generation and the picture's cache key as they were.
    QCOMPARE(manager.Image(0).cacheKey(), tinted.cacheKey());  // the picture was not even rewritten

    QVERIFY(manager.SetHueSaturation(32.0, -0.11));  // a change of either number counts
    QCOMPARE(manager.RecolourCount(), 2);
}

void RecolourTest::alphaIsKept() {
    std::vector<QRgb> pixels;
    // Alpha runs from 0 to 255 in steps of 15, 18 pixels in all, so the last one is fully opaque.
    for (int alpha = 0; alpha < 256; alpha += 15) pixels.push_back(qRgba(200, 60, 30, alpha));
    SkinManager manager({Row(pixels)}, {});
    manager.SetHueSaturation(123.0, 0.4);
    const QImage tinted = Straight(manager.Image(0));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        QCOMPARE(qAlpha(tinted.pixel(static_cast<int>(i), 0)), qAlpha(pixels[i]));
    // Opaque pixels must have been tinted, not merely copied.
    QVERIFY(tinted.pixel(static_cast<int>(pixels.size()) - 1, 0) != pixels.back());
}

void RecolourTest::emptyColourEntriesAreSkipped() {
    SkinManager manager({},
                        {QColor(200, 100, 100), QColor(), QColor(80, 80, 80), QColor(20, 40, 220)});
    manager.SetHueSaturation(120.0, 0.0);
    QCOMPARE(manager.Colour(0), QColor::fromRgba(RecolourPixel(qRgb(200, 100, 100), 120.0, 0.0)));
    QVERIFY(!manager.Colour(1).isValid());
    QCOMPARE(manager.Colour(2), QColor(80, 80, 80));
    QCOMPARE(manager.Colour(3), QColor::fromRgba(RecolourPixel(qRgb(20, 40, 220), 120.0, 0.0)));
}

void RecolourTest::shippedSkinLoads() {
    // A default-constructed manager loads the shipped skin, with one image for each SkinImage
    // value.
    SkinManager skin;
    QCOMPARE(skin.ImageCount(), static_cast<std::size_t>(SkinImage::Count));
    for (int i = 0; i < static_cast<int>(SkinImage::Count); ++i) {
        const auto image = static_cast<SkinImage>(i);
        QVERIFY2(!skin.Image(image).isNull(), SkinImageFileName(image));
        const SkinMargins m = SkinImageMargins(image);
        // The margins must leave at least one pixel in the middle both across and down.
        QVERIFY2(m.left + m.right < skin.Image(image).width() &&
                     m.top + m.bottom < skin.Image(image).height(),
                 SkinImageFileName(image));
    }
    QCOMPARE(skin.Colour(SkinColour::Window), QColor(0x1f, 0x22, 0x27));
    QVERIFY(!skin.Colour(SkinColour::PlaceholderText).isValid());  // "none" in the table
    QVERIFY(skin.Colour(SkinColour::GridLine).isValid());
}

void RecolourTest::shippedSkinReturnsToOriginals() {
    SkinManager skin;
    std::vector<QImage> originals;
    // copy() gives each original a picture of its own, so the retints below cannot reach them.
    for (std::size_t i = 0; i < skin.ImageCount(); ++i) originals.push_back(skin.Image(i).copy());
    const QColor accent = skin.Colour(SkinColour::Accent);

    skin.SetHueSaturation(200.0, 0.6);
    QVERIFY(skin.Colour(SkinColour::Accent) != accent);
    QVERIFY(skin.Image(SkinImage::ProgressFill) !=
            originals[static_cast<std::size_t>(SkinImage::ProgressFill)]);

    // Going back to the neutral pair must restore every image pixel for pixel, and the accent
    // colour too.
    skin.SetHueSaturation(0.0, 0.0);
    for (std::size_t i = 0; i < skin.ImageCount(); ++i)
        QVERIFY2(skin.Image(i) == originals[i], SkinImageFileName(static_cast<SkinImage>(i)));
    QCOMPARE(skin.Colour(SkinColour::Accent), accent);
}

// No QApplication is created here; these tests work only on images and colours.
QTEST_APPLESS_MAIN(RecolourTest)
#include "recolour_test.moc"
