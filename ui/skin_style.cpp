/*
 * Draws the program's controls from skin pictures on top of Qt's Fusion style: buttons, check and
 * radio marks, edits, group and tab frames, progress bars, sliders, combo boxes, top tabs and
 * header sections are painted by stretching pictures as nine-patches or centring them, and every
 * other element falls through to Fusion. SkinPalette builds the application palette from the
 * skin's colours, keeps disabled captions legible and puts the background weave into the window
 * brush. Tab tints come from a tab's own data or, when a bar is switched on through a dynamic
 * property, from the skin's tab colour list. Pictures and colours are read from
 * SkinManager::Current() at paint time, so a recolour shows on the next repaint.
 */
#include "ui/skin_style.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <algorithm>
#include <cmath>

#include "presenters/skin_colours.h"
#include "ui/busy_bar.h"
#include "ui/contrast.h"
#include "ui/skin_manager.h"

namespace {

// The least contrast a disabled caption keeps against its background (WCAG's figure for large
// text and controls), with a little to spare for rounding in the drawing.
constexpr double kDisabledContrast = 3.1;

// Every lookup goes to the current manager, so drawing always uses the latest tint; a picture that
// failed to load comes back null and the helpers below draw nothing for it.
const QImage& Picture(SkinImage image) {
    return SkinManager::Current().Image(image);
}

// Shrinks a pair of margins to fit a length, keeping their proportion.
void FitMargins(int& first, int& second, int length) {
    const int total = first + second;
    // Margins that already fit are left alone; a zero total also returns here, which keeps the
    // division below from dividing by zero.
    if (total <= length || total == 0) return;
    // Worked example: margins 6 and 4 on a length of 5 give total 10, first 6 * 5 / 10 = 3 and
    // second 5 - 3 = 2, so the two ends meet without overlapping.
    first = first * length / total;
    second = length - first;
}

// Draws a frame picture stretched to target: corners as they are, edges and middle stretched.
void DrawNinePatch(QPainter* painter, const QRect& target, const QImage& image,
                   const SkinMargins& m) {
    if (image.isNull() || target.isEmpty()) return;
    // With no margins at all the whole picture is simply stretched to the target.
    if (m.left == 0 && m.top == 0 && m.right == 0 && m.bottom == 0) {
        painter->drawImage(target, image);
        return;
    }
    int left = m.left, right = m.right, top = m.top, bottom = m.bottom;
    // Only the target's margins shrink; the source slices keep their full margins, so corners are
    // scaled down rather than cut off when the target is smaller than the picture's margins.
    FitMargins(left, right, target.width());
    FitMargins(top, bottom, target.height());

    // Four cut lines per axis make three columns and three rows. For a picture 20 wide with side
    // margins 4 and 4 and a target at x 10 that is 50 wide, the source columns are 0-3, 4-15 and
    // 16-19, and the target columns are 10-13, 14-55 and 56-59.
    const int sourceX[4] = {0, m.left, image.width() - m.right, image.width()};
    const int sourceY[4] = {0, m.top, image.height() - m.bottom, image.height()};
    const int targetX[4] = {target.left(), target.left() + left, target.right() + 1 - right,
                            target.right() + 1};
    const int targetY[4] = {target.top(), target.top() + top, target.bottom() + 1 - bottom,
                            target.bottom() + 1};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRect to(QPoint(targetX[column], targetY[row]),
                           QPoint(targetX[column + 1] - 1, targetY[row + 1] - 1));
            const QRect from(QPoint(sourceX[column], sourceY[row]),
                             QPoint(sourceX[column + 1] - 1, sourceY[row + 1] - 1));
            // A slice can be empty, such as the middle column when the margins fill the target,
            // and is then skipped.
            if (!to.isEmpty() && !from.isEmpty()) painter->drawImage(to, image, from);
        }
    }
}

void DrawNinePatch(QPainter* painter, const QRect& target, SkinImage which) {
    DrawNinePatch(painter, target, Picture(which), SkinImageMargins(which));
}

