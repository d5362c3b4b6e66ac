#include <cstdio>
#include <cstdlib>

#include "jobs/running_converters.h"
#include "ui/melodrift_app.h"

int main(int argc, char** argv) {
    const int code = CMelodriftApp(argc, argv).Run();
    // Download jobs and update checks are detached threads that may still run, and they use
    // static objects (the grabber pool, the job records, the HTTP layer). Running the static
    // destructors under them would pull those objects away, so the process ends without them:
    // the settings are saved by now and every job closes its own files.
    std::fflush(nullptr);
    // A converter is a process of its own and would write on after this one, into a ".part"
    // that nobody renames.
    EndRunningConverters();
    std::_Exit(code);
}
