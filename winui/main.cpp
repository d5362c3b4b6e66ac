#include <windows.h>

#include <commctrl.h>
#include <ole2.h>

#include <cstdio>
#include <cstdlib>

#include "app/settings.h"
#include "jobs/running_converters.h"
#include "winui/dialog_window.h"
#include "winui/main_window.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES |
                                                       ICC_LINK_CLASS | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    // Drag and drop needs OLE on the window's thread.
    const bool ole = SUCCEEDED(OleInitialize(nullptr));

    // Settings that cannot be read leave the defaults; nothing is lost until a save.
    LoadSettings();
    int code = 0;
    {
        CMelodriftDlg window;
        window.RestoreList();
        code = window.Run();
    }
    // The user's changes of this run are lost when the save fails: that is worth a box.
    if (std::string problem = SaveSettings(); !problem.empty()) {
        problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem[0])));
        MessageBoxW(nullptr, Wide(problem + ".").c_str(), L"Melodrift", MB_OK | MB_ICONWARNING);
    }
    if (ole) OleUninitialize();
    // Download jobs and update checks are detached threads that may still run, and they use
    // static objects (the grabber pool, the job records, the HTTP layer): the process ends
    // without running the static destructors under them. A converter is a process of its own
    // and would write on after this one, into a ".part" that nobody renames.
    std::fflush(nullptr);
    EndRunningConverters();
    std::_Exit(code);
}
