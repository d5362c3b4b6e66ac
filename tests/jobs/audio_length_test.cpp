// How long a converted audio file lasts, counted from the frames or pages it really holds: files
// the real ffmpeg writes, and built files whose headers lie across the places where one 64 KiB
// block of the file ends and the next begins.
#include "jobs/audio_length.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ffprobe.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using namespace std::string_literals;

constexpr std::size_t kBlock = 64 * 1024;

// MPEG 1 layer III, 128 kbit/s, 44.1 kHz, no padding: 417 bytes and 1,152 samples a frame.
std::string Mp3Frame() {
    std::string frame(417, '\x55');
    frame.replace(0, 4, "\xFF\xFB\x90\x00", 4);
    return frame;
}
constexpr double kMp3FrameSeconds = 1152.0 / 44100;

// ADTS (AAC LC, 44.1 kHz, two channels), 300 bytes and one raw block of 1,024 samples a frame.
std::string AdtsFrame() {
    std::string frame(300, '\x55');
    frame.replace(0, 7, "\xFF\xF1\x50\x80\x25\x9F\xFC", 7);
    return frame;
}
constexpr double kAdtsFrameSeconds = 1024.0 / 44100;

// An ID3v2 tag of `size` bytes in all (at least its 10-byte header).
std::string Id3Tag(std::size_t size) {
    const std::size_t body = size - 10;
    std::string tag = "ID3\x04\x00\x00"s;
    for (const int shift : {21, 14, 7, 0}) tag += static_cast<char>((body >> shift) & 0x7F);
    return tag + std::string(body, '\0');
}

std::string Repeated(const std::string& piece, int times) {
    std::string bytes;
    for (int i = 0; i < times; ++i) bytes += piece;
    return bytes;
}

// One Ogg page holding `body` (less than 255 * 255 bytes, as one page's 255 lacing values allow) at
// the granule position given.
std::string OggPage(std::int64_t granule, const std::string& body) {
    std::string page = "OggS\x00\x00"s;
    for (int i = 0; i < 8; ++i) page += static_cast<char>((granule >> (8 * i)) & 0xFF);
    page += std::string(12, '\0');  // serial number, sequence number, checksum
    std::string lacing(body.size() / 255, '\xFF');
    lacing += static_cast<char>(body.size() % 255);
    page += static_cast<char>(lacing.size());
    return page + lacing + body;
}

// The Vorbis identification header at 44.1 kHz: type, name, version, channels, rate, the rest.
std::string VorbisIdentification() {
    std::string packet = "\x01vorbis\x00\x00\x00\x00\x02\x44\xAC\x00\x00"s;
    return packet + std::string(30 - packet.size(), '\0');
}

// An Ogg file one of whose pages begins `before` bytes ahead of where the first block ends: the
// identification page, two pages of padding sized to put the next one there, then pages of
// 20,000 bytes; the granule rises by 44,100 (a second) a page from the second padding page on,
// `seconds` in all.
std::string OggFile(std::size_t before, int seconds) {
    std::string bytes = OggPage(0, VorbisIdentification()) + OggPage(0, std::string(30000, '\0'));
    const std::size_t room = kBlock - before - bytes.size();
    std::size_t padding = room;
    while (OggPage(0, std::string(padding, '\0')).size() > room) --padding;
    bytes += OggPage(44100, std::string(padding, '\0'));
    if (bytes.size() != kBlock - before) return {};  // no padding lands it there: the row says so
    for (int page = 2; page <= seconds; ++page)
        bytes += OggPage(44100LL * page, std::string(20000, '\x33'));
    return bytes;
}

struct Row {
    std::string name;
    std::string muxer;
    std::string bytes;
    std::optional<double> seconds;
};

class AudioLengthTest : public ::testing::Test {
protected:
    std::optional<double> SecondsOf(const std::string& bytes, const std::string& muxer) {
        const fs::path file = temp.Path() / "audio";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        return AudioFileSeconds(file.string(), muxer);
    }
    testsupport::TempFolder temp;
};

}  // namespace

