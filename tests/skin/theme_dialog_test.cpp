// The theme dialog on a real display: positions from the settings, every slider change written
// to the settings and the skin, closing keeps the change, out-of-range stored values.
#include "ui/theme_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <functional>

#include "app/settings.h"
#include "ui/skin_manager.h"
#include "ui/skin_setup.h"

namespace {

// Counts paint events of a window, to see that it was repainted at once.
class PaintCounter : public QObject {
public:
    // Incremented once per paint event the watched window receives; tests set it to zero just
    // before the change they measure.
    int count = 0;

protected:
    // Returns false, so the paint event still reaches the window: the filter only counts and never
    // swallows a repaint.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// Fills a slider style option from the slider's current range, position and orientation, and asks
// the slider's own style where it draws the handle, so a press at that point grabs the thumb
// instead of paging along the groove.
QPoint HandleCentre(QSlider* slider) {
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
        .center();
}

}  // namespace

class ThemeDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void opensWithStoredPositions();
    void formFollowsTheTemplate();
    void slidersWriteSettingsAndSkin_data();
    void slidersWriteSettingsAndSkin();
    void draggingRecoloursWhileMoving();
    void everyChangeRepaintsOtherWindows();
    void closingKeepsTheChange_data();
    void closingKeepsTheChange();
    void cancelRestoresAndResetGoesToTheProgramsTint();
    void outOfRangeValuesWaitForTheirSlider();
};

// Qt Test calls this before every test function: storing the pair 32/88 and rebuilding the skin
// gives each test the same tinted manager, recoloured once, whatever the previous test left
// behind.
void ThemeDialogTest::init() {
    g_settings.HUE = 32;
    g_settings.Satu = 88;
    ApplySkinAtStartup();
}

void ThemeDialogTest::opensWithStoredPositions() {
    ThemeDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.m_sliderHue->value(), 32);
    QCOMPARE(dialog.m_sliderSat->value(), 88);
    QCOMPARE(dialog.m_sliderHue->minimum(), 0);
    QCOMPARE(dialog.m_sliderHue->maximum(), 359);
    QCOMPARE(dialog.m_sliderSat->minimum(), 84);
    QCOMPARE(dialog.m_sliderSat->maximum(), 200);
    // Opening changes nothing.
    QCOMPARE(g_settings.HUE.load(), 32);
    QCOMPARE(g_settings.Satu.load(), 88);
    // The one recolouring comes from init's start-up step; showing the dialog must not add
    // another.
    QCOMPARE(SkinManager::Current().RecolourCount(), 1);
    QCOMPARE(dialog.focusWidget(), dialog.m_sliderHue);  // the first control that takes focus
}

