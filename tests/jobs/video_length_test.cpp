// The length of a video's sound as its container states it, read by the job itself, against
// what ffprobe reads from the same files; and the converter, which asks ffprobe only when the
// container states nothing.
#include "jobs/video_length.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "jobs/converter.h"
#include "jobs/output_format.h"
#include "tests/jobs/job_test_support.h"
#include "tests/support/ffprobe.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Picture and tone made by the real ffmpeg; `options` choose the codecs and the container.
fs::path MakeVideo(const fs::path& folder, const std::string& name, const std::string& options,
                   double pictureSeconds = 2, double soundSeconds = 2) {
    const fs::path path = folder / name;
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=" +
        std::to_string(pictureSeconds) +
        " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" +
        std::to_string(soundSeconds) + " -map 0:v -map 1:a " + options + " " +
        testsupport::ShellQuoted(path.string());
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

// What ffprobe gives for the first sound stream, or for the file when the stream names none.
std::optional<double> ProbedSeconds(const fs::path& file) {
    std::optional<double> stream, format;
    for (const auto& [key, value] : testsupport::FfprobeFields(
             file,
             "-select_streams a:0 -show_entries stream=duration -show_entries format=duration")) {
        if (value == "N/A") continue;
        (stream ? format : stream) = std::stod(value);
    }
    return stream ? stream : format;
}

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

class StatedLengthTest : public ::testing::Test {
protected:
    testsupport::TempFolder temp;
};

// Every container the streams come in, as FFmpeg writes them, states the length that ffprobe
// reads (well inside the half second the converted audio may differ by). Where the picture
// outlasts the sound, the sound's own length counts.
TEST_F(StatedLengthTest, AgreesWithTheProbeOnEveryContainer) {
    struct Row {
        const char* name;
        std::string options;
        double pictureSeconds = 2;
        double soundSeconds = 2;
    };
    const std::string mp4 = "-c:v mpeg4 -c:a aac";
    const std::vector<Row> rows = {
        {"mp3.flv", "-c:v flv1 -c:a libmp3lame"},
        {"aac.flv", "-c:v flv1 -c:a aac"},
        {"header-first.mp4", mp4 + " -movflags +faststart"},
        {"header-last.mp4", mp4},
        {"short-sound.mp4", mp4, 3, 1},
        {"long-sound.mp4", mp4, 1, 3},
        {"mobile.3gp", "-c:v mpeg4 -c:a aac -ar 16000 -f 3gp"},
        {"vorbis.webm", "-c:v libvpx -b:v 100k -c:a libvorbis"},
        {"mp3.mkv", "-c:v mpeg4 -c:a libmp3lame"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path video =
            MakeVideo(temp.Path(), row.name, row.options, row.pictureSeconds, row.soundSeconds);
        const std::optional<double> probed = ProbedSeconds(video);
        ASSERT_TRUE(probed);
        const std::optional<double> stated = StatedSoundSeconds(video.string());
        ASSERT_TRUE(stated);
        EXPECT_NEAR(*stated, *probed, 0.05);
        EXPECT_NEAR(*stated, row.soundSeconds, 0.1);
    }
}

// What states no length, or is no container read here, gives nothing: the probe measures it.
TEST_F(StatedLengthTest, NothingWhereNoLengthIsStated) {
    const std::vector<fs::path> files = {
        MakeVideo(temp.Path(), "no-metadata.flv",
                  "-c:v flv1 -c:a libmp3lame -flvflags no_duration_filesize"),
        MakeVideo(temp.Path(), "live.webm", "-c:v libvpx -b:v 100k -c:a libvorbis -live 1"),
        MakeVideo(temp.Path(), "sound.mp3", "-vn -c:a libmp3lame -f mp3"),
    };
    Write(temp.Path() / "page.html", "<html><body>Not a video</body></html>\n");
    Write(temp.Path() / "empty", "");
    for (const fs::path& file : {files[0], files[1], files[2], temp.Path() / "page.html",
                                 temp.Path() / "empty", temp.Path() / "missing"}) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_FALSE(StatedSoundSeconds(file.string()));
    }
}

// A file cut anywhere (a damaged download) is read to no length or to the whole file's, never
// to another, and never past its end.
TEST_F(StatedLengthTest, CutFilesGiveTheWholeLengthOrNone) {
    for (const auto& [name, options] : std::vector<std::pair<std::string, std::string>>{
             {"cut.flv", "-c:v flv1 -c:a libmp3lame"},
             {"cut.mp4", "-c:v mpeg4 -c:a aac -movflags +faststart"},
             {"cut.webm", "-c:v libvpx -b:v 100k -c:a libvorbis"}}) {
        SCOPED_TRACE(name);
        const std::string whole = Bytes(MakeVideo(temp.Path(), name, options));
        const std::optional<double> wholeSeconds =
            StatedSoundSeconds((temp.Path() / name).string());
        ASSERT_TRUE(wholeSeconds);
        const fs::path cut = temp.Path() / ("part-" + name);
        std::vector<std::size_t> lengths;
        for (std::size_t length = 0; length < 600 && length < whole.size(); length += 7)
            lengths.push_back(length);
        for (std::size_t length = 600; length < whole.size(); length += whole.size() / 16)
            lengths.push_back(length);
        for (const std::size_t length : lengths) {
            Write(cut, whole.substr(0, length));
            const std::optional<double> seconds = StatedSoundSeconds(cut.string());
            if (seconds) {
                EXPECT_EQ(*seconds, *wholeSeconds) << length;
            }
        }
    }
}

// The converter asks ffprobe only when the container states no length; then the probe's answer
// is checked against the audio as before, and a probe that cannot start fails the conversion.
class ConverterProbeTest : public StatedLengthTest {
protected:
    void SetUp() override {
        stated = MakeVideo(temp.Path(), "stated.flv", "-c:v flv1 -c:a libmp3lame", 3, 3);
        unstated = MakeVideo(temp.Path(), "unstated.flv",
                             "-c:v flv1 -c:a libmp3lame -flvflags no_duration_filesize", 3, 3);
        // $4 is the video, the last argument the output.
        truncating = jobtest::WriteScript(
            temp.Path() / "truncating.sh",
            "for out; do :; done\nexec ffmpeg -nostdin -v error -i \"$4\" -t 1 -vn "
            "-acodec libmp3lame -f mp3 -y \"$out\"");
    }
    void TearDown() override {
        unsetenv("MELODRIFT_FFMPEG");
        unsetenv("MELODRIFT_FFPROBE");
    }

    ConversionResult Convert(const fs::path& video, const std::string& converter,
                             const std::string& probe) {
        setenv("MELODRIFT_FFMPEG", converter.c_str(), 1);
        setenv("MELODRIFT_FFPROBE", probe.c_str(), 1);
        const fs::path output = temp.Path() / "out.mp3.part";
        return RunConverter(
            {video.string(), output.string(), OutputFormatFor(1), "Title", temp.Path().string()},
            {});
    }

    // A stand-in probe that gives this length for the stream and "N/A" for the file, its lines
    // ended as given.
    std::string Probe(const std::string& length, const std::string& lineEnd = "\\n") {
        return jobtest::WriteScript(
            temp.Path() / ("probe-" + std::to_string(std::hash<std::string>{}(length + lineEnd))),
            "printf 'streams.stream.0.duration=" + length + lineEnd + "format.duration=\"N/A\"" +
                lineEnd + "'");
    }

    fs::path stated, unstated;
    std::string truncating;
};

TEST_F(ConverterProbeTest, TheProbeRunsOnlyWhereTheContainerStatesNoLength) {
    const std::string missing = (temp.Path() / "no-ffprobe").string();
    struct Row {
        const char* name;
        fs::path video;
        std::string converter;
        std::string probe;
        std::string problem;  // empty: the conversion counts; "*" stands for the audio's length
    };
    const std::vector<Row> rows = {
        {"stated, no probe needed", stated, "ffmpeg", missing, ""},
        {"stated, cut short", stated, truncating, missing,
         "The audio lasts * s; the sound of the video lasts 3.0 s."},
        {"unstated, probed", unstated, "ffmpeg", "ffprobe", ""},
        {"unstated, probed, cut short", unstated, truncating, "ffprobe",
         "The audio lasts * s; the sound of the video lasts 3.0 s."},
        {"unstated, no probe", unstated, "ffmpeg", missing,
         "Cannot start " + missing + ": No such file or directory"},
        // A probe that states no length (a live recording) lets the audio pass as it is; one
        // whose length cannot be read fails the check instead of skipping it.
        {"unstated, the probe states none, cut short", unstated, truncating, Probe("\"N/A\""), ""},
        {"unstated, the probe's length in another form", unstated, "ffmpeg", Probe("\"3,000000\""),
         Probe("\"3,000000\"") + " gave a length that cannot be read: \"3,000000\""},
        {"unstated, the probe's stream length unreadable", unstated, "ffmpeg", Probe("\"3.0 s\""),
         Probe("\"3.0 s\"") + " gave a length that cannot be read: \"3.0 s\""},
        // As a probe on Windows writes its lines.
        {"unstated, the probe's lines end in CR LF, cut short", unstated, truncating,
         Probe("\"3.000000\"", "\\r\\n"),
         "The audio lasts * s; the sound of the video lasts 3.0 s."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ConversionResult result = Convert(row.video, row.converter, row.probe);
        const std::size_t star = std::min(row.problem.find('*'), row.problem.size());
        EXPECT_TRUE(
            result.problem.starts_with(row.problem.substr(0, star)) &&
            result.problem.ends_with(row.problem.substr(std::min(star + 1, row.problem.size()))))
            << result.problem;
        EXPECT_EQ(result.succeeded, row.problem.empty());
        EXPECT_EQ(fs::exists(temp.Path() / "out.mp3.part"), row.problem.empty());
        fs::remove(temp.Path() / "out.mp3.part");
    }
}

// The window runs under the user's locale, where the decimal mark may be a comma; the probe
// writes its lengths with a point whatever the locale. A cut-short conversion fails in every
// locale, and the figures of its message are written with a point as well.
TEST_F(ConverterProbeTest, LengthsReadTheSameInEveryLocale) {
    for (const char* locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8", "es_ES.UTF-8", "ru_RU.UTF-8"}) {
        SCOPED_TRACE(locale);
        ASSERT_TRUE(std::setlocale(LC_ALL, locale))
            << "locale " << locale << " missing: run scripts/setup.sh";
        const ConversionResult cut = Convert(unstated, truncating, "ffprobe");
        const ConversionResult whole = Convert(unstated, "ffmpeg", "ffprobe");
        std::setlocale(LC_ALL, "C");
        EXPECT_FALSE(cut.succeeded);
        EXPECT_TRUE(std::regex_match(
            cut.problem,
            std::regex(R"(The audio lasts 1\.\d s; the sound of the video lasts 3\.0 s\.)")))
            << cut.problem;
        EXPECT_TRUE(whole.succeeded) << whole.problem;
        fs::remove(temp.Path() / "out.mp3.part");
    }
}

}  // namespace
