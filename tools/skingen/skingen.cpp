// Draws the program's skin pictures into a folder: a dark carbon look with teal accents.
// The PNGs in res/skin/ are its output; run again only to change the art:
//   melodrift-skingen res/skin
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <functional>

namespace {

// The accent is teal; the default tint (32 degrees, a little less saturation) turns it blue.
const QColor kAccent(31, 181, 196);
// kAccentLight and kAccentDark are the accent's highlight and shade. They serve the arrow, the
// radio dot, hot borders and both ends of the glow gradient.
const QColor kAccentLight(120, 220, 230);
const QColor kAccentDark(14, 104, 116);
// kEdge outlines plates and wells. kRim is the lighter outline of unchecked boxes, the selected
// tab and the pane.
const QColor kEdge(14, 15, 18);
const QColor kRim(78, 84, 94);

// Every picture starts fully transparent, so anything outside its drawn shapes stays see-through
// in the PNG.
QImage Canvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The painter ends when Paint returns, so painting is finished before the image is saved or
// painted again. Antialiasing is on unless draw turns it off.
void Paint(QImage& image, const std::function<void(QPainter&)>& draw) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
}

// The gradient runs from y 0 to y height whatever the x, so a fill with it shades from top to
// bottom.
QLinearGradient Vertical(int height, const QColor& top, const QColor& bottom) {
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0.0, top);
    gradient.setColorAt(1.0, bottom);
    return gradient;
}

// A rounded plate: the body of buttons, combo boxes and thumbs.
QImage Plate(int width, int height, const QColor& top, const QColor& bottom, const QColor& border,
             const QColor& shine) {
    QImage image = Canvas(width, height);
    Paint(image, [&](QPainter& p) {
        // The rect is inset half a pixel so the 1-pixel pen covers whole pixels. For a 32×24 plate
        // it spans 0.5 to 31.5 across and 0.5 to 23.5 down.
        const QRectF outer(0.5, 0.5, width - 1.0, height - 1.0);
        p.setPen(QPen(border, 1.0));
        p.setBrush(Vertical(height, top, bottom));
        p.drawRoundedRect(outer, 4, 4);
        p.setPen(QPen(shine, 1.0));
        // The shine sits just inside the top border and stops 4 pixels short of each side, clear
        // of the 4-pixel corner radius.
        p.drawLine(QPointF(4, 1.5), QPointF(width - 4, 1.5));
    });
    return image;
}

QImage Background() {
    // Carbon weave: 4-pixel cells alternating direction, each with a soft sheen.
    QImage image = Canvas(64, 64);
    Paint(image, [](QPainter& p) {
        // Antialiasing is off so each 4×4 cell fills exactly its own pixels. 64 is a multiple of
        // 4, so the tile holds 16 cells each way and repeats without a seam.
        p.setRenderHint(QPainter::Antialiasing, false);
        for (int y = 0; y < 64; y += 4) {
            for (int x = 0; x < 64; x += 4) {
                // Checkerboard parity: cell (0,0) runs across, (1,0) and (0,1) run down, and (1,1)
                // runs across again.
                const bool across = ((x / 4) + (y / 4)) % 2 == 0;
                // An across cell's gradient runs from x to x+4 at a fixed y, a down cell's from y
                // to y+4. The brighter middle stop puts the sheen at the cell's centre.
                QLinearGradient sheen(x, y, across ? x + 4 : x, across ? y : y + 4);
                sheen.setColorAt(0.0, QColor(27, 30, 35));
                sheen.setColorAt(0.5, QColor(36, 40, 46));
                sheen.setColorAt(1.0, QColor(24, 26, 31));
                p.fillRect(x, y, 4, 4, sheen);
            }
        }
    });
    return image;
}

QImage Box(bool round, const QColor& fill, const QColor& border) {
    QImage image = Canvas(16, 16);
    Paint(image, [&](QPainter& p) {
        p.setPen(QPen(border, 1.0));
        p.setBrush(fill);
        // Both shapes use the same 13×13 rect, inset 1.5 pixels in the 16×16 canvas, so the
        // antialiased edge is not clipped.
        if (round)
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        else
            p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2.5, 2.5);
    });
    return image;
}