void ThemeDialogTest::formFollowsTheTemplate() {
    ThemeDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Theme"));
    // The template's pixels, stretched alike as far as the captions need at our font.
    QVERIFY(dialog.width() >= 329 && dialog.height() >= 140);
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    // Scale factors from the template's 329 by 140 pixels; for example a dialog 658 wide gives x =
    // 2.0, so a control drawn at left 75 is expected at 150.
    const double x = dialog.width() / 329.0;
    const double y = dialog.height() / 140.0;
    const auto near = [x, y](QRect actual, QRect drawn) {
        // The right and bottom edges are scaled as one past the edge, then stepped back, so widths
        // scale too: QRect(75, 23, 242, 29) at x = 2 gives left 150 and right 633, a width of 484.
        const QRect expected(
            QPoint(qRound(drawn.left() * x), qRound(drawn.top() * y)),
            QPoint(qRound((drawn.right() + 1) * x) - 1, qRound((drawn.bottom() + 1) * y) - 1));
        // One pixel of slack on each edge absorbs the rounding of both scaled corners.
        return std::abs(actual.left() - expected.left()) <= 1 &&
               std::abs(actual.top() - expected.top()) <= 1 &&
               std::abs(actual.right() - expected.right()) <= 1 &&
               std::abs(actual.bottom() - expected.bottom()) <= 1;
    };
    QVERIFY(near(dialog.m_sliderHue->geometry(), QRect(75, 23, 242, 29)));
    QVERIFY(near(dialog.m_sliderSat->geometry(), QRect(75, 60, 243, 34)));
    QCOMPARE(dialog.m_sliderHue->tickPosition(), QSlider::NoTicks);
    QCOMPARE(dialog.m_sliderSat->tickPosition(), QSlider::NoTicks);
    QCOMPARE(dialog.m_sliderHue->orientation(), Qt::Horizontal);

    // As shown: the & of a label's Alt+letter only underlines the letter after it.
    QStringList texts;
    for (QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text().remove('&');
    texts.sort();
    QCOMPARE(texts, QStringList({QStringLiteral("HUE: "), QStringLiteral("Saturation:")}));

    const auto buttons = dialog.findChildren<QPushButton*>();
    // Exactly OK, Cancel and Reset; the loop below checks that each of them lies on OK's line.
    QCOMPARE(buttons.size(), 3);
    QPushButton* ok = dialog.findChild<QPushButton*>("m_buttonOk");
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
    QVERIFY(near(ok->geometry(), QRect(122, 104, 65, 21)));
    // Cancel and Reset on either side, on OK's line.
    QCOMPARE(dialog.findChild<QPushButton*>("m_buttonCancel")->text(), QStringLiteral("Cancel"));
    QCOMPARE(dialog.findChild<QPushButton*>("m_buttonReset")->text(), QStringLiteral("&Reset"));
    for (QPushButton* button : buttons) QCOMPARE(button->y(), ok->y());
}

void ThemeDialogTest::slidersWriteSettingsAndSkin_data() {
    QTest::addColumn<int>("startSatu");
    QTest::addColumn<bool>("hueSlider");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("hue");
    QTest::addColumn<int>("satu");
    QTest::addColumn<double>("offset");

    // The offset column is (satu - 100) / 100: 88 gives -0.12, 200 gives 1.0 and 84 gives -0.16;
    // hue rows keep Satu 88 from init.
    QTest::newRow("hue 100") << 88 << true << 100 << 100 << 88 << -0.12;
    QTest::newRow("saturation 200") << 88 << false << 200 << 32 << 200 << 1.0;
    QTest::newRow("saturation 84") << 88 << false << 84 << 32 << 84 << -0.16;
    QTest::newRow("saturation 100 is neutral") << 88 << false << 100 << 32 << 100 << 0.0;
    // Starting at Satu 100 means reaching hue 0 leaves the neutral pair, which the test then
    // compares against an untouched skin.
    QTest::newRow("hue 0 at saturation 100") << 100 << true << 0 << 0 << 100 << 0.0;
}

void ThemeDialogTest::slidersWriteSettingsAndSkin() {
    QFETCH(int, startSatu);
    QFETCH(bool, hueSlider);
    QFETCH(int, position);
    QFETCH(int, hue);
    QFETCH(int, satu);
    QFETCH(double, offset);

    // Overrides init's Satu and rebuilds the skin from it; HUE stays at init's 32.
    g_settings.Satu = startSatu;
    ApplySkinAtStartup();
    ThemeDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSlider* slider = hueSlider ? dialog.m_sliderHue : dialog.m_sliderSat;
    slider->setFocus();
    // Reach the position with the keyboard, as a user may: Home/End, then arrow keys.
    QTest::keyClick(slider, position > slider->value() ? Qt::Key_End : Qt::Key_Home);
    while (slider->value() != position)
        QTest::keyClick(slider, slider->value() < position ? Qt::Key_Right : Qt::Key_Left);

    QCOMPARE(g_settings.HUE.load(), hue);
    QCOMPARE(g_settings.Satu.load(), satu);
    QCOMPARE(SkinManager::Current().HueShift(), double(hue));
    QCOMPARE(SkinManager::Current().SaturationOffset(), offset);
    if (hue == 0 && offset == 0.0) {
        // Back at the neutral pair: the skin shows its own colours again.
        SkinManager fresh;
        QCOMPARE(SkinManager::Current().Image(SkinImage::ButtonHot),
                 fresh.Image(SkinImage::ButtonHot));
        QCOMPARE(SkinManager::Current().Colour(SkinColour::Accent),
                 fresh.Colour(SkinColour::Accent));
    }
}

void ThemeDialogTest::draggingRecoloursWhileMoving() {
    ThemeDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSlider* slider = dialog.m_sliderSat;
    const QPoint start = HandleCentre(slider);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, start);
    // Confirms the press landed on the handle; a press on the groove would not hold the thumb
    // down.
    QVERIFY(slider->isSliderDown());
    int lastValue = -1;
    for (int step = 1; step <= 4; ++step) {
        // Each step drags 25 pixels further right; the value must rise above 88 and change at
        // every step, and the settings and skin must already match it while the button is still
        // held, e.g. Satu 120 gives offset 0.2.
        QTest::mouseMove(slider, start + QPoint(step * 25, 0));
        QVERIFY(slider->value() > 88);
        QVERIFY(slider->value() != lastValue);
        lastValue = slider->value();
        // Written and applied before the thumb is let go.
        QCOMPARE(g_settings.Satu.load(), slider->value());
        QCOMPARE(SkinManager::Current().SaturationOffset(), (slider->value() - 100) / 100.0);
    }
    // Releasing further along must leave the stored value equal to wherever the slider settled.
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, start + QPoint(100, 0));
    QCOMPARE(g_settings.Satu.load(), slider->value());
}

