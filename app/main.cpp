#include <cstdio>
#include <cstdlib>

#include "app/melodrift_app.h"
#include "jobs/download_job.h"

int main(int argc, char** argv) {
    const int code = CMelodriftApp(argc, argv).Run();
    // Jobs still running are detached threads that use static objects (the grabber pool, the
    // job records); running the static destructors under them would pull those objects away.
    // Settings are saved by now and jobs close their own files, so end without them.
    if (g_nActiveJobs.load() != 0) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
