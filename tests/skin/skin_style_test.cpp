// The program's style and start-up step on a real display: the stored pair reaches a fresh
// skin, the framed progress bar, every control kind drawn from the tinted skin, and tab bars
// with automatic tab colours.
#include "ui/skin_style.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "app/settings.h"
#include "ui/skin_manager.h"
#include "ui/skin_recolour.h"
#include "ui/skin_setup.h"

namespace {

bool IsGrey(QRgb rgb) {
    return qRed(rgb) == qGreen(rgb) && qGreen(rgb) == qBlue(rgb);
}

// The fill of the skin's bar is the accent: blue and green well above red (untinted teal).
bool IsFill(QRgb rgb) {
    return qBlue(rgb) > qRed(rgb) + 60 && qGreen(rgb) > qRed(rgb) + 60;
}

// A hidden tab bar (so no tab is hovered) with count tabs, the first one selected.
std::unique_ptr<QTabBar> MakeTabBar(int count) {
    auto bar = std::make_unique<QTabBar>();
    for (int i = 0; i < count; ++i) bar->addTab(QStringLiteral("Tab %1").arg(i));
    bar->resize(bar->sizeHint());
    return bar;
}

// One pixel of every tab, inside its picture and clear of its label.
std::vector<QColor> SampleTabs(QTabBar& bar) {
    QImage image(bar.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    bar.render(&image);
    std::vector<QColor> samples;
    for (int i = 0; i < bar.count(); ++i) {
        const QRect tab = bar.tabRect(i);
        samples.push_back(image.pixelColor(tab.left() + 6, tab.bottom() - 4));
    }
    return samples;
}

// Which candidate was blended into a tab: blending moves the plain tab's pixel straight towards
// the tint, so the tint is the candidate lying in the direction the pixel moved.
int BlendedCandidate(const QColor& plain, const QColor& tinted,
                     const std::vector<QColor>& candidates) {
    const auto toward = [&](const QColor& to) {
        return std::array<double, 3>{double(to.red() - plain.red()),
                                     double(to.green() - plain.green()),
                                     double(to.blue() - plain.blue())};
    };
    const std::array<double, 3> moved = toward(tinted);
    int best = -1;
    double bestCosine = -2.0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::array<double, 3> way = toward(candidates[i]);
        const double dot = moved[0] * way[0] + moved[1] * way[1] + moved[2] * way[2];
        const double norms =
            std::hypot(moved[0], moved[1], moved[2]) * std::hypot(way[0], way[1], way[2]);
        const double cosine = norms > 0 ? dot / norms : -2.0;
        if (cosine > bestCosine) {
            bestCosine = cosine;
            best = static_cast<int>(i);
        }
    }
    return best;
}

QImage DrawBar(QSize size, const std::function<void(QPainter*, const QRect&)>& draw) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    draw(&painter, image.rect());
    return image;
}

}  // namespace

class SkinStyleTest : public QObject {
    Q_OBJECT

private slots:
    void startupGivesTheStoredPair_data();
    void startupGivesTheStoredPair();
    void startupMakesAFreshManager();
    void progressBarFillsItsShare_data();
    void progressBarFillsItsShare();
    void progressBarSurvivesOddFrames();
    void everyControlKindFollowsTheTint_data();
    void everyControlKindFollowsTheTint();
    void tabsTakeTheSkinsTabColoursInTurn();
    void aTabKeepsAColourOfItsOwn();
    void tabColoursFollowTheTint();
};

void SkinStyleTest::startupGivesTheStoredPair_data() {
    QTest::addColumn<int>("hue");
    QTest::addColumn<int>("satu");
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("recoloured");

    QTest::newRow("defaults") << 32 << 88 << -0.12 << 1;
    QTest::newRow("neutral: nothing recoloured") << 0 << 100 << 0.0 << 0;
    QTest::newRow("Satu 200") << 0 << 200 << 1.0 << 1;
    QTest::newRow("Satu 84") << 0 << 84 << -0.16 << 1;
    QTest::newRow("HUE 400 passed as it is") << 400 << 100 << 0.0 << 1;
}

