#pragma once

#include <QString>

class SingleWindow;

// The desktop program's start and end: the command line answered, settings loaded once before
// any window, the main window run modally, settings saved once after every window is gone (a
// box tells when they could not be saved).
class CMelodriftApp final {
public:
    CMelodriftApp(int& argc, char** argv);
    ~CMelodriftApp();
    CMelodriftApp(const CMelodriftApp&) = delete;
    CMelodriftApp& operator=(const CMelodriftApp&) = delete;

    // Runs the whole program and returns the process's exit code. --help and --version need
    // no display; a start while this settings file has its window hands its links to it.
    int Run();

    bool InitInstance();
    int ExitInstance();

private:
    int& m_argc;
    char** m_argv;
    QString m_links;                   // from the command line, one a line
    SingleWindow* m_single = nullptr;  // where later starts hand their links, while Run runs
};
