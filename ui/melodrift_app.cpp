#include "ui/melodrift_app.h"

#include <QApplication>
#include <QMessageBox>
#include <iostream>
#include <memory>

#include "app/settings.h"
#include "ui/form_fit.h"
#include "ui/melodrift_dlg.h"
#include "ui/skin_manager.h"
#include "ui/termination_watch.h"

CMelodriftApp::CMelodriftApp(int& argc, char** argv) : m_argc(argc), m_argv(argv) {}

CMelodriftApp::~CMelodriftApp() = default;

int CMelodriftApp::Run() {
    // The application's name comes from the program file ("Melodrift"); it titles the boxes
    // that name no caption of their own.
    QApplication application(m_argc, m_argv);
    QApplication::setOrganizationName(QStringLiteral("Brackenfold"));
    QApplication::setDesktopFileName(QStringLiteral("melodrift"));
    UseDialogFont();
    InitInstance();
    return ExitInstance();
}

bool CMelodriftApp::InitInstance() {
    // A settings file that cannot be read at all (the program then runs on the defaults) is told
    // on standard error only: the window is not up yet, and nothing is lost until a save.
    if (const std::string problem = LoadSettings(); !problem.empty())
        std::cerr << "Melodrift: " << problem << '\n';
    {
        CMelodriftDlg window;
        window.RestoreList();
        CloseOnTermination(window);
        window.exec();
    }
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
        box.setObjectName(QStringLiteral("settingsMessage"));
        box.exec();
    }
    return 0;
}