void SkinStyleTest::startupGivesTheStoredPair() {
    QFETCH(int, hue);
    QFETCH(int, satu);
    QFETCH(double, offset);
    QFETCH(int, recoloured);

    g_settings.HUE = hue;
    g_settings.Satu = satu;
    ApplySkinAtStartup();
    QVERIFY(qobject_cast<SkinStyle*>(QApplication::style()));
    QCOMPARE(SkinManager::Current().HueShift(), double(hue));
    QCOMPARE(SkinManager::Current().SaturationOffset(), offset);
    QCOMPARE(SkinManager::Current().RecolourCount(), recoloured);
    // The application's palette is the tinted colour table.
    QCOMPARE(QApplication::palette().color(QPalette::Highlight),
             SkinManager::Current().Colour(SkinColour::Highlight));
    QCOMPARE(QApplication::palette().color(QPalette::Window),
             SkinManager::Current().Colour(SkinColour::Window));
}

void SkinStyleTest::startupMakesAFreshManager() {
    g_settings.HUE = 32;
    g_settings.Satu = 88;
    ApplySkinAtStartup();
    SetSkinColours(120.0, 0.3);
    QCOMPARE(SkinManager::Current().HueShift(), 120.0);

    // Running the start-up step again discards the tinted manager: a stored neutral pair then
    // leaves the fresh skin untouched.
    g_settings.HUE = 0;
    g_settings.Satu = 100;
    ApplySkinAtStartup();
    QCOMPARE(SkinManager::Current().RecolourCount(), 0);
    QCOMPARE(SkinManager::Current().HueShift(), 0.0);
}

void SkinStyleTest::progressBarFillsItsShare_data() {
    QTest::addColumn<double>("fraction");
    QTest::addColumn<int>("filledUpTo");  // last column expected filled, -1 for none

    QTest::newRow("0") << 0.0 << -1;
    QTest::newRow("half") << 0.5 << 100;
    QTest::newRow("quarter") << 0.25 << 50;
    QTest::newRow("whole") << 1.0 << 198;
    QTest::newRow("over 1 clamps") << 3.0 << 198;
    QTest::newRow("below 0 clamps") << -1.0 << -1;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << -1;
}

void SkinStyleTest::progressBarFillsItsShare() {
    QFETCH(double, fraction);
    QFETCH(int, filledUpTo);
    g_settings.HUE = 0;
    g_settings.Satu = 100;
    ApplySkinAtStartup();

    const QImage image = DrawBar({200, 16}, [&](QPainter* p, const QRect& r) {
        SkinStyle::DrawProgressBar(p, r, fraction);
    });
    const int y = 8;
    for (int x = 4; x < 196; ++x) {
        const bool expected = x < filledUpTo - 3;
        const bool beyond = x > filledUpTo + 3;
        if (expected)
            QVERIFY2(IsFill(image.pixel(x, y)),
                     qPrintable(QStringLiteral("column %1 not filled").arg(x)));
        if (beyond)
            QVERIFY2(!IsFill(image.pixel(x, y)),
                     qPrintable(QStringLiteral("column %1 filled").arg(x)));
    }
    // The frame is drawn whatever the share: the middle of the empty track is dark, not white.
    if (filledUpTo < 150) QVERIFY(qGray(image.pixel(180, y)) < 60);
}

void SkinStyleTest::progressBarSurvivesOddFrames() {
    ApplySkinAtStartup();
    // Frames too small for the pictures' corners, empty ones, and a fill wider than the frame.
    const QRect frames[] = {
        {0, 0, 3, 3}, {0, 0, 0, 10}, {5, 5, -4, 2}, {0, 0, 11, 4}, {0, 0, 40, 1}};
    for (const QRect& frame : frames) {
        DrawBar({60, 20}, [&](QPainter* p, const QRect&) {
            SkinStyle::DrawProgressBar(p, frame, 0.5);
            SkinStyle::DrawProgressBar(p, frame, frame.adjusted(-10, 0, 30, 0));
        });
    }
    // A fill given wider than the frame never spills out of it.
    const QImage image = DrawBar({100, 16}, [](QPainter* p, const QRect&) {
        SkinStyle::DrawProgressBar(p, QRect(10, 0, 50, 16), QRect(0, 0, 100, 16));
    });
    QVERIFY(IsFill(image.pixel(35, 8)));
    QCOMPARE(image.pixel(5, 8), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(80, 8), qRgb(255, 255, 255));
}

