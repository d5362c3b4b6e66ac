// Stands in for ffmpeg.exe and ffprobe.exe in the Windows tests (no real ones run here).
// As ffprobe (asked to -show_entries) it reports that the sound lasts kSeconds. As ffmpeg it
// writes converter-record.txt into its working folder (its command line as the system gave it,
// its working folder, then each argument on a line of its own, all UTF-8), then silent frames
// in the container that "-f" names (mp3 or adts), as long as the input states its sound lasts
// (kSeconds when it states nothing), which the job's own check measures as it would a real one.
// With MELODRIFT_TEST_CONVERTER_WAITS set, as ffmpeg it writes a partial output, puts its process
// id into converter-id.txt and waits for ever: a converter still at work.
// "--hold FILE" starts itself as a child that waits for ever ("--wait"), the way the program
// starts a converter, writes the child's process id into FILE and waits for ever too: a parent
// that can be killed while its child runs.
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "jobs/video_length.h"
#include "platform/process.h"
#include "platform/utf16.h"

namespace {

constexpr double kSeconds = 2.0;

bool WriteWholeFile(const std::wstring& path, const std::string& data) {
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) return false;
    const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    return std::fclose(file) == 0 && written;
}

// Frames of the given header and length, as many as seconds take at samples per frame.
std::string Frames(double seconds, std::string_view header, std::size_t length, int samples,
                   int rate) {
    std::string frames;
    const int count = static_cast<int>(seconds * rate / samples + 0.5);
    for (int i = 0; i < count; ++i) {
        std::string frame(length, '\0');
        frame.replace(0, header.size(), header);
        frames += frame;
    }
    return frames;
}

std::string Audio(std::wstring_view muxer, double seconds) {
    // MPEG 1 layer III, 128 kbit/s, 44.1 kHz, no padding: 417 bytes, 1152 samples.
    if (muxer == L"mp3") return Frames(seconds, "\xFF\xFB\x90\x00", 417, 1152, 44100);
    // ADTS AAC LC, 44.1 kHz, stereo, one raw block of 1024 samples in a 16-byte frame.
    if (muxer == L"adts")
        return Frames(seconds, std::string_view("\xFF\xF1\x50\x80\x02\x1F\xFC", 7), 16, 1024,
                      44100);
    return "converted";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wstring_view(argv[1]) == L"--wait") Sleep(INFINITE);
    if (argc == 3 && std::wstring_view(argv[1]) == L"--hold") {
        wchar_t self[MAX_PATH * 4] = {};
        GetModuleFileNameW(nullptr, self, static_cast<DWORD>(std::size(self)));
        platform::ChildProcess child;
        if (!child.Start(platform::WideToUtf8(self), {"ffmpeg", "--wait"}, std::string())) return 5;
        if (!WriteWholeFile(argv[2], std::to_string(child.Pid()))) return 6;
        Sleep(INFINITE);
    }
    std::wstring_view muxer;
    std::string input;
    for (int i = 1; i < argc; ++i) {
        const std::wstring_view argument = argv[i];
        if (argument == L"-show_entries") {
            std::printf("streams.stream.0.duration=\"%.6f\"\nformat.duration=\"%.6f\"\n", kSeconds,
                        kSeconds);
            return 0;
        }
        if (argument == L"-f" && i + 1 < argc) muxer = argv[i + 1];
        if (argument == L"-i" && i + 1 < argc) input = platform::WideToUtf8(argv[i + 1]);
    }
    wchar_t folder[MAX_PATH * 4] = {};
    GetCurrentDirectoryW(static_cast<DWORD>(std::size(folder)), folder);
    std::string record =
        platform::WideToUtf8(GetCommandLineW()) + "\n" + platform::WideToUtf8(folder) + "\n";
    for (int i = 1; i < argc; ++i) record += platform::WideToUtf8(argv[i]) + "\n";
    if (!WriteWholeFile(L"converter-record.txt", record)) return 3;
    if (argc < 2) return 2;
    if (GetEnvironmentVariableW(L"MELODRIFT_TEST_CONVERTER_WAITS", nullptr, 0) > 0) {
        WriteWholeFile(argv[argc - 1], "partial");
        WriteWholeFile(L"converter-id.txt", std::to_string(GetCurrentProcessId()));
        Sleep(INFINITE);
    }
    const double seconds = StatedSoundSeconds(input).value_or(kSeconds);
    return WriteWholeFile(argv[argc - 1], Audio(muxer, seconds)) ? 0 : 4;
}
