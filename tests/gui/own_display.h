#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// An X server of the test's own with a screen of the given size ("800x600"), for a window test
// that must see a particular screen whatever display it was started on. Xvfb picks a free
// display number and says which; DISPLAY names it from then on. The server goes with the test,
// even one that crashes. An empty size leaves the display as it was.
class OwnDisplay {
public:
    explicit OwnDisplay(const std::string& size) {
        if (size.empty()) return;
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return;
        const std::string screen = size + "x24";
        const std::string fd = std::to_string(pipeEnds[1]);
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(pipeEnds[0]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeEnds[1]);
        if (pid < 0) {
            close(pipeEnds[0]);
            return;
        }
        m_server = pid;
        // The number, then a newline in a write of its own: the pipe stays open for both.
        std::string number;
        char got = 0;
        while (read(pipeEnds[0], &got, 1) == 1 && got != '\n') number += got;
        close(pipeEnds[0]);
        if (number.empty()) {
            std::fprintf(stderr, "Xvfb named no display\n");
            return;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    ~OwnDisplay() {
        if (m_server <= 0) return;
        kill(m_server, SIGTERM);
        waitpid(m_server, nullptr, 0);
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

private:
    pid_t m_server = -1;
};
