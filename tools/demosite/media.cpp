/*
 * Picks a sample file and its media type for a numeric format code, and generates a synthetic byte
 * stream that can be filled from any offset. SampleContentType derives the type from
 * SampleFileName's file extension, so an unknown code yields an empty type. FillSynthetic produces
 * exactly SyntheticByte's value at every offset, but writes aligned stretches eight bytes at a
 * time.
 */
#include <cstring>

#include "tools/demosite/demosite.h"

namespace demosite {

// One sample per container and sound codec is enough: the client only cares about the
// container (Content-Type) and the converter about the codecs inside.
std::string SampleFileName(int formatCode) {
    switch (formatCode) {
        case 0:
        case 5:
            return "flv_mp3.flv";
        case 34:
        case 35:
            return "flv_aac.flv";
        case 18:
        case 22:
        case 37:
        case 38:
            return "mp4_aac.mp4";
        case 43:
        case 44:
        case 45:
            return "webm_vorbis.webm";
        default:
            return {};
    }
}

std::string SampleContentType(int formatCode) {
    const std::string file = SampleFileName(formatCode);
    if (file.ends_with(".flv")) return "video/x-flv";
    if (file.ends_with(".mp4")) return "video/mp4";
    if (file.ends_with(".webm")) return "video/webm";
    return {};
}

unsigned char SyntheticByte(std::uint64_t offset) {
    const std::uint64_t word = offset / 8;
    // Byte k of a group of eight is byte k of the group's index, low byte first: offset 9 is byte
    // 1 of word 1, giving 0.
    return static_cast<unsigned char>(word >> (8 * (offset % 8)));
}

void FillSynthetic(std::uint64_t offset, char* out, std::size_t length) {
    std::size_t done = 0;
    // The head is filled byte by byte until the position is a multiple of 8. For offset 5 and
    // length 20, this writes 3 head bytes, two whole words and 1 tail byte.
    while (done < length && (offset + done) % 8 != 0) {
        out[done] = static_cast<char>(SyntheticByte(offset + done));
        ++done;
    }
    while (length - done >= 8) {
        const std::uint64_t word = (offset + done) / 8;
        unsigned char bytes[8];
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(word >> (8 * i));
        std::memcpy(out + done, bytes, 8);
        done += 8;
    }
    while (done < length) {
        out[done] = static_cast<char>(SyntheticByte(offset + done));
        ++done;
    }
}

}  // namespace demosite
