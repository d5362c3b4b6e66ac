#include <cstdio>
#include <cstdlib>

#include "app/melodrift_app.h"

int main(int argc, char** argv) {
    const int code = CMelodriftApp(argc, argv).Run();
    // Download jobs and update checks are detached threads that may still run, and they use
    // static objects (the grabber pool, the job records, the HTTP layer). Running the static
    // destructors under them would pull those objects away, so the process ends without them:
    // the settings are saved by now and every job closes its own files.
    std::fflush(nullptr);
    std::_Exit(code);
}