QImage CheckOn(bool mixed) {
    // The mark is drawn over the filled accent box with a 2-pixel pen and round caps and joins.
    QImage image = Box(false, kAccent, kAccentDark);
    Paint(image, [&](QPainter& p) {
        p.setPen(QPen(QColor(250, 252, 255), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (mixed) {
            p.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
        } else {
            QPainterPath tick;
            tick.moveTo(4.5, 8.5);
            tick.lineTo(7, 11);
            tick.lineTo(11.5, 5);
            // The brush is cleared so the open tick path is stroked only, not filled as a
            // triangle.
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        }
    });
    return image;
}

QImage RadioOn() {
    QImage image = Box(true, QColor(22, 24, 28), kAccent);
    Paint(image, [](QPainter& p) {
        // The dot's rect spans 4.5 to 11.5, centred at (8, 8). The gradient's centre at (7.2, 7.2)
        // puts the light spot slightly up and to the left.
        QRadialGradient dot(QPointF(7.2, 7.2), 4);
        dot.setColorAt(0.0, kAccentLight);
        dot.setColorAt(1.0, kAccent);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
    });
    return image;
}

QImage Arrow() {
    // A 9×6 downward triangle: its top edge runs from x 0.5 to 8.5 and its point is at (4.5, 5.5).
    QImage image = Canvas(9, 6);
    Paint(image, [](QPainter& p) {
        QPainterPath arrow;
        arrow.moveTo(0.5, 0.5);
        arrow.lineTo(8.5, 0.5);
        arrow.lineTo(4.5, 5.5);
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(kAccentLight);
        p.drawPath(arrow);
    });
    return image;
}

// A sunken field: edits, progress frames, slider grooves.
QImage Well(int width, int height, double radius, const QColor& fill) {
    QImage image = Canvas(width, height);
    Paint(image, [&](QPainter& p) {
        p.setPen(QPen(kEdge, 1.0));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(0.5, 0.5, width - 1.0, height - 1.0), radius, radius);
        // A dark line just under the top edge and a lighter translucent one at the bottom make the
        // field look sunken. Both keep radius pixels in from each side to stay off the corners.
        p.setPen(QPen(QColor(0, 0, 0, 90), 1.0));
        p.drawLine(QPointF(radius, 1.5), QPointF(width - radius, 1.5));
        p.setPen(QPen(QColor(90, 97, 108, 120), 1.0));
        p.drawLine(QPointF(radius, height - 0.5), QPointF(width - radius, height - 0.5));
    });
    return image;
}

QImage Glow(int width, int height, double radius) {
    QImage image = Canvas(width, height);
    Paint(image, [&](QPainter& p) {
        // Three stops: light at the top, the base accent at 0.45 and dark at the bottom. The
        // border is the dark shade darkened further.
        QLinearGradient body = Vertical(height, kAccentLight, kAccentDark);
        body.setColorAt(0.45, kAccent);
        p.setPen(QPen(kAccentDark.darker(140), 1.0));
        p.setBrush(body);
        p.drawRoundedRect(QRectF(0.5, 0.5, width - 1.0, height - 1.0), radius, radius);
    });
    return image;
}

QImage Tab(bool selected) {
    QImage image = Canvas(24, 24);
    Paint(image, [&](QPainter& p) {
        QPainterPath shape;
        // The path starts and ends at y 24, the canvas's bottom edge, and is never closed. The tab
        // therefore has no bottom border and joins the pane below.
        shape.moveTo(0.5, 24);
        shape.lineTo(0.5, 5);
        shape.quadTo(0.5, 0.5, 5, 0.5);
        shape.lineTo(19, 0.5);
        shape.quadTo(23.5, 0.5, 23.5, 5);
        shape.lineTo(23.5, 24);
        p.setPen(QPen(selected ? kRim : QColor(50, 54, 61), 1.0));
        p.setBrush(selected ? Vertical(24, QColor(58, 63, 71), QColor(36, 39, 45))
                            : Vertical(24, QColor(40, 43, 49), QColor(28, 30, 35)));
        p.drawPath(shape);
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(kAccent);
            // A selected tab gets an accent strip 2.5 pixels tall across its top, 3 pixels in from
            // each side.
            p.drawRoundedRect(QRectF(3, 1, 18, 2.5), 1, 1);
        }
    });
    return image;
}

QImage Pane() {
    QImage image = Canvas(16, 16);
    Paint(image, [](QPainter& p) {
        p.setPen(QPen(kRim, 1.0));
        p.setBrush(Vertical(16, QColor(36, 39, 45), QColor(30, 33, 38)));
        p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    });
    return image;
}

