/*
 * Downloads each format code's sample from the demo site and writes it into a temporary folder. It
 * then runs ffprobe on the file and checks the container, the video and audio codecs and the
 * sample rate against a table. RunFfprobe folds ffprobe's flat key and value pairs into a Probe.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "http_get.h"
#include "site_fixture.h"
#include "tests/support/ffprobe.h"
#include "tests/support/temp_folder.h"

namespace demosite_test {
namespace {

struct Probe {
    std::string format;
    std::map<std::string, std::string> codecs;  // codec_type -> codec_name
    std::string sampleRate;
};

Probe RunFfprobe(const std::filesystem::path& file) {
    Probe probe;
    std::string codec;
    for (const auto& [key, value] :
         testsupport::FfprobeFields(file,
                                    "-show_entries stream=codec_type,codec_name,sample_rate "
                                    "-show_entries format=format_name")) {
        // Each codec_type is paired with the last codec_name seen before it. A second stream of
        // the same type overwrites the first.
        if (key == "codec_name") codec = value;
        if (key == "codec_type") probe.codecs[value] = codec;
        // N/A is skipped so that a stream without a rate cannot clear the one already found.
        if (key == "sample_rate" && value != "N/A") probe.sampleRate = value;
        if (key == "format_name") probe.format = value;
    }
    return probe;
}

struct MediaCase {
    int code;
    const char* format;  // as ffprobe names the container
    const char* video;
    const char* audio;
};

TEST_F(SiteTest, MediaOfEveryCodePlayWithTheExpectedCodecs) {
    const std::vector<MediaCase> cases = {
        {0, "flv", "flv1", "mp3"},
        {5, "flv", "flv1", "mp3"},
        {34, "flv", "h264", "aac"},
        {35, "flv", "h264", "aac"},
        {18, "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"},
        {22, "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"},
        {37, "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"},
        {38, "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"},
        {43, "matroska,webm", "vp8", "vorbis"},
        {44, "matroska,webm", "vp8", "vorbis"},
        {45, "matroska,webm", "vp8", "vorbis"},
    };
    const testsupport::TempFolder folder;
    for (const MediaCase& c : cases) {
        // Labels every failure in this pass with the format code under test.
        SCOPED_TRACE(c.code);
        const Fetched media = Fetch(site.MediaUrl("all-json", c.code));
        ASSERT_EQ(media.status, 200);
        const auto file = folder.Path() / ("sample-" + std::to_string(c.code));
        // The temporary stream closes at the end of this statement, so the file is complete before
        // ffprobe reads it.
        std::ofstream(file, std::ios::binary) << media.body;
        const Probe probe = RunFfprobe(file);
        EXPECT_EQ(probe.format, c.format);
        // at() throws when ffprobe reported no stream of that type, and gtest counts that as a
        // failure of this test.
        EXPECT_EQ(probe.codecs.at("video"), c.video);
        EXPECT_EQ(probe.codecs.at("audio"), c.audio);
        EXPECT_EQ(probe.sampleRate, "44100");
    }
}

}  // namespace
}  // namespace demosite_test
