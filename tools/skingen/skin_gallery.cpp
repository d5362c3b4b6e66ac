// Shows every control kind the skin draws, with the theme dialog on top, to review the art:
//   melodrift-skin-gallery [--hue N] [--satu N] [--tab N] [--shot file.png]
// With --shot it saves the screen (dialog over the window) and quits; used for the README
// pictures under Xvfb.
#include "app/settings.h"
#include "tools/skingen/sample_window.h"
#include "ui/skin_setup.h"
#include "ui/theme_dialog.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption hue(QStringLiteral("hue"), QStringLiteral("HUE setting"), QStringLiteral("n"), QStringLiteral("32"));
    const QCommandLineOption satu(QStringLiteral("satu"), QStringLiteral("Satu setting"), QStringLiteral("n"), QStringLiteral("88"));
    const QCommandLineOption shot(QStringLiteral("shot"), QStringLiteral("save the screen and quit"), QStringLiteral("file"));
    const QCommandLineOption tab(QStringLiteral("tab"), QStringLiteral("tab to show"), QStringLiteral("n"), QStringLiteral("0"));
    parser.addOptions({hue, satu, shot, tab});
    parser.addHelpOption();
    parser.process(app);

    g_settings.HUE = parser.value(hue).toInt();
    g_settings.Satu = parser.value(satu).toInt();
    ApplySkinAtStartup();

    const std::unique_ptr<QWidget> owner(MakeSkinSampleWindow(parser.value(tab).toInt()));
    QWidget& window = *owner;
    window.move(0, 0);
    window.show();

    ThemeDialog dialog(&window);
    dialog.move(210, 250);
    dialog.show();

    if (parser.isSet(shot)) {
        QTimer::singleShot(500, [&] {
            const QRect area = window.frameGeometry().united(dialog.frameGeometry());
            const QPixmap screen = QApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
            app.exit(screen.save(parser.value(shot)) ? 0 : 1);
        });
    }
    return app.exec();
}
