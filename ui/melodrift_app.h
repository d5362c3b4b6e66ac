#pragma once

// The desktop program's start and end: settings loaded once before any window, the main window
// run modally, settings saved once after every window is gone (a box tells when they could not
// be saved).
class CMelodriftApp final {
public:
    CMelodriftApp(int& argc, char** argv);
    ~CMelodriftApp();
    CMelodriftApp(const CMelodriftApp&) = delete;
    CMelodriftApp& operator=(const CMelodriftApp&) = delete;

    // Runs the whole program and returns the process's exit code.
    int Run();

    bool InitInstance();
    int ExitInstance();

private:
    int& m_argc;
    char** m_argv;
};
