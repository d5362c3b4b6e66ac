#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "http_get.h"
#include "site_fixture.h"
#include "tests/support/temp_folder.h"

namespace demosite_test {
namespace {

struct Probe {
    std::string format;
    std::map<std::string, std::string> codecs;  // codec_type -> codec_name
    std::string sampleRate;
};

Probe RunFfprobe(const std::filesystem::path& file)
{
    const std::string command = "ffprobe -v error -show_entries stream=codec_type,codec_name,sample_rate "
                                "-show_entries format=format_name -of default=noprint_wrappers=1 '" +
                                file.string() + "'";
    Probe probe;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return probe;
    char line[512];
    std::string codec;
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const auto equals = text.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = text.substr(0, equals), value = text.substr(equals + 1);
        if (key == "codec_name") codec = value;
        if (key == "codec_type") probe.codecs[value] = codec;
        if (key == "sample_rate" && value != "N/A") probe.sampleRate = value;
        if (key == "format_name") probe.format = value;
    }
    pclose(pipe);
    return probe;
}

struct MediaCase {
    int code;
    const char* format;  // as ffprobe names the container
    const char* video;
    const char* audio;
};

TEST_F(SiteTest, MediaOfEveryCodePlayWithTheExpectedCodecs)
{
    const std::vector<MediaCase> cases = {
        {0, "flv", "flv1", "mp3"},   {5, "flv", "flv1", "mp3"},   {34, "flv", "h264", "aac"},
        {35, "flv", "h264", "aac"},  {18, "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"},
        {22, "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"},           {37, "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"},
        {38, "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"},           {43, "matroska,webm", "vp8", "vorbis"},
        {44, "matroska,webm", "vp8", "vorbis"},                   {45, "matroska,webm", "vp8", "vorbis"},
    };
    const testsupport::TempFolder folder;
    for (const MediaCase& c : cases) {
        SCOPED_TRACE(c.code);
        const Fetched media = Fetch(site.MediaUrl("all-json", c.code));
        ASSERT_EQ(media.status, 200);
        const auto file = folder.Path() / ("sample-" + std::to_string(c.code));
        std::ofstream(file, std::ios::binary) << media.body;
        const Probe probe = RunFfprobe(file);
        EXPECT_EQ(probe.format, c.format);
        EXPECT_EQ(probe.codecs.at("video"), c.video);
        EXPECT_EQ(probe.codecs.at("audio"), c.audio);
        EXPECT_EQ(probe.sampleRate, "44100");
    }
}

}  // namespace
}  // namespace demosite_test