// Draws a whole picture centred in rect, at its own size when it fits, else scaled down.
void DrawCentred(QPainter* painter, const QRect& rect, SkinImage which, bool enabled = true) {
    const QImage& image = Picture(which);
    if (image.isNull()) return;
    QSize size = image.size();
    // Pictures are only ever scaled down, keeping their aspect ratio: a 32 by 32 picture in a 16
    // by 24 rectangle is drawn at 16 by 16.
    if (size.width() > rect.width() || size.height() > rect.height())
        size = size.scaled(rect.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), size);
    target.moveCenter(rect.center());
    painter->save();
    // A disabled picture is drawn at 45 percent of whatever opacity the painter already has.
    if (!enabled) painter->setOpacity(painter->opacity() * 0.45);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image);
    painter->restore();
}

// The skin's button pictures have no focused look: a keyboard user needs to see which button
// Space and Enter press, so the focused one gets a ring inside its edge in the text's colour.
void DrawButtonFocus(QPainter* painter, const QStyleOption& option) {
    if (!(option.state & QStyle::State_HasFocus) || !(option.state & QStyle::State_Enabled)) return;
    painter->save();
    QPen ring(option.palette.color(QPalette::ButtonText), 1, Qt::DotLine);
    painter->setPen(ring);
    painter->setBrush(Qt::NoBrush);
    // The ring sits 3 pixels in from every edge; the right and bottom take one more pixel because
    // a one-pixel pen's outline reaches one pixel past the rectangle there.
    painter->drawRect(option.rect.adjusted(3, 3, -4, -4));
    painter->restore();
}

SkinImage ButtonPicture(const QStyle::State& state) {
    // The order sets precedence: a disabled button always looks disabled, even when pressed or
    // checked, and pressed or checked wins over hover.
    if (!(state & QStyle::State_Enabled)) return SkinImage::ButtonDisabled;
    if (state & (QStyle::State_Sunken | QStyle::State_On)) return SkinImage::ButtonPressed;
    if (state & QStyle::State_MouseOver) return SkinImage::ButtonHot;
    return SkinImage::ButtonNormal;
}

void DrawFill(QPainter* painter, const QRect& frame, const QRect& filled, SkinImage fill,
              int inset) {
    const QRect inner = frame.adjusted(inset, inset, -inset, -inset);
    // The fill is clipped to the frame less inset on every side, so it never covers the frame's
    // own border.
    const QRect target = filled.intersected(inner);
    if (target.isEmpty()) return;
    const SkinMargins m = SkinImageMargins(fill);
    const int least = m.left + m.right;
    // Example: with fill margins 3 and 3, least is 6; a 4-pixel-wide fill then draws a 6-wide fill
    // clipped to 4 pixels, showing one rounded start instead of two squeezed ends.
    if (target.width() >= least) {
        DrawNinePatch(painter, target, fill);
        return;
    }
    // Too narrow for the rounded ends: draw the smallest whole fill and show only its start.
    painter->save();
    painter->setClipRect(target, Qt::IntersectClip);
    DrawNinePatch(painter, QRect(target.topLeft(), QSize(least, target.height())), fill);
    painter->restore();
}