QImage Group() {
    QImage image = Canvas(16, 16);
    Paint(image, [](QPainter& p) {
        p.setPen(QPen(QColor(66, 74, 86), 1.0));
        p.setBrush(QColor(40, 46, 54, 70));
        p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 4, 4);
    });
    return image;
}

QImage Thumb(bool hot) {
    QImage image = Canvas(14, 18);
    Paint(image, [&](QPainter& p) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0.5, 0.5, 13, 17), 3.5, 3.5);
        p.setPen(QPen(hot ? kAccentLight : kAccentDark, 1.0));
        p.setBrush(
            Vertical(18, hot ? QColor(96, 104, 116) : QColor(78, 84, 94), QColor(42, 45, 51)));
        p.drawPath(shape);
        p.setPen(QPen(hot ? kAccentLight : kAccent, 1.0));
        // Two grip lines at x 5.5 and 8.5 fall on pixel centres and run from y 5 to 13.
        for (int x : {5, 8}) p.drawLine(QPointF(x + 0.5, 5), QPointF(x + 0.5, 13));
    });
    return image;
}

QImage Header() {
    QImage image = Canvas(16, 24);
    Paint(image, [](QPainter& p) {
        // The fills are hard-edged and drawn in order: the gradient body, a 2-pixel accent line at
        // the bottom, then a dark divider down the right. The top highlight comes last so it
        // covers the gradient's first row.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(0, 0, 16, 24, Vertical(24, QColor(56, 61, 69), QColor(36, 39, 45)));
        p.fillRect(0, 22, 16, 2, kAccentDark);
        p.fillRect(15, 3, 1, 17, QColor(22, 24, 28));
        p.fillRect(0, 0, 16, 1, QColor(82, 88, 98));
    });
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    // The exit code is 2 for wrong usage, 1 for a missing folder or a failed write, and 0 once
    // every picture is saved.
    if (argc != 2) {
        std::fprintf(stderr, "usage: melodrift-skingen <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists()) {
        std::fprintf(stderr, "melodrift-skingen: no such folder: %s\n", argv[1]);
        return 1;
    }
    // A translucent white highlight shared by the normal button and the combo frame.
    const QColor shine(255, 255, 255, 40);
    // Every picture is drawn before any file is written; each name is its file name in the folder.
    const std::pair<const char*, QImage> pictures[] = {
        {"background.png", Background()},
        {"button_normal.png", Plate(32, 24, QColor(66, 71, 79), QColor(40, 43, 49), kEdge, shine)},
        {"button_hot.png",
         Plate(32, 24, QColor(76, 82, 92), QColor(46, 50, 57), kAccent, kAccentLight)},
        {"button_pressed.png",
         Plate(32, 24, QColor(26, 28, 32), QColor(44, 48, 54), kAccentDark, QColor(0, 0, 0, 60))},
        {"button_disabled.png", Plate(32, 24, QColor(44, 46, 50), QColor(38, 40, 44),
                                      QColor(30, 31, 34), QColor(255, 255, 255, 12))},
        {"check_off.png", Box(false, QColor(22, 24, 28), kRim)},
        {"check_on.png", CheckOn(false)},
        {"check_mixed.png", CheckOn(true)},
        {"radio_off.png", Box(true, QColor(22, 24, 28), kRim)},
        {"radio_on.png", RadioOn()},
        {"combo_frame.png", Plate(32, 24, QColor(52, 56, 63), QColor(34, 37, 42), kEdge, shine)},
        {"combo_arrow.png", Arrow()},
        {"edit_frame.png", Well(16, 16, 3, QColor(20, 22, 26))},
        {"tab.png", Tab(false)},
        {"tab_selected.png", Tab(true)},
        {"tab_pane.png", Pane()},
        {"group_frame.png", Group()},
        {"progress_frame.png", Well(16, 16, 3.5, QColor(18, 20, 24))},
        {"progress_fill.png", Glow(12, 12, 2.5)},
        {"slider_groove.png", Well(12, 6, 2.5, QColor(18, 20, 24))},
        {"slider_fill.png", Glow(12, 6, 2.5)},
        {"slider_thumb.png", Thumb(false)},
        {"slider_thumb_hot.png", Thumb(true)},
        {"header_section.png", Header()},
    };
    // Writing stops at the first failed save: files already written remain and later ones are not
    // written.
    for (const auto& [name, image] : pictures) {
        const QString path = folder.filePath(QLatin1String(name));
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "melodrift-skingen: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
