#include "ui/melodrift_app.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "app/settings.h"
#include "platform/registry.h"
#include "presenters/window_options.h"
#include "ui/form_fit.h"
#include "ui/melodrift_dlg.h"
#include "ui/single_window.h"
#include "ui/skin_manager.h"
#include "ui/termination_watch.h"

namespace {

constexpr const char* kWithoutDisplay = "melodrift-cli downloads without a display.";

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Whether Qt has a display to try: one named in the environment, or a platform chosen by the
// user (some need no display at all).
bool DisplayNamed(int argc, char** argv) {
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM")) return true;
    for (int at = 1; at < argc; ++at)
        if (std::strcmp(argv[at], "-platform") == 0) return true;
    return false;
}

// Qt ends the process with a fatal message (an abort) when the display it was given cannot be
// reached; the user hears why instead, and the exit code says that no window opened.
void EndWithoutDisplay(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::cerr << "Melodrift: cannot open the window, the display cannot be reached";
        if (const char* display = std::getenv("DISPLAY"); display && *display)
            std::cerr << " (DISPLAY=" << display << ')';
        std::cerr << ". " << kWithoutDisplay << '\n';
        std::_Exit(kExitNoWindow);
    }
    std::cerr << message.toLocal8Bit().constData() << '\n';
}

}  // namespace

CMelodriftApp::CMelodriftApp(int& argc, char** argv) : m_argc(argc), m_argv(argv) {}

CMelodriftApp::~CMelodriftApp() = default;

int CMelodriftApp::Run() {
    if (const WindowOptions asked = ReadWindowOptions(m_argc, m_argv);
        asked.help || asked.version) {
        std::cout << (asked.help ? WindowHelpText() : WindowVersionText());
        return 0;
    }
    if (!DisplayNamed(m_argc, m_argv)) {
        std::cerr << "Melodrift: cannot open the window, there is no display (neither DISPLAY "
                     "nor WAYLAND_DISPLAY is set). "
                  << kWithoutDisplay << '\n';
        return kExitNoWindow;
    }
    // The application's name comes from the program file ("Melodrift"); it titles the boxes
    // that name no caption of their own.
    const QtMessageHandler previous = qInstallMessageHandler(EndWithoutDisplay);
    QApplication application(m_argc, m_argv);
    qInstallMessageHandler(previous);
    QApplication::setOrganizationName(QStringLiteral("Brackenfold"));
    QApplication::setDesktopFileName(QStringLiteral("melodrift"));

    // Qt has taken its own options (-platform, -style, ...) out of the arguments by now.
    const WindowOptions options = ReadWindowOptions(m_argc, m_argv);
    if (!options.problem.empty()) {
        std::cerr << "Melodrift: " << options.problem
                  << "\nTry 'Melodrift --help' for more information.\n";
        return kExitUsage;
    }
    QStringList links;
    for (const std::string& link : options.links) links << QString::fromLocal8Bit(link);

    SingleWindow single(QString::fromStdString(
        platform::RegistryFileLocation(platform::RegistryRoot::CurrentUser)));
    switch (single.Claim(links)) {
        case SingleWindow::Start::HandedOn:
            return 0;
        case SingleWindow::Start::NoAnswer:
            std::cerr << "Melodrift: the open Melodrift window does not answer; its links were "
                         "not given to it.\n";
            return kExitNoWindow;
        case SingleWindow::Start::Own:
            break;
    }
    if (!single.Problem().isEmpty())
        std::cerr << "Melodrift: " << single.Problem().toStdString() << '\n';
    m_links = links.join(QLatin1Char('\n'));
    m_single = &single;
    UseDialogFont();
    InitInstance();
    const int code = ExitInstance();
    m_single = nullptr;
    return code;
}

bool CMelodriftApp::InitInstance() {
    // A settings file that cannot be read at all (the program then runs on the defaults) is told
    // on standard error only: the window is not up yet, and nothing is lost until a save.
    if (const std::string problem = LoadSettings(); !problem.empty())
        std::cerr << "Melodrift: " << problem << '\n';
    {
        CMelodriftDlg window;
        window.RestoreList();
        window.GiveLinks(m_links);
        if (m_single)
            QObject::connect(m_single, &SingleWindow::LinksArrived, &window,
                             [&window](const QString& text) {
                                 window.GiveLinks(text);
                                 window.BringToFront();
                             });
        CloseOnTermination(window);
        window.exec();
    }
    if (m_single) m_single->StopListening();
    return false;
}

int CMelodriftApp::ExitInstance() {
    SkinManager::ResetCurrent();
    // The user's changes of this run are lost when the save fails: that is worth a box.
    if (const std::string problem = SaveSettings(); !problem.empty()) {
        std::cerr << "Melodrift: " << problem << '\n';
        const QString text = QString::fromStdString(problem);
        QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(),
                        text.left(1).toUpper() + text.mid(1) + '.');
        box.setObjectName("settingsMessage");
        box.exec();
    }
    return 0;
}
