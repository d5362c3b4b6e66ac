#include <windows.h>

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/settings.h"
#include "jobs/running_converters.h"
#include "presenters/window_options.h"
#include "winui/dialog_window.h"
#include "winui/main_window.h"
#include "winui/single_window.h"
#include "winui/win_skin.h"

namespace {

WindowOptions ReadCommandLine() {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int at = 0; wide && at < count; ++at) arguments.push_back(Utf8(wide[at]));
    if (wide) LocalFree(wide);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    return ReadWindowOptions(static_cast<int>(pointers.size()), pointers.data());
}

void Say(const std::string& text, UINT icon) {
    MessageBoxW(nullptr, Wide(text).c_str(), L"Melodrift", MB_OK | icon);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // A program without a console: what a console program prints goes into a box.
    const WindowOptions options = ReadCommandLine();
    if (!options.problem.empty()) {
        Say(options.problem + "\nTry 'Melodrift --help' for more information.", MB_ICONWARNING);
        return kExitUsage;
    }
    if (options.help || options.version) {
        Say(options.help ? WindowHelpText() : WindowVersionText(), MB_ICONINFORMATION);
        return 0;
    }
    std::string links;
    for (const std::string& link : options.links) links += (links.empty() ? "" : "\n") + link;
    SingleWindow single;
    switch (single.Claim(links)) {
        case SingleWindow::Start::HandedOn:
            return 0;
        case SingleWindow::Start::NoAnswer:
            Say("The open Melodrift window does not answer; its links were not given to it.",
                MB_ICONWARNING);
            return kExitNoWindow;
        case SingleWindow::Start::Own:
            break;
    }

    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES |
                                                       ICC_LINK_CLASS | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    // Drag and drop needs OLE on the window's thread.
    const bool ole = SUCCEEDED(OleInitialize(nullptr));

    // Settings that cannot be read leave the defaults; nothing is lost until a save.
    LoadSettings();
    // Every window is drawn with the skin, tinted by the stored pair.
    ApplySkinAtStartup();
    int code = 0;
    {
        CMelodriftDlg window;
        window.RestoreList();
        window.GiveLinks(links);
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