// Frames and pages whose headers fall across the end of a block, at every position a header's
// bytes can take, are counted like any other; a file of many blocks is read to its end.
TEST_F(AudioLengthTest, HeadersAcrossTheEndOfABlockCount) {
    std::vector<Row> rows;
    for (std::size_t before = 0; before <= 8; ++before) {
        // The tag puts the 100th MP3 frame (the 150th ADTS frame) `before` bytes ahead of 64 KiB.
        rows.push_back({"mp3 header " + std::to_string(before) + " bytes before the end", "mp3",
                        Id3Tag(kBlock - before - 100 * 417) + Repeated(Mp3Frame(), 400),
                        400 * kMp3FrameSeconds});
        rows.push_back({"adts header " + std::to_string(before) + " bytes before the end", "adts",
                        Id3Tag(kBlock - before - 150 * 300) + Repeated(AdtsFrame(), 700),
                        700 * kAdtsFrameSeconds});
    }
    for (const std::size_t before : {0, 1, 13, 26, 27, 28, 40}) {
        rows.push_back({"ogg page header " + std::to_string(before) + " bytes before the end",
                        "ogg", OggFile(before, 12), 12.0});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.bytes.empty());
        const std::optional<double> seconds = SecondsOf(row.bytes, row.muxer);
        ASSERT_TRUE(seconds.has_value());
        EXPECT_NEAR(*seconds, *row.seconds, 1e-9);
    }
}

// Only whole frames count: a cut last frame, a tag or other bytes after the frames, and files
// that hold no whole frame at all.
TEST_F(AudioLengthTest, OnlyWholeFramesAndPagesCount) {
    const std::string mp3 = Id3Tag(1000) + Repeated(Mp3Frame(), 300);
    const std::string adts = Repeated(AdtsFrame(), 300);
    const std::string ogg = OggFile(100, 5);
    const std::vector<Row> rows = {
        {"mp3 whole", "mp3", mp3, 300 * kMp3FrameSeconds},
        {"mp3 last frame cut", "mp3", mp3.substr(0, mp3.size() - 1), 299 * kMp3FrameSeconds},
        {"mp3 last header cut", "mp3", mp3.substr(0, mp3.size() - 417 + 3), 299 * kMp3FrameSeconds},
        {"mp3 then an ID3v1 tag", "mp3", mp3 + "TAG" + std::string(125, ' '),
         300 * kMp3FrameSeconds},
        {"mp3 then text", "mp3", mp3 + "not a frame", 300 * kMp3FrameSeconds},
        {"mp3 tag only", "mp3", Id3Tag(1000), std::nullopt},
        {"mp3 tag longer than the file", "mp3", Id3Tag(1000).substr(0, 500) + Mp3Frame(),
         std::nullopt},
        {"mp3 of ADTS frames", "mp3", adts, std::nullopt},
        {"adts whole", "adts", adts, 300 * kAdtsFrameSeconds},
        {"adts last frame cut", "adts", adts.substr(0, adts.size() - 10), 299 * kAdtsFrameSeconds},
        {"adts of MP3 frames", "adts", mp3.substr(1000), std::nullopt},
        {"ogg whole", "ogg", ogg, 5.0},
        {"ogg last page cut", "ogg", ogg.substr(0, ogg.size() - 1), 4.0},
        {"ogg without its identification", "ogg",
         ogg.substr(OggPage(0, VorbisIdentification()).size()), std::nullopt},
        {"empty", "mp3", "", std::nullopt},
        {"text", "ogg", "<html>not audio</html>", std::nullopt},
        {"a container this check does not read", "mp4", mp3, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<double> seconds = SecondsOf(row.bytes, row.muxer);
        ASSERT_EQ(seconds.has_value(), row.seconds.has_value());
        if (seconds) {
            EXPECT_NEAR(*seconds, *row.seconds, 1e-9);
        }
    }
    EXPECT_FALSE(AudioFileSeconds((temp.Path() / "missing.mp3").string(), "mp3"));
}

// What the real ffmpeg writes lasts as long as the sound it was given, give or take the
// encoder's priming and its last part-filled frame.
TEST_F(AudioLengthTest, FilesTheConverterWritesLastAsLongAsTheirSound) {
    for (const auto& [muxer, codec] :
         {std::pair{"mp3"s, "libmp3lame"s}, {"adts"s, "aac"s}, {"ogg"s, "libvorbis"s}}) {
        SCOPED_TRACE(muxer);
        const fs::path file = temp.Path() / ("sound." + muxer);
        const std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:duration=7 -c:a " + codec +
            " -b:a 128k -f " + muxer + " " + testsupport::ShellQuoted(file.string());
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::optional<double> seconds = AudioFileSeconds(file.string(), muxer);
        ASSERT_TRUE(seconds.has_value());
        EXPECT_NEAR(*seconds, 7.0, 0.1);
    }
}