void DrawSlider(const QStyleOptionSlider* slider, QPainter* painter, const QStyle* style,
                const QWidget* widget) {
    const bool horizontal = slider->orientation == Qt::Horizontal;
    const QRect groove =
        style->subControlRect(QStyle::CC_Slider, slider, QStyle::SC_SliderGroove, widget);
    const QRect handle =
        style->subControlRect(QStyle::CC_Slider, slider, QStyle::SC_SliderHandle, widget);
    if (slider->subControls & QStyle::SC_SliderGroove) {
        // A missing groove picture gives thickness 0, so the track is empty and nothing is drawn
        // for it.
        const int thickness = Picture(SkinImage::SliderGroove).height();
        QRect track = groove;
        if (horizontal) {
            track.setHeight(thickness);
            // Example: a groove centred at y 10 with thickness 6 gives a track from row 7 to row
            // 12.
            track.moveTop(groove.center().y() - thickness / 2);
        } else {
            track.setWidth(thickness);
            track.moveLeft(groove.center().x() - thickness / 2);
        }
        DrawNinePatch(painter, track, SkinImage::SliderGroove);
        QRect filled = track;
        // The fill runs from one end of the track to the handle's centre: the left end for a plain
        // horizontal slider and the right end when it is upside down; for a vertical slider the
        // code fills below the handle unless upsideDown, which fills above it.
        if (horizontal && !slider->upsideDown)
            filled.setRight(handle.center().x());
        else if (horizontal)
            filled.setLeft(handle.center().x());
        else if (slider->upsideDown)
            filled.setBottom(handle.center().y());
        else
            filled.setTop(handle.center().y());
        // A disabled slider shows the bare groove with no fill.
        if (slider->state & QStyle::State_Enabled)
            DrawFill(painter, track, filled, SkinImage::SliderFill, 0);
    }
    if (slider->subControls & QStyle::SC_SliderHandle) {
        // The hot thumb needs both conditions: the handle is the active sub-control, and the mouse
        // is over it or it is pressed.
        const bool hot = (slider->activeSubControls & QStyle::SC_SliderHandle) &&
                         (slider->state & (QStyle::State_MouseOver | QStyle::State_Sunken));
        painter->save();
        if (!horizontal) {
            // The thumb is drawn upright for a horizontal slider; turn it for a vertical one.
            painter->translate(handle.center());
            painter->rotate(90);
            painter->translate(-handle.center());
        }
        // After the 90-degree turn about the handle's centre, a rectangle with width and height
        // swapped, centred on that point, covers the handle's area, so the thumb is fitted to its
        // upright shape.
        const QRect upright = horizontal ? handle : QRect(0, 0, handle.height(), handle.width());
        QRect place = upright;
        place.moveCenter(handle.center());
        DrawCentred(painter, place, hot ? SkinImage::SliderThumbHot : SkinImage::SliderThumb,
                    slider->state & QStyle::State_Enabled);
        painter->restore();
    }
    if (slider->state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(*slider);
        // The focus frame lies 2 pixels outside the handle on every side.
        focus.rect = handle.adjusted(-2, -2, 2, 2);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
}

void DrawComboBox(const QStyleOptionComboBox* combo, QPainter* painter, const QStyle* style,
                  const QWidget* widget) {
    const bool enabled = combo->state & QStyle::State_Enabled;
    if (combo->frame) {
        if (combo->editable)
            DrawNinePatch(painter, combo->rect, SkinImage::EditFrame);
        else
            DrawNinePatch(painter, combo->rect, ButtonPicture(combo->state & ~QStyle::State_On));
    }
    if (combo->subControls & QStyle::SC_ComboBoxArrow) {
        const QRect arrow =
            style->subControlRect(QStyle::CC_ComboBox, combo, QStyle::SC_ComboBoxArrow, widget);
        painter->save();
        painter->setPen(combo->palette.color(QPalette::Shadow));
        // A divider in the palette's Shadow colour separates the arrow from the text, stopping 4
        // pixels short of the arrow area's top and bottom.
        painter->drawLine(arrow.left(), arrow.top() + 4, arrow.left(), arrow.bottom() - 4);
        painter->restore();
        DrawCentred(painter, arrow, SkinImage::ComboArrow, enabled);
    }
    // Only a non-editable combo box gets this frame around its text field.
    if ((combo->state & QStyle::State_HasFocus) && !combo->editable) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(*combo);
        focus.rect =
            style->subControlRect(QStyle::CC_ComboBox, combo, QStyle::SC_ComboBoxEditField, widget);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
}

bool IsTopTab(QTabBar::Shape shape) {
    return shape == QTabBar::RoundedNorth || shape == QTabBar::TriangularNorth;
}

// Dynamic property that holds a bar's automatic-tint switch; a bar that never had it set reads
// false.
const char* const kAutoTabColoursProperty = "melodriftAutoTabColours";

// A tab picture with a colour blended over its opaque parts. The selected tab takes more of the
// colour than the others so that it still stands out; the skin's tabs are dark enough that the
// light label text stays legible on either.
void DrawTabPicture(QPainter* painter, const QRect& rect, SkinImage which, const QColor& tint) {
    if (!tint.isValid()) {
        DrawNinePatch(painter, rect, which);
        return;
    }
    // The copy is tinted afresh on every paint, so the manager's picture stays untinted for the
    // other tabs.
    QImage image = Picture(which).copy();  // premultiplied ARGB, rows without gaps
    skin::BlendOver({reinterpret_cast<QRgb*>(image.bits()),
                     static_cast<std::size_t>(image.width()) * image.height()},
                    tint.rgb(), which == SkinImage::TabSelected ? 0.55 : 0.35);
    DrawNinePatch(painter, rect, image, SkinImageMargins(which));
}

void SetColour(QPalette& palette, QPalette::ColorRole role, SkinColour colour) {
    const QColor value = SkinManager::Current().Colour(colour);
    // A skin entry with no colour leaves the base palette's colour for that role; a valid one is
    // set alike in all three groups, and SkinPalette later replaces some disabled entries.
    if (!value.isValid()) return;
    palette.setColor(QPalette::Active, role, value);
    palette.setColor(QPalette::Inactive, role, value);
    palette.setColor(QPalette::Disabled, role, value);
}

}  // namespace