void SkinStyleTest::everyControlKindFollowsTheTint_data() {
    QTest::addColumn<std::function<QWidget*()>>("make");
    using Maker = std::function<QWidget*()>;
    QTest::newRow("push button") << Maker([] { return new QPushButton(QStringLiteral("Skin")); });
    QTest::newRow("check box") << Maker([] {
        auto* box = new QCheckBox(QStringLiteral("Get video as well"));
        box->setChecked(true);
        return box;
    });
    QTest::newRow("radio button") << Maker([] {
        auto* radio = new QRadioButton(QStringLiteral("Video"));
        radio->setChecked(true);
        return radio;
    });
    QTest::newRow("combo box") << Maker([] {
        auto* combo = new QComboBox;
        combo->addItem(QStringLiteral("Original sound"));
        return combo;
    });
    QTest::newRow("line edit") << Maker([] { return new QLineEdit(QStringLiteral("http://")); });
    QTest::newRow("tab bar") << Maker([] {
        auto* tabs = new QTabBar;
        tabs->addTab(QStringLiteral("Main"));
        tabs->addTab(QStringLiteral("Converter"));
        return tabs;
    });
    QTest::newRow("group box") << Maker([] {
        auto* group = new QGroupBox(QStringLiteral("Type"));
        group->setMinimumSize(120, 60);
        return group;
    });
    QTest::newRow("progress bar") << Maker([] {
        auto* bar = new QProgressBar;
        bar->setValue(50);
        return bar;
    });
    QTest::newRow("slider") << Maker([] {
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, 359);
        slider->setValue(180);
        return slider;
    });
    QTest::newRow("grid header") << Maker([] {
        auto* grid = new QTableWidget(1, 2);
        grid->setHorizontalHeaderLabels({QStringLiteral("Video"), QStringLiteral("Speed")});
        return grid;
    });
    QTest::newRow("message box") << Maker([] {
        return new QMessageBox(QMessageBox::Information, QStringLiteral("Melodrift"),
                               QStringLiteral("Ready."));
    });
}

void SkinStyleTest::everyControlKindFollowsTheTint() {
    QFETCH(std::function<QWidget*()>, make);
    g_settings.HUE = 0;
    g_settings.Satu = 100;
    ApplySkinAtStartup();

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QWidget* control = make();
    layout->addWidget(control);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage untinted = control->grab().toImage();

    // Coloured parts must be there to tint at all.
    bool coloured = false;
    for (int y = 0; y < untinted.height() && !coloured; ++y)
        for (int x = 0; x < untinted.width() && !coloured; ++x)
            coloured = !IsGrey(untinted.pixel(x, y));
    QVERIFY(coloured);

    SetSkinColours(180.0, 0.5);
    RepaintSkinnedWindows();
    const QImage tinted = control->grab().toImage();
    QCOMPARE(tinted.size(), untinted.size());
    QVERIFY(tinted != untinted);

    SetSkinColours(0.0, 0.0);
    QCOMPARE(control->grab().toImage(), untinted);
}

void SkinStyleTest::tabsTakeTheSkinsTabColoursInTurn() {
    g_settings.HUE = 0;
    g_settings.Satu = 100;
    ApplySkinAtStartup();
    const std::vector<QColor> colours = SkinManager::Current().TabColours();
    QVERIFY(colours.size() >= 2);
    const int count = static_cast<int>(colours.size());

    auto bar = MakeTabBar(count + 2);
    QVERIFY(!SkinStyle::AutoTabColours(bar.get()));
    QVERIFY(!SkinStyle::TabColour(bar.get(), 1).isValid());
    const std::vector<QColor> plain = SampleTabs(*bar);

    SkinStyle::SetAutoTabColours(bar.get(), true);
    QVERIFY(SkinStyle::AutoTabColours(bar.get()));
    const std::vector<QColor> tinted = SampleTabs(*bar);
    for (int i = 0; i < bar->count(); ++i) {
        QCOMPARE(SkinStyle::TabColour(bar.get(), i), colours[i % count]);
        QVERIFY2(tinted[i] != plain[i], qPrintable(QStringLiteral("tab %1 not tinted").arg(i)));
        QCOMPARE(BlendedCandidate(plain[i], tinted[i], colours), i % count);
    }
    // Two unselected tabs with the same colour number look the same.
    QCOMPARE(tinted[count + 1], tinted[1]);
    // Out of range asks for no colour.
    QVERIFY(!SkinStyle::TabColour(bar.get(), -1).isValid());
    QVERIFY(!SkinStyle::TabColour(bar.get(), bar->count()).isValid());

    SkinStyle::SetAutoTabColours(bar.get(), false);
    QVERIFY(SampleTabs(*bar) == plain);
}

