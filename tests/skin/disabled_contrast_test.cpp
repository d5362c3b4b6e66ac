// Disabled captions stay readable over the theme dialog's whole range: at least 3:1 (WCAG
// contrast ratio) against what they are drawn on, through the real skin and style.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/settings.h"
#include "ui/contrast.h"
#include "ui/skin_manager.h"
#include "ui/skin_setup.h"

namespace {

// The colour a widget's own background shows in its middle, as drawn by the style.
QColor DrawnBackground(QWidget& widget) {
    // The widget is rendered through its style into an image, and a block 17 pixels wide and 5
    // high around the centre is averaged, 85 pixels in all. The widgets are left empty, so no
    // caption pixels enter the mean.
    const QImage image = widget.grab().toImage();
    const QPoint middle = image.rect().center();
    double red = 0, green = 0, blue = 0;
    int count = 0;
    for (int y = middle.y() - 2; y <= middle.y() + 2; ++y)
        for (int x = middle.x() - 8; x <= middle.x() + 8; ++x, ++count) {
            const QColor pixel = image.pixelColor(x, y);
            red += pixel.redF();
            green += pixel.greenF();
            blue += pixel.blueF();
        }
    // Each channel is summed as a fraction from 0 to 1 and divided by the pixel count, so the mean
    // stays a valid colour.
    return QColor::fromRgbF(red / count, green / count, blue / count);
}

}  // namespace

class DisabledContrastTest : public QObject {
    Q_OBJECT

private slots:
    void contrastRatioFollowsTheFormula() {
        // Black on white is the largest possible ratio, 21:1, which becomes 2100 after scaling by
        // 100 and rounding.
        QCOMPARE(qRound(ContrastRatio(Qt::black, Qt::white) * 100), 2100);
        QCOMPARE(qRound(ContrastRatio(QColor("#777777"), Qt::white) * 100), 448);
        // The ratio must not depend on which colour is passed first.
        QCOMPARE(ContrastRatio(QColor("#2e009d"), QColor("#1d0058")),
                 ContrastRatio(QColor("#1d0058"), QColor("#2e009d")));
        QVERIFY(ContrastRatio(QColor("#2e009d"), QColor("#1d0058")) <
                1.5);  // the unreadable pair seen
    }

    void disabledCaptionsOverEveryTint() {
        // The skin is built once from a known starting pair; the loop below only retints it.
        g_settings.HUE = 0;
        g_settings.Satu = 100;
        ApplySkinAtStartup();
        // Empty, so that only their backgrounds are drawn.
        QPushButton button;
        button.setEnabled(false);
        button.resize(90, 26);
        QLabel label;
        label.setEnabled(false);
        // Without this fill, a label draws no background of its own, and the grab would show
        // nothing of the palette's Window colour.
        label.setAutoFillBackground(true);
        label.resize(90, 26);

        // The search starts at 21, the highest ratio there is, so the first pair always replaces
        // it.
        double worst = 21.0;
        QString worstAt;
        // This covers 24 hues (0 to 345) and 15 Satu values (84 to 200), with four pairs checked
        // at each of the 360 settings.
        for (int hue = 0; hue <= 359; hue += 15) {
            for (int satu = 84; satu <= 200; satu += 8) {
                SetSkinColours(hue, SaturationOffsetFromSatu(satu));
                // The palette is read back after every retint and given to both widgets, so each
                // grab shows the current tint.
                const QPalette palette = QApplication::palette();
                button.setPalette(palette);
                label.setPalette(palette);
                const struct {
                    const char* what;
                    QColor text;
                    QColor background;
                } pairs[] = {
                    {"button caption", palette.color(QPalette::Disabled, QPalette::ButtonText),
                     DrawnBackground(button)},
                    {"label", palette.color(QPalette::Disabled, QPalette::WindowText),
                     DrawnBackground(label)},
                    {"label on plain window",
                     palette.color(QPalette::Disabled, QPalette::WindowText),
                     palette.color(QPalette::Disabled, QPalette::Window)},
                    {"edit text", palette.color(QPalette::Disabled, QPalette::Text),
                     palette.color(QPalette::Active, QPalette::Base)},
                };
                for (const auto& pair : pairs) {
                    const double ratio = ContrastRatio(pair.text, pair.background);
                    // Only the lowest pair is kept, with its colours and setting, so a failure
                    // names the exact case.
                    if (ratio < worst) {
                        worst = ratio;
                        worstAt = QStringLiteral("%1 %2 on %3 at HUE %4, Satu %5 (%6:1)")
                                      .arg(pair.what, pair.text.name(), pair.background.name())
                                      .arg(hue)
                                      .arg(satu)
                                      .arg(ratio, 0, 'f', 2);
                    }
                }
            }
        }
        // The lowest ratio is printed even when the test passes.
        qInfo("lowest contrast: %s", qPrintable(worstAt));
        QVERIFY2(worst >= 3.0, qPrintable(worstAt));
    }
};

QTEST_MAIN(DisabledContrastTest)
#include "disabled_contrast_test.moc"