QPalette SkinPalette(const QPalette& base) {
    QPalette palette = base;
    SetColour(palette, QPalette::Window, SkinColour::Window);
    SetColour(palette, QPalette::WindowText, SkinColour::WindowText);
    SetColour(palette, QPalette::Base, SkinColour::Base);
    SetColour(palette, QPalette::AlternateBase, SkinColour::AlternateBase);
    SetColour(palette, QPalette::Text, SkinColour::Text);
    SetColour(palette, QPalette::Button, SkinColour::Button);
    SetColour(palette, QPalette::ButtonText, SkinColour::ButtonText);
    SetColour(palette, QPalette::BrightText, SkinColour::BrightText);
    SetColour(palette, QPalette::Highlight, SkinColour::Highlight);
    SetColour(palette, QPalette::HighlightedText, SkinColour::HighlightedText);
    SetColour(palette, QPalette::Link, SkinColour::Link);
    SetColour(palette, QPalette::LinkVisited, SkinColour::LinkVisited);
    SetColour(palette, QPalette::ToolTipBase, SkinColour::ToolTipBase);
    SetColour(palette, QPalette::ToolTipText, SkinColour::ToolTipText);
    SetColour(palette, QPalette::PlaceholderText, SkinColour::PlaceholderText);

    // Read after skinning, so the derived shades below follow the skin's window colour or, when
    // the skin has none, the base palette's.
    const QColor window = palette.color(QPalette::Window);
    const QColor disabled = SkinManager::Current().Colour(SkinColour::DisabledText);
    if (disabled.isValid()) {
        // Dimmed, yet readable on whatever tint the user picks: where the tint takes the
        // contrast below 3:1, the caption moves toward its enabled colour until it holds.
        const QColor weave = MeanColour(Picture(SkinImage::Background));
        const QColor face = MeanColour(Picture(SkinImage::ButtonDisabled));
        const auto dimmed = [&](QPalette::ColorRole role,
                                std::initializer_list<QColor> backgrounds) {
            palette.setColor(QPalette::Disabled, role,
                             Legible(disabled, palette.color(QPalette::Active, role), backgrounds,
                                     kDisabledContrast));
        };
        dimmed(QPalette::WindowText, {window, weave});
        dimmed(QPalette::Text, {palette.color(QPalette::Base)});
        // Button captions are checked against the disabled button picture's mean colour, or
        // against the palette's Button colour when that mean is invalid.
        dimmed(QPalette::ButtonText, {face.isValid() ? face : palette.color(QPalette::Button)});
    }
    const QColor highlight = palette.color(QPalette::Highlight);
    // The disabled highlight is the highlight darkened by a factor of 1.8.
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(highlight).darker(180));
    // These calls name no group, so each shade applies to the active, inactive and disabled groups
    // alike; Shadow is the colour that the combo box divider uses.
    for (QPalette::ColorRole role : {QPalette::Light, QPalette::Midlight})
        palette.setColor(role, window.lighter(role == QPalette::Light ? 180 : 140));
    palette.setColor(QPalette::Mid, window.lighter(120));
    palette.setColor(QPalette::Dark, window.darker(150));
    palette.setColor(QPalette::Shadow, window.darker(300));

    // Window backgrounds show the carbon weave; the plain colour stays the brush's colour so that
    // everything deriving shades from the window colour keeps working.
    const QImage& weave = Picture(SkinImage::Background);
    // Without a weave picture the window keeps its plain skin colour brush.
    if (!weave.isNull()) {
        const QBrush brush(window, QPixmap::fromImage(weave));
        palette.setBrush(QPalette::Active, QPalette::Window, brush);
        palette.setBrush(QPalette::Inactive, QPalette::Window, brush);
        palette.setBrush(QPalette::Disabled, QPalette::Window, brush);
    }
    return palette;
}

