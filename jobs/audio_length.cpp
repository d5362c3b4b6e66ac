#include "jobs/audio_length.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/file_system.h"

namespace {

using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

// The file read front to back in large blocks. The checks ask for a few bytes at a time at
// offsets that only grow, mostly a frame apart: one read call then serves a whole block's
// frames, where a seek and a read per frame cost two system calls each.
class BlockReader final {
public:
    explicit BlockReader(std::FILE* file) : m_file(file) {
        std::setvbuf(m_file, nullptr, _IONBF, 0);  // the block is the only buffer
        if (std::fseek(m_file, 0, SEEK_END) == 0) m_size = std::ftell(m_file);
        if (std::fseek(m_file, 0, SEEK_SET) != 0) m_size = -1;
    }

    long Size() const { return m_size; }

    // The count bytes (at most a block) at offset; nullptr when the file ends before them or
    // cannot be read. Valid until the next call.
    const unsigned char* At(long offset, std::size_t count) {
        if (offset < 0 || count > kBlock) return nullptr;
        const long end = m_start + static_cast<long>(m_held);  // where the file's position is
        if (offset < m_start || offset - end > static_cast<long>(kBlock)) {
            // Behind the block, or so far ahead that reading on to it would cost more calls.
            if (std::fseek(m_file, offset, SEEK_SET) != 0) return nullptr;
            m_start = offset;
            m_held = 0;
        }
        for (;;) {
            if (offset + static_cast<long>(count) <= m_start + static_cast<long>(m_held))
                return m_block.data() + (offset - m_start);
            // What lies before offset goes; what follows it moves to the front, and the rest of
            // the block is read on from where the file is.
            const std::size_t drop = std::min(static_cast<std::size_t>(offset - m_start), m_held);
            std::memmove(m_block.data(), m_block.data() + drop, m_held - drop);
            m_start += static_cast<long>(drop);
            m_held -= drop;
            const std::size_t got = std::fread(m_block.data() + m_held, 1, kBlock - m_held, m_file);
            if (got == 0) return nullptr;
            m_held += got;
        }
    }

private:
    static constexpr std::size_t kBlock = 64 * 1024;

    std::FILE* m_file;
    long m_size = -1;
    std::vector<unsigned char> m_block = std::vector<unsigned char>(kBlock);
    long m_start = 0;        // the file offset of the block's first byte
    std::size_t m_held = 0;  // bytes of the file the block holds, up to the file's position
};

// An ID3v2 tag in front of MP3 or ADTS frames: its whole size, 0 when there is none.
long TagSize(BlockReader& file) {
    const unsigned char* header = file.At(0, 10);
    if (!header || header[0] != 'I' || header[1] != 'D' || header[2] != '3') return 0;
    const long body = (header[6] & 0x7F) << 21 | (header[7] & 0x7F) << 14 |
                      (header[8] & 0x7F) << 7 | (header[9] & 0x7F);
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
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    const bool mpeg1 = version == 3;
    static constexpr std::array<std::array<int, 15>, 5> kKbps = {{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG 1, layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG 1, layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},  // MPEG 1, layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224,
         256},  // MPEG 2 and 2.5, layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144,
         160},  // MPEG 2 and 2.5, layers II, III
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
std::optional<double> FramesSeconds(BlockReader& file, ReadHeader readHeader) {
    const long size = file.Size();
    double seconds = 0;
    bool any = false;
    const unsigned char* header = nullptr;
    for (long offset = TagSize(file); offset + 7 <= size && (header = file.At(offset, 7));) {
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
std::optional<double> OggSeconds(BlockReader& file) {
    const long size = file.Size();
    long rate = 0;
    std::int64_t granule = -1;
    const unsigned char* header = nullptr;
    for (long offset = 0; offset + 27 <= size && (header = file.At(offset, 27));) {
        if (header[0] != 'O' || header[1] != 'g' || header[2] != 'g' || header[3] != 'S') break;
        std::int64_t position = 0;
        for (int i = 7; i >= 0; --i) position = position << 8 | header[6 + i];
        const int count = header[26];
        const unsigned char* segments = file.At(offset + 27, count);
        if (!segments) break;
        long body = 0;
        for (int i = 0; i < count; ++i) body += segments[i];
        const long end = offset + 27 + count + body;
        if (end > size) break;
        if (rate == 0) {
            // The first packet is Vorbis's identification header: type 1, "vorbis", version,
            // channels, then the rate.
            const unsigned char* ident = body >= 16 ? file.At(offset + 27 + count, 16) : nullptr;
            if (ident && ident[0] == 1) {
                rate = ident[12] | ident[13] << 8 | ident[14] << 16 |
                       static_cast<long>(ident[15]) << 24;
            }
        }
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
    BlockReader reader(file.get());
    if (muxer == "mp3") return FramesSeconds(reader, MpegFrame);
    if (muxer == "adts") return FramesSeconds(reader, AdtsFrame);
    if (muxer == "ogg") return OggSeconds(reader);
    return std::nullopt;
}
