#pragma once

#include <QPalette>
#include <QProxyStyle>

class QPainter;
class QRect;
class QTabBar;

// The program's look: Fusion underneath, the skin's pictures on top for every control kind, and
// a palette from the skin's colour table. Reads the current SkinManager on every draw, so a new
// tint shows at the next repaint.
class SkinStyle final : public QProxyStyle {
    Q_OBJECT

public:
    SkinStyle();

    // Progress bar with a frame and a filled part; fill is clipped to frame. Used by the
    // download grid's progress cells too.
    static void DrawProgressBar(QPainter* painter, const QRect& frame, const QRect& filled);
    // Same, fill given as a share 0..1 of the frame's width (clamped).
    static void DrawProgressBar(QPainter* painter, const QRect& frame, double fraction);
    // A busy bar (no figure to show, the work goes on): a block sweeping across the frame, which
    // is drawn again on widget (whose coordinates the painter uses) while it stays busy.
    static void DrawBusyBar(QPainter* painter, const QRect& frame, const QWidget* widget);

    // Automatic tab colours: every tab of bar without a colour of its own is tinted with the
    // skin's tab colour number (tab index modulo the number of tab colours). Off by default.
    static void SetAutoTabColours(QTabBar* bar, bool on);
    static bool AutoTabColours(const QTabBar* bar);
    // A tab's colour of its own, kept whether or not the bar has automatic colours and not
    // tinted with the skin; an invalid colour clears it. Held as the tab's data (QTabBar::tabData).
    static void SetTabColour(QTabBar* bar, int index, const QColor& colour);
    // The colour the style tints the tab with: its own, else the automatic one; invalid for none.
    static QColor TabColour(const QTabBar* bar, int index);

    QPalette standardPalette() const override;
    void polish(QPalette& palette) override;
    void polish(QWidget* widget) override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

// The palette made from the current skin's colour table; entries without colour keep base's.
QPalette SkinPalette(const QPalette& base);