// Fusion draws everything that the overrides below leave alone.
SkinStyle::SkinStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
    setObjectName(QStringLiteral("melodrift-skin"));
}

void SkinStyle::DrawProgressBar(QPainter* painter, const QRect& frame, const QRect& filled) {
    DrawNinePatch(painter, frame, SkinImage::ProgressFrame);
    // The fill is inset 1 pixel so that it sits inside the frame picture's border.
    DrawFill(painter, frame, filled, SkinImage::ProgressFill, 1);
}

void SkinStyle::DrawProgressBar(QPainter* painter, const QRect& frame, double fraction) {
    QRect filled = frame;
    // A NaN or infinite fraction draws an empty bar, and others are clamped to 0..1: a 200-pixel
    // frame at 0.333 fills lround(66.6) = 67 pixels.
    const double share = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    filled.setWidth(static_cast<int>(std::lround(frame.width() * share)));
    DrawProgressBar(painter, frame, filled);
}

void SkinStyle::DrawBusyBar(QPainter* painter, const QRect& frame, const QWidget* widget) {
    BusyBarAnimation& animation = BusyBarAnimation::Instance();
    DrawNinePatch(painter, frame, SkinImage::ProgressFrame);
    // The block's position comes from the shared animation's current time, so every busy bar on
    // screen sweeps in step.
    DrawFill(painter, frame, BusyBarAnimation::Block(frame, animation.Now()),
             SkinImage::ProgressFill, 1);
    // The widget and frame just drawn are reported to the shared animation.
    animation.Painted(widget, frame);
}

void SkinStyle::SetAutoTabColours(QTabBar* bar, bool on) {
    // The update repaints the tabs with or without their automatic tints.
    bar->setProperty(kAutoTabColoursProperty, on);
    bar->update();
}

bool SkinStyle::AutoTabColours(const QTabBar* bar) {
    return bar->property(kAutoTabColoursProperty).toBool();
}

void SkinStyle::SetTabColour(QTabBar* bar, int index, const QColor& colour) {
    // An invalid colour clears the tab's data, so the tab falls back to the automatic tint, or to
    // none; this replaces any other data the tab held.
    bar->setTabData(index, colour.isValid() ? QVariant(colour) : QVariant());
    bar->update();
}

QColor SkinStyle::TabColour(const QTabBar* bar, int index) {
    // A null bar or an out-of-range index gets an invalid colour, which draws the tab untinted.
    if (!bar || index < 0 || index >= bar->count()) return {};
    const QVariant own = bar->tabData(index);
    if (own.typeId() == QMetaType::QColor && own.value<QColor>().isValid())
        return own.value<QColor>();
    const std::vector<QColor>& colours = SkinManager::Current().TabColours();
    if (!AutoTabColours(bar) || colours.empty()) return {};
    // Example: with 3 tab colours, tab 4 takes entry 4 % 3 = 1, so the colours repeat along the
    // bar.
    return colours[static_cast<std::size_t>(index) % colours.size()];
}

QPalette SkinStyle::standardPalette() const {
    return SkinPalette(QProxyStyle::standardPalette());
}

void SkinStyle::polish(QPalette& palette) {
    // Fusion polishes first and the skin's colours are laid over the result, so the skin wins
    // wherever it has a colour.
    QProxyStyle::polish(palette);
    palette = SkinPalette(palette);
}

void SkinStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    // Hover tracking is what makes State_MouseOver arrive, which the hot button, slider, tab and
    // header pictures depend on.
    if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QAbstractSlider*>(widget) ||
        qobject_cast<QComboBox*>(widget) || qobject_cast<QTabBar*>(widget) ||
        qobject_cast<QHeaderView*>(widget))
        widget->setAttribute(Qt::WA_Hover, true);
}

void SkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                              QPainter* painter, const QWidget* widget) const {
    switch (element) {
        case PE_PanelButtonCommand:
        case PE_PanelButtonBevel:
            DrawNinePatch(painter, option->rect, ButtonPicture(option->state));
            DrawButtonFocus(painter, *option);
            return;
        case PE_PanelButtonTool:
            // Tool buttons stay flat and show a panel only while hovered, pressed or checked.
            if (option->state & (State_MouseOver | State_Sunken | State_On))
                DrawNinePatch(painter, option->rect, ButtonPicture(option->state));
            DrawButtonFocus(painter, *option);
            return;
        // The default button gets no extra frame; it looks like any other button.
        case PE_FrameDefaultButton:
            return;
        case PE_IndicatorCheckBox: {
            SkinImage picture = SkinImage::CheckOff;
            // The partial state is checked first, so a tristate box in that state never shows the
            // checked picture.
            if (option->state & State_NoChange)
                picture = SkinImage::CheckMixed;
            else if (option->state & State_On)
                picture = SkinImage::CheckOn;
            DrawCentred(painter, option->rect, picture, option->state & State_Enabled);
            return;
        }
        case PE_IndicatorRadioButton:
            DrawCentred(painter, option->rect,
                        (option->state & State_On) ? SkinImage::RadioOn : SkinImage::RadioOff,
                        option->state & State_Enabled);
            return;
        case PE_PanelLineEdit: {
            const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
            // A frameless line edit gets a plain fill in the Base brush instead of the edit frame.
            if (frame && frame->lineWidth > 0)
                DrawNinePatch(painter, option->rect, SkinImage::EditFrame);
            else
                painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
            return;
        }
        case PE_FrameLineEdit:
            DrawNinePatch(painter, option->rect, SkinImage::EditFrame);
            return;
        case PE_FrameGroupBox: {
            // The title sits above the frame, as in the base style; a box without one keeps a
            // sliver.
            const auto* box = qobject_cast<const QGroupBox*>(widget);
            // Anything other than a QGroupBox counts as titled. Example: with a 13-pixel font the
            // top is max(16, 13) + 4 = 20 pixels; an untitled box keeps a 4-pixel sliver.
            const bool titled = !box || box->isCheckable() || !box->title().isEmpty();
            const int top = titled ? std::max(pixelMetric(PM_ExclusiveIndicatorHeight),
                                              option->fontMetrics.height()) +
                                         4
                                   : 4;
            DrawNinePatch(painter, option->rect.adjusted(0, top, 0, 0), SkinImage::GroupFrame);
            return;
        }
        case PE_FrameTabWidget:
            DrawNinePatch(painter, option->rect, SkinImage::TabPane);
            return;
        default:
            QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void SkinStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
    switch (element) {
        case CE_ProgressBarGroove:
            DrawNinePatch(painter, option->rect, SkinImage::ProgressFrame);
            return;
        case CE_ProgressBarContents: {
            const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
            if (!bar) break;
            const QRect frame = bar->rect;
            // A range of 0 to 0 is Qt's way of asking for a busy bar.
            const bool busy = bar->minimum == 0 && bar->maximum == 0;
            // Only a horizontal busy bar sweeps; a vertical one falls through and is drawn as a
            // full fill at half opacity.
            if (busy && (bar->state & State_Horizontal)) {
                // The groove is drawn already; the sweeping block goes over it.
                BusyBarAnimation& animation = BusyBarAnimation::Instance();
                DrawFill(painter, frame, BusyBarAnimation::Block(frame, animation.Now()),
                         SkinImage::ProgressFill, 1);
                animation.Painted(widget, frame);
                return;
            }
            // The range is computed in 64 bits so that extreme int limits cannot overflow; an
            // empty or reversed range draws the bar full.
            const qint64 span = qint64(bar->maximum) - bar->minimum;
            const double share = busy || span <= 0
                                     ? 1.0
                                     : double(qint64(bar->progress) - bar->minimum) / double(span);
            QRect filled = frame;
            const bool horizontal = bar->state & State_Horizontal;
            if (horizontal) {
                const int width =
                    static_cast<int>(std::lround(frame.width() * std::clamp(share, 0.0, 1.0)));
                // Inverted appearance and right-to-left each flip the direction of the fill, so
                // with both set the fill starts at the left again.
                if (bar->invertedAppearance != (bar->direction == Qt::RightToLeft))
                    filled.setLeft(frame.right() + 1 - width);
                else
                    filled.setWidth(width);
            } else {
                const int height =
                    static_cast<int>(std::lround(frame.height() * std::clamp(share, 0.0, 1.0)));
                // A vertical bar always fills upward from the bottom edge.
                filled.setTop(frame.bottom() + 1 - height);
            }
            painter->save();
            if (busy) painter->setOpacity(0.5);
            DrawFill(painter, frame, filled, SkinImage::ProgressFill, 1);
            painter->restore();
            return;
        }
        case CE_TabBarTabShape: {
            const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
            // Only tabs on top are skinned; the other tab shapes go to Fusion.
            if (!tab || !IsTopTab(tab->shape)) break;
            const bool selected = tab->state & State_Selected;
            QRect rect = tab->rect;
            // Unselected tabs start 2 pixels lower, so the selected one stands taller.
            if (!selected) rect.adjust(0, 2, 0, 0);
            const QColor tint = TabColour(qobject_cast<const QTabBar*>(widget), tab->tabIndex);
            DrawTabPicture(painter, rect, selected ? SkinImage::TabSelected : SkinImage::Tab, tint);
            // A hovered tab shows the selected picture at 40 percent over its own, in the same
            // tint.
            if (!selected && (tab->state & State_MouseOver)) {
                painter->save();
                painter->setOpacity(0.4);
                DrawTabPicture(painter, rect, SkinImage::TabSelected, tint);
                painter->restore();
            }
            return;
        }
        case CE_HeaderEmptyArea:
            // Below the last row header there is nothing to head: leave it to the base style.
            if (!(option->state & State_Horizontal)) break;
            [[fallthrough]];
        case CE_HeaderSection:
            DrawNinePatch(painter, option->rect, SkinImage::HeaderSection);
            // A pressed section is darkened by translucent black with an alpha of 60 out of 255.
            if (option->state & State_Sunken) painter->fillRect(option->rect, QColor(0, 0, 0, 60));
            return;
        default:
            break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void SkinStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   QPainter* painter, const QWidget* widget) const {
    if (control == CC_Slider) {
        // An option of an unexpected type falls through to Fusion rather than being drawn by the
        // skin.
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            DrawSlider(slider, painter, this, widget);
            return;
        }
    }
    if (control == CC_ComboBox) {
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            DrawComboBox(combo, painter, this, widget);
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

int SkinStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                           const QWidget* widget) const {
    switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            // Check boxes and radio buttons get 16-pixel indicators; the group box title height
            // also reads this value.
            return 16;
        case PM_SliderLength:
        case PM_SliderControlThickness:
        case PM_SliderThickness: {
            const QImage& thumb = Picture(SkinImage::SliderThumb);
            // Without a thumb picture the slider keeps Fusion's sizes.
            if (thumb.isNull()) break;
            if (metric == PM_SliderLength) return thumb.width();
            // The thumb's width sets the slider's length and its height sets the control
            // thickness; the overall slider thickness is 2 pixels more than the thumb.
            return metric == PM_SliderControlThickness ? thumb.height() : thumb.height() + 2;
        }
        default:
            break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int SkinStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* returnData) const {
    if (hint == SH_Table_GridLineColor) {
        const QColor line = SkinManager::Current().Colour(SkinColour::GridLine);
        // The grid line colour is returned as its ARGB value in an int; without a skin colour
        // Fusion's value is used.
        if (line.isValid()) return static_cast<int>(line.rgba());
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
