// Shows the theme dialog over a window drawn with the skin, to review the art:
//   melodrift-skin-gallery [--hue N] [--satu N] [--main] [--tab N] [--shot file.png]
// The window is the program's main window with --main, else a sample of every control kind.
// With --shot it saves a picture of the two windows and quits (the README pictures are taken
// so under Xvfb). Xvfb runs no window manager, so the picture gets plain captions of its own.
#include <QApplication>
#include <QCommandLineParser>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <memory>

#include "app/settings.h"
#include "tools/skingen/sample_window.h"
#include "ui/melodrift_dlg.h"
#include "ui/skin_setup.h"
#include "ui/theme_dialog.h"

namespace {

constexpr int kCaption = 24;

// A window's picture under a plain caption bar with its title, at a place on the canvas.
void PaintFramed(QPainter& painter, QWidget& window, QPoint at) {
    const QPixmap body = window.grab();
    const QRect outer(at, QSize(body.width() + 2, body.height() + kCaption + 1));
    painter.fillRect(outer.translated(5, 5), QColor(0, 0, 0, 90));
    painter.fillRect(outer, QColor(12, 13, 15));
    const QRect caption(at + QPoint(1, 1), QSize(body.width(), kCaption - 1));
    QLinearGradient shade(caption.topLeft(), caption.bottomLeft());
    shade.setColorAt(0.0, QColor(64, 68, 75));
    shade.setColorAt(1.0, QColor(38, 41, 46));
    painter.fillRect(caption, shade);
    painter.setPen(QColor(225, 229, 235));
    painter.drawText(caption.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     window.windowTitle());
    painter.drawText(caption.adjusted(0, 0, -9, 0), Qt::AlignVCenter | Qt::AlignRight,
                     QStringLiteral("\u2715"));
    painter.drawPixmap(at + QPoint(1, kCaption), body);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption hue(QStringLiteral("hue"), QStringLiteral("HUE setting"),
                                 QStringLiteral("n"), QStringLiteral("32"));
    const QCommandLineOption satu(QStringLiteral("satu"), QStringLiteral("Satu setting"),
                                  QStringLiteral("n"), QStringLiteral("88"));
    const QCommandLineOption shot(QStringLiteral("shot"), QStringLiteral("save a picture and quit"),
                                  QStringLiteral("file"));
    const QCommandLineOption tab(QStringLiteral("tab"), QStringLiteral("tab to show"),
                                 QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption main(QStringLiteral("main"),
                                  QStringLiteral("show the program's main window"));
    parser.addOptions({hue, satu, shot, tab, main});
    parser.addHelpOption();
    parser.process(app);

    g_settings.HUE = parser.value(hue).toInt();
    g_settings.Satu = parser.value(satu).toInt();
    ApplySkinAtStartup();

    std::unique_ptr<QWidget> window;
    if (parser.isSet(main)) {
        auto dialog = std::make_unique<CMelodriftDlg>();
        dialog->show();
        dialog->Sheet()->setCurrentIndex(parser.value(tab).toInt());
        window = std::move(dialog);
    } else {
        window.reset(MakeSkinSampleWindow(parser.value(tab).toInt()));
        window->show();
    }
    window->move(0, 0);

    ThemeDialog theme;
    theme.show();
    const QPoint themeAt(window->width() - theme.width() - 40,
                         window->height() - theme.height() - 60);
    theme.move(themeAt);

    if (parser.isSet(shot)) {
        QTimer::singleShot(700, [&] {
            QPixmap canvas(window->width() + 12, window->height() + kCaption + 12);
            canvas.fill(QColor(58, 62, 70));
            QPainter painter(&canvas);
            PaintFramed(painter, *window, QPoint(0, 0));
            PaintFramed(painter, theme, themeAt);
            painter.end();
            app.exit(canvas.save(parser.value(shot)) ? 0 : 1);
        });
    }
    return app.exec();
}