void SkinStyleTest::aTabKeepsAColourOfItsOwn() {
    g_settings.HUE = 0;
    g_settings.Satu = 100;
    ApplySkinAtStartup();
    const std::vector<QColor> colours = SkinManager::Current().TabColours();
    const QColor own(230, 230, 40);
    std::vector<QColor> candidates = colours;
    candidates.push_back(own);
    const int ownCandidate = static_cast<int>(colours.size());

    auto bar = MakeTabBar(3);
    const std::vector<QColor> plain = SampleTabs(*bar);
    SkinStyle::SetTabColour(bar.get(), 1, own);

    // Without automatic colours only the tab with a colour of its own is tinted.
    std::vector<QColor> tinted = SampleTabs(*bar);
    QCOMPARE(SkinStyle::TabColour(bar.get(), 1), own);
    QCOMPARE(tinted[0], plain[0]);
    QCOMPARE(BlendedCandidate(plain[1], tinted[1], candidates), ownCandidate);
    QCOMPARE(tinted[2], plain[2]);

    // With them, the others take the skin's list and the own colour stays, through a new tint too.
    SkinStyle::SetAutoTabColours(bar.get(), true);
    SetSkinColours(150.0, 0.3);
    tinted = SampleTabs(*bar);
    QCOMPARE(SkinStyle::TabColour(bar.get(), 1), own);
    QCOMPARE(BlendedCandidate(plain[1], tinted[1], candidates), ownCandidate);
    QCOMPARE(SkinStyle::TabColour(bar.get(), 2), SkinManager::Current().TabColours()[2]);

    // Tab data that is not a colour is no colour of its own; clearing gives the list's back.
    bar->setTabData(0, QStringLiteral("not a colour"));
    QCOMPARE(SkinStyle::TabColour(bar.get(), 0), SkinManager::Current().TabColours()[0]);
    SkinStyle::SetTabColour(bar.get(), 1, QColor());
    QCOMPARE(SkinStyle::TabColour(bar.get(), 1), SkinManager::Current().TabColours()[1]);
}

void SkinStyleTest::tabColoursFollowTheTint() {
    g_settings.HUE = 0;
    g_settings.Satu = 100;
    ApplySkinAtStartup();
    const std::vector<QColor> original = SkinManager::Current().TabColours();
    auto bar = MakeTabBar(static_cast<int>(original.size()));
    SkinStyle::SetAutoTabColours(bar.get(), true);
    const std::vector<QColor> before = SampleTabs(*bar);

    SetSkinColours(120.0, 0.2);
    const std::vector<QColor> shifted = SkinManager::Current().TabColours();
    QCOMPARE(shifted.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i) {
        QCOMPARE(shifted[i], QColor::fromRgba(RecolourPixel(original[i].rgba(), 120.0, 0.2)));
        QVERIFY(shifted[i] != original[i]);
        QCOMPARE(SkinStyle::TabColour(bar.get(), static_cast<int>(i)), shifted[i]);
    }
    const std::vector<QColor> after = SampleTabs(*bar);
    SkinStyle::SetAutoTabColours(bar.get(), false);
    const std::vector<QColor> plain = SampleTabs(*bar);
    for (std::size_t i = 0; i < original.size(); ++i) {
        QVERIFY(after[i] != before[i]);
        QCOMPARE(BlendedCandidate(plain[i], after[i], shifted), static_cast<int>(i));
    }

    // Back to the neutral pair: the list is the table's own again.
    SetSkinColours(0.0, 0.0);
    QVERIFY(SkinManager::Current().TabColours() == original);
}

QTEST_MAIN(SkinStyleTest)
#include "skin_style_test.moc"
