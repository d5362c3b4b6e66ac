#include "jobs/audio_length.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/file_system.h"

namespace {

using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

bool ReadAt(std::FILE* file, long offset, unsigned char* bytes, std::size_t count) {
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(bytes, 1, count, file) == count;
}

long FileSize(std::FILE* file) {
    return std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
}

// An ID3v2 tag in front of MP3 or ADTS frames: its whole size, 0 when there is none.
long TagSize(std::FILE* file) {
    unsigned char header[10];
    if (!ReadAt(file, 0, header, sizeof header) || header[0] != 'I' || header[1] != 'D' || header[2] != '3') return 0;
    const long body = (header[6] & 0x7F) << 21 | (header[7] & 0x7F) << 14 | (header[8] & 0x7F) << 7 | (header[9] & 0x7F);
    return 10 + body + ((header[5] & 0x10) ? 10 : 0);
}

struct Frame {
    long length = 0;  // bytes, header included
    int samples = 0;
    int rate = 0;
};

// One MPEG audio frame header (layers I to III, MPEG 1, 2 and 2.5).
std::optional<Frame> MpegFrame(const unsigned char* h) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return std::nullopt;
    const int version = (h[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    const int layer = (h[1] >> 1) & 3;    // 1: III, 2: II, 3: I
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return std::nullopt;
    const bool mpeg1 = version == 3;
    static constexpr std::array<std::array<int, 15>, 5> kKbps = {{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG 1, layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG 1, layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG 1, layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG 2 and 2.5, layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG 2 and 2.5, layers II, III
    }};
    static constexpr std::array<int, 3> kRates = {44100, 48000, 32000};
    const int table = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
    const long bitrate = kKbps[table][bitrateIndex] * 1000L;
    Frame frame;
    frame.rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const int padding = (h[2] >> 1) & 1;
    if (layer == 3) {
        frame.samples = 384;
        frame.length = (12 * bitrate / frame.rate + padding) * 4;
    } else {
        frame.samples = (layer == 1 && !mpeg1) ? 576 : 1152;
        frame.length = frame.samples / 8 * bitrate / frame.rate + padding;
    }
    return frame;
}

// One ADTS frame header: AAC with 1024 samples per raw block.
std::optional<Frame> AdtsFrame(const unsigned char* h) {
    if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0) return std::nullopt;
    static constexpr std::array<int, 13> kRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                   22050, 16000, 12000, 11025, 8000,  7350};
    const int rateIndex = (h[2] >> 2) & 0xF;
    if (rateIndex >= static_cast<int>(kRates.size())) return std::nullopt;
    Frame frame;
    frame.rate = kRates[rateIndex];
    frame.length = (h[3] & 3) << 11 | h[4] << 3 | h[5] >> 5;
    frame.samples = 1024 * ((h[6] & 3) + 1);
    if (frame.length < 7) return std::nullopt;
    return frame;
}

// Whole frames from the first to where the frames stop (the end, a trailing tag, or a cut).
template <typename ReadHeader>
std::optional<double> FramesSeconds(std::FILE* file, ReadHeader readHeader) {
    const long size = FileSize(file);
    double seconds = 0;
    bool any = false;
    unsigned char header[7];
    for (long offset = TagSize(file); offset + 7 <= size && ReadAt(file, offset, header, sizeof header);) {
        const std::optional<Frame> frame = readHeader(header);
        if (!frame || offset + frame->length > size) break;
        seconds += static_cast<double>(frame->samples) / frame->rate;
        any = true;
        offset += frame->length;
    }
    if (!any) return std::nullopt;
    return seconds;
}

// The last whole page's granule position (samples since the start) over the Vorbis rate.
std::optional<double> OggSeconds(std::FILE* file) {
    const long size = FileSize(file);
    long rate = 0;
    std::int64_t granule = -1;
    unsigned char header[27];
    unsigned char segments[255];
    for (long offset = 0; offset + 27 <= size && ReadAt(file, offset, header, sizeof header);) {
        if (header[0] != 'O' || header[1] != 'g' || header[2] != 'g' || header[3] != 'S') break;
        const int count = header[26];
        if (!ReadAt(file, offset + 27, segments, count)) break;
        long body = 0;
        for (int i = 0; i < count; ++i) body += segments[i];
        const long end = offset + 27 + count + body;
        if (end > size) break;
        if (rate == 0) {
            // The first packet is Vorbis's identification header: type 1, "vorbis", version,
            // channels, then the rate.
            unsigned char ident[16];
            if (body >= 16 && ReadAt(file, offset + 27 + count, ident, sizeof ident) && ident[0] == 1) {
                rate = ident[12] | ident[13] << 8 | ident[14] << 16 | static_cast<long>(ident[15]) << 24;
            }
        }
        std::int64_t position = 0;
        for (int i = 7; i >= 0; --i) position = position << 8 | header[6 + i];
        if (position != -1) granule = position;
        offset = end;
    }
    if (rate <= 0 || granule <= 0) return std::nullopt;
    return static_cast<double>(granule) / static_cast<double>(rate);
}

}  // namespace

std::optional<double> AudioFileSeconds(const std::string& path, std::string_view muxer) {
    const File file(platform::OpenForReading(path), &std::fclose);
    if (!file) return std::nullopt;
    if (muxer == "mp3") return FramesSeconds(file.get(), MpegFrame);
    if (muxer == "adts") return FramesSeconds(file.get(), AdtsFrame);
    if (muxer == "ogg") return OggSeconds(file.get());
    return std::nullopt;
}
