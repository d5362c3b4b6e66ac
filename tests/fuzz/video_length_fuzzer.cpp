// The job reads a downloaded video's stated length straight from the file, and the file comes
// from a server we do not control: whatever its bytes, the reader ends, stays inside the file and
// gives either nothing or a usable length.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "fuzz_checks.h"
#include "jobs/video_length.h"

namespace {

const std::string& ScratchFile() {
    static const std::string path = [] {
        char name[] = "/tmp/video-length-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        FuzzCheck(fd >= 0, "scratch file made");
        close(fd);
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = ScratchFile();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FuzzCheck(file != nullptr, "scratch file opened");
    FuzzCheck(std::fwrite(data, 1, size, file) == size, "scratch file written");
    std::fclose(file);

    const std::optional<double> seconds = StatedSoundSeconds(path);
    FuzzCheck(!seconds || (std::isfinite(*seconds) && *seconds > 0),
              "a stated length is finite and positive");
    return 0;
}