void ThemeDialogTest::everyChangeRepaintsOtherWindows() {
    QWidget mainWindow;
    QPushButton button(QStringLiteral("Download"), &mainWindow);
    mainWindow.resize(200, 80);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    const QImage before = mainWindow.grab().toImage();

    ThemeDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Lets the exposure paints of both windows finish first, so the counter only sees paints
    // caused by the slider change.
    QCoreApplication::processEvents();
    PaintCounter counter;
    mainWindow.installEventFilter(&counter);
    // The counter is read straight after setValue with no event processing, so only a synchronous
    // repaint makes it positive.
    dialog.m_sliderHue->setValue(200);
    // Repainted at once, not merely scheduled.
    QVERIFY(counter.count > 0);
    QVERIFY(mainWindow.grab().toImage() != before);

    // Even a notification that repeats the pair redraws, though nothing is recoloured.
    SetSkinColours(201.0, SaturationOffsetFromSatu(88));
    const int recoloured = SkinManager::Current().RecolourCount();
    counter.count = 0;
    dialog.m_sliderHue->setValue(201);
    QCOMPARE(SkinManager::Current().RecolourCount(), recoloured);
    QVERIFY(counter.count > 0);
}

void ThemeDialogTest::closingKeepsTheChange_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("Escape") << 0;
    QTest::newRow("OK") << 1;
    QTest::newRow("close button") << 2;
}

void ThemeDialogTest::closingKeepsTheChange() {
    QFETCH(int, how);
    ThemeDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.m_sliderHue->setValue(150);
    dialog.m_sliderSat->setValue(120);
    // Indexed by the row's how: 0 presses Escape, 1 clicks OK, 2 closes the window directly.
    const std::function<void()> close[] = {
        [&] { QTest::keyClick(&dialog, Qt::Key_Escape); },
        [&] { QTest::mouseClick(dialog.findChild<QPushButton*>("m_buttonOk"), Qt::LeftButton); },
        [&] { dialog.close(); },
    };
    close[how]();
    // Polls while running the event loop, since a click or key may close the dialog only after
    // queued events run.
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(g_settings.HUE.load(), 150);
    QCOMPARE(g_settings.Satu.load(), 120);
    QCOMPARE(SkinManager::Current().HueShift(), 150.0);
    // Satu 120 gives (120 - 100) / 100 = 0.2.
    QCOMPARE(SkinManager::Current().SaturationOffset(), 0.2);
}

void ThemeDialogTest::cancelRestoresAndResetGoesToTheProgramsTint() {
    // Out of range, as a hand-edited settings file may hold: Cancel puts back exactly that.
    g_settings.HUE = 400;
    g_settings.Satu = 120;
    // The skin takes 400 as it stands, so Cancel must restore a value outside the hue slider's
    // range.
    ApplySkinAtStartup();
    {
        ThemeDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.m_sliderHue->setValue(150);
        QTest::mouseClick(dialog.findChild<QPushButton*>("m_buttonReset"), Qt::LeftButton);
        // A default-built settings object holds the program's own pair, which Reset must put into
        // the sliders, the stored settings and the skin.
        const AppSettings defaults;
        QCOMPARE(dialog.m_sliderHue->value(), defaults.HUE.load());
        QCOMPARE(dialog.m_sliderSat->value(), defaults.Satu.load());
        QCOMPARE(g_settings.HUE.load(), defaults.HUE.load());
        QCOMPARE(g_settings.Satu.load(), defaults.Satu.load());
        QCOMPARE(SkinManager::Current().HueShift(), static_cast<double>(defaults.HUE.load()));
        QTest::mouseClick(dialog.findChild<QPushButton*>("m_buttonCancel"), Qt::LeftButton);
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    // Checked after the dialog is destroyed at the end of the block, so neither Cancel nor
    // destruction leaves Reset's defaults behind.
    QCOMPARE(g_settings.HUE.load(), 400);
    QCOMPARE(g_settings.Satu.load(), 120);
    QCOMPARE(SkinManager::Current().HueShift(), 400.0);
    QCOMPARE(SkinManager::Current().SaturationOffset(), 0.2);
}

void ThemeDialogTest::outOfRangeValuesWaitForTheirSlider() {
    g_settings.HUE = 400;
    g_settings.Satu = 50;
    ApplySkinAtStartup();
    QCOMPARE(SkinManager::Current().HueShift(), 400.0);  // acts as 40 degrees
    QCOMPARE(SkinManager::Current().SaturationOffset(), -0.5);

    ThemeDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The sliders clamp the stored 400 and 50 to their ends, 359 and 84, yet the settings keep the
    // raw values until that slider is actually moved.
    QCOMPARE(dialog.m_sliderHue->value(), 359);
    QCOMPARE(dialog.m_sliderSat->value(), 84);
    QCOMPARE(g_settings.HUE.load(), 400);
    QCOMPARE(g_settings.Satu.load(), 50);

    // Moving one slider leaves the other's stored value alone.
    dialog.m_sliderSat->setValue(90);
    QCOMPARE(g_settings.Satu.load(), 90);
    QCOMPARE(g_settings.HUE.load(), 400);
    QCOMPARE(SkinManager::Current().HueShift(), 400.0);

    dialog.m_sliderHue->setValue(358);
    QCOMPARE(g_settings.HUE.load(), 358);
    QCOMPARE(SkinManager::Current().HueShift(), 358.0);
}

// Expands to a main that creates the application object and runs every private slot of the test
// class, each _data slot feeding its rows to the test of the same name.
QTEST_MAIN(ThemeDialogTest)
#include "theme_dialog_test.moc"
