// melodrift-demosite [port]: serves the local video site on 127.0.0.1 until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/demosite/demosite.h"

int main(int argc, char** argv) {
    int port = 0;
    if (argc > 2) {
        std::fprintf(stderr, "usage: melodrift-demosite [port]\n");
        return 2;
    }
    if (argc == 2) {
        char* end = nullptr;
        const long value = std::strtol(argv[1], &end, 10);
        if (end == argv[1] || *end != '\0' || value < 0 || value > 65535) {
            std::fprintf(stderr, "melodrift-demosite: not a port number: %s\n", argv[1]);
            return 2;
        }
        port = static_cast<int>(value);
    }

    // Blocked before any thread starts, so that every thread inherits the mask and sigwait
    // below is the only place the signals arrive.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    demosite::Server server;
    if (!server.Start(port)) {
        std::fprintf(stderr, "melodrift-demosite: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("%s\n", server.BaseUrl().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    server.Stop();
    return 0;
}
