#include "app/melodrift_app.h"

#include <QApplication>

#include <memory>

#include "app/settings.h"
#include "ui/form_fit.h"
#include "ui/melodrift_dlg.h"
#include "ui/skin_manager.h"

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
    LoadSettings();
    {
        CMelodriftDlg window;
        window.exec();
    }
    return false;
}

int CMelodriftApp::ExitInstance() {
    SkinManager::ResetCurrent();
    SaveSettings();
    return 0;
}
