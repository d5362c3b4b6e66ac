#include "jobs/video_length.h"

#include <sys/types.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

// Reading these few header fields here spares every job a second media program beside the
// converter, which costs as much processor time as the conversion of a short video.
namespace {

// No container we read needs more boxes, elements or tags than this before its length; a file
// that does is treated as one that states none.
constexpr int kMostSteps = 1000;
// FFmpeg writes a metadata tag of a few hundred bytes; a huge one is not worth reading.
constexpr std::uint32_t kMostMetadataBytes = 1 << 20;

class ByteFile final {
public:
    explicit ByteFile(const std::string& path)
        : m_file(platform::OpenForReading(path), &std::fclose) {
        if (m_file && fseeko(m_file.get(), 0, SEEK_END) == 0) {
            const off_t end = ftello(m_file.get());
            if (end > 0) m_size = static_cast<std::uint64_t>(end);
        }
    }

    std::uint64_t Size() const { return m_size; }

    // Exactly count bytes at offset, all inside the file.
    bool Read(std::uint64_t offset, void* bytes, std::size_t count) {
        if (offset > m_size || count > m_size - offset) return false;
        return fseeko(m_file.get(), static_cast<off_t>(offset), SEEK_SET) == 0 &&
               std::fread(bytes, 1, count, m_file.get()) == count;
    }

private:
    std::unique_ptr<std::FILE, decltype(&std::fclose)> m_file;
    std::uint64_t m_size = 0;
};

std::uint64_t BigEndian(const unsigned char* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

double BigEndianDouble(const unsigned char* bytes) {
    return std::bit_cast<double>(BigEndian(bytes, 8));
}

std::optional<double> Length(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
    return seconds;
}

// ---- MP4: boxes of a 32-bit size (1: a 64-bit size follows; 0: up to the end) and a type.

struct Box {
    std::uint64_t body = 0;  // where the contents start
    std::uint64_t end = 0;
    char type[4] = {};
};

std::optional<Box> BoxAt(ByteFile& file, std::uint64_t offset, std::uint64_t limit) {
    unsigned char header[16];
    if (offset > limit || limit - offset < 8 || !file.Read(offset, header, 8)) return std::nullopt;
    std::uint64_t size = BigEndian(header, 4);
    std::uint64_t headerSize = 8;
    if (size == 1) {
        if (limit - offset < 16 || !file.Read(offset + 8, header + 8, 8)) return std::nullopt;
        size = BigEndian(header + 8, 8);
        headerSize = 16;
    } else if (size == 0) {
        size = limit - offset;
    }
    if (size < headerSize || size > limit - offset) return std::nullopt;
    Box box;
    box.body = offset + headerSize;
    box.end = offset + size;
    std::memcpy(box.type, header + 4, 4);
    return box;
}

bool IsType(const Box& box, std::string_view type) {
    return std::string_view(box.type, 4) == type;
}

// Calls visit with each child box of the span until it returns true; false when the span does
// not hold whole boxes.
template <typename Visit>
bool EachBox(ByteFile& file, std::uint64_t start, std::uint64_t end, Visit visit) {
    int steps = 0;
    for (std::uint64_t at = start; at < end; ++steps) {
        const std::optional<Box> box = BoxAt(file, at, end);
        if (!box || steps >= kMostSteps) return false;
        if (visit(*box)) return true;
        at = box->end;
    }
    return true;
}

std::optional<Box> ChildBox(ByteFile& file, const Box& parent, std::string_view type) {
    std::optional<Box> found;
    EachBox(file, parent.body, parent.end, [&](const Box& box) {
        if (IsType(box, type)) found = box;
        return found.has_value();
    });
    return found;
}

struct TimeSpan {
    std::uint64_t scale = 0;     // ticks per second
    std::uint64_t duration = 0;  // ticks
};

// The length in a movie or media header (mvhd, mdhd): version 0 holds 32-bit times, version 1
// 64-bit ones; a duration of all ones means "not known".
std::optional<TimeSpan> HeaderSpan(ByteFile& file, const Box& header) {
    unsigned char fields[32];
    if (!file.Read(header.body, fields, 1)) return std::nullopt;
    const bool wide = fields[0] == 1;
    const std::size_t timeSize = wide ? 8 : 4;
    const std::size_t scaleAt = 4 + 2 * timeSize;
    if (!file.Read(header.body, fields, scaleAt + 4 + timeSize)) return std::nullopt;
    const TimeSpan span{BigEndian(fields + scaleAt, 4), BigEndian(fields + scaleAt + 4, timeSize)};
    if (span.scale == 0 || span.duration == (wide ? ~std::uint64_t{0} : 0xFFFFFFFFu))
        return std::nullopt;
    return span;
}

std::optional<double> Seconds(const TimeSpan& span) {
    return Length(static_cast<double>(span.duration) / static_cast<double>(span.scale));
}

// What a track's edit list shows of it, in the movie's ticks: the sum of its edits, less the
// empty ones (a delay). An encoder's priming samples, which the media header counts, lie
// outside every edit.
std::optional<double> EditedSeconds(ByteFile& file, const Box& track, std::uint64_t movieScale) {
    const std::optional<Box> edits = ChildBox(file, track, "edts");
    const std::optional<Box> list = edits ? ChildBox(file, *edits, "elst") : std::nullopt;
    unsigned char head[8];
    if (!list || movieScale == 0 || !file.Read(list->body, head, sizeof head)) return std::nullopt;
    const std::size_t timeSize = head[0] == 1 ? 8 : 4;
    const std::uint64_t count = BigEndian(head + 4, 4);
    if (count == 0 || count > kMostSteps) return std::nullopt;
    std::uint64_t shown = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        unsigned char entry[20];
        if (!file.Read(list->body + 8 + i * (2 * timeSize + 4), entry, 2 * timeSize))
            return std::nullopt;
        const std::uint64_t mediaTime = BigEndian(entry + timeSize, timeSize);
        if (mediaTime == (timeSize == 8 ? ~std::uint64_t{0} : 0xFFFFFFFFu)) continue;
        shown += BigEndian(entry, timeSize);
    }
    return Seconds(TimeSpan{movieScale, shown});
}

// The first sound track's length as its edits show it, else as its media header states it;
// the movie's length when there is no sound track.
std::optional<double> Mp4Seconds(ByteFile& file) {
    std::optional<Box> movie;
    const bool whole = EachBox(file, 0, file.Size(), [&](const Box& box) {
        if (IsType(box, "moov")) movie = box;
        return movie.has_value();
    });
    if (!whole || !movie) return std::nullopt;
    const std::optional<Box> movieHeader = ChildBox(file, *movie, "mvhd");
    std::uint64_t movieScale = 0;
    std::optional<double> movieSeconds;
    if (const std::optional<TimeSpan> span =
            movieHeader ? HeaderSpan(file, *movieHeader) : std::nullopt) {
        movieScale = span->scale;
        movieSeconds = Seconds(*span);
    }
    std::optional<double> sound;
    bool soundTrack = false;
    EachBox(file, movie->body, movie->end, [&](const Box& track) {
        if (!IsType(track, "trak")) return false;
        const std::optional<Box> media = ChildBox(file, track, "mdia");
        const std::optional<Box> handler = media ? ChildBox(file, *media, "hdlr") : std::nullopt;
        char kind[4];
        if (!handler || !file.Read(handler->body + 8, kind, 4) ||
            std::string_view(kind, 4) != "soun")
            return false;
        soundTrack = true;
        sound = EditedSeconds(file, track, movieScale);
        if (const std::optional<Box> header = ChildBox(file, *media, "mdhd"); header && !sound) {
            if (const std::optional<TimeSpan> span = HeaderSpan(file, *header))
                sound = Seconds(*span);
        }
        return true;
    });
    return soundTrack ? sound : movieSeconds;
}

bool StartsLikeMp4(const unsigned char* start) {
    const std::string_view type(reinterpret_cast<const char*>(start) + 4, 4);
    for (const std::string_view known : {"ftyp", "moov", "mdat", "free", "skip", "wide", "pdin"}) {
        if (type == known) return true;
    }
    return false;
}

// ---- FLV: a header, then tags; the script tag "onMetaData" holds an AMF0 map with "duration".

class AmfReader final {
public:
    explicit AmfReader(const std::vector<unsigned char>& bytes)
        : m_at(bytes.data()), m_end(bytes.data() + bytes.size()) {}

    // "onMetaData" followed by a map: its "duration" number.
    std::optional<double> MetadataDuration() {
        std::string_view name;
        if (!Take(1) || m_at[-1] != kString || !String(2, name) || name != "onMetaData")
            return std::nullopt;
        if (!Take(1)) return std::nullopt;
        const unsigned char kind = m_at[-1];
        if (kind == kEcmaArray && !Take(4)) return std::nullopt;
        if (kind != kEcmaArray && kind != kObject) return std::nullopt;
        for (int steps = 0; steps < kMostSteps; ++steps) {
            std::string_view key;
            if (!String(2, key) || !Take(1)) return std::nullopt;
            const unsigned char valueKind = m_at[-1];
            if (key.empty() && valueKind == kObjectEnd) return std::nullopt;
            if (key == "duration" && valueKind == kNumber)
                return Take(8) ? Length(BigEndianDouble(m_at - 8)) : std::nullopt;
            if (!SkipValue(valueKind, 0)) return std::nullopt;
        }
        return std::nullopt;
    }

private:
    static constexpr unsigned char kNumber = 0, kBoolean = 1, kString = 2, kObject = 3, kNull = 5,
                                   kUndefined = 6, kReference = 7, kEcmaArray = 8, kObjectEnd = 9,
                                   kStrictArray = 10, kDate = 11, kLongString = 12;
    static constexpr int kDeepest = 16;

    bool Take(std::size_t count) {
        if (static_cast<std::size_t>(m_end - m_at) < count) return false;
        m_at += count;
        return true;
    }

    // A string whose length takes lengthSize bytes.
    bool String(std::size_t lengthSize, std::string_view& text) {
        if (!Take(lengthSize)) return false;
        const std::uint64_t length = BigEndian(m_at - lengthSize, lengthSize);
        if (static_cast<std::uint64_t>(m_end - m_at) < length) return false;
        text = std::string_view(reinterpret_cast<const char*>(m_at), length);
        m_at += length;
        return true;
    }

    bool SkipPairs(int depth) {
        for (int steps = 0; steps < kMostSteps; ++steps) {
            std::string_view key;
            if (!String(2, key) || !Take(1)) return false;
            if (key.empty() && m_at[-1] == kObjectEnd) return true;
            if (!SkipValue(m_at[-1], depth + 1)) return false;
        }
        return false;
    }

    bool SkipValue(unsigned char kind, int depth) {
        std::string_view ignored;
        if (depth > kDeepest) return false;
        switch (kind) {
            case kNumber:
                return Take(8);
            case kBoolean:
                return Take(1);
            case kString:
                return String(2, ignored);
            case kLongString:
                return String(4, ignored);
            case kNull:
            case kUndefined:
                return true;
            case kReference:
                return Take(2);
            case kDate:
                return Take(10);
            case kObject:
                return SkipPairs(depth);
            case kEcmaArray:
                return Take(4) && SkipPairs(depth);
            case kStrictArray: {
                if (!Take(4)) return false;
                const std::uint64_t count = BigEndian(m_at - 4, 4);
                for (std::uint64_t i = 0; i < count; ++i) {
                    if (i >= kMostSteps || !Take(1) || !SkipValue(m_at[-1], depth + 1))
                        return false;
                }
                return true;
            }
            default:
                return false;
        }
    }

    const unsigned char* m_at;
    const unsigned char* m_end;
};

std::optional<double> FlvSeconds(ByteFile& file) {
    unsigned char header[9];
    if (!file.Read(0, header, sizeof header)) return std::nullopt;
    constexpr unsigned char kScriptTag = 18;
    // Each tag: type, body size, time stamp, stream, body, and the size of the tag before.
    std::uint64_t at = BigEndian(header + 5, 4) + 4;
    for (int steps = 0; steps < 8; ++steps) {
        unsigned char tag[11];
        if (!file.Read(at, tag, sizeof tag)) return std::nullopt;
        const auto size = static_cast<std::uint32_t>(BigEndian(tag + 1, 3));
        if ((tag[0] & 0x1F) == kScriptTag) {
            if (size > kMostMetadataBytes) return std::nullopt;
            std::vector<unsigned char> body(size);
            if (!file.Read(at + sizeof tag, body.data(), size)) return std::nullopt;
            if (const std::optional<double> duration = AmfReader(body).MetadataDuration())
                return duration;
        }
        at += sizeof tag + size + 4;
    }
    return std::nullopt;
}

// ---- Matroska and WebM: EBML elements, an id and a size each written as a variable-length
// integer; Segment > Info > TimecodeScale and Duration.

constexpr std::uint64_t kEbmlHeader = 0x1A45DFA3, kSegment = 0x18538067, kInfo = 0x1549A966,
                        kCluster = 0x1F43B675, kTimecodeScale = 0x2AD7B1, kDuration = 0x4489;

struct Element {
    std::uint64_t id = 0;
    std::uint64_t body = 0;
    std::uint64_t end = 0;
    bool sizeUnknown = false;  // a live recording's segment: it runs to the end of the file
};

// A variable-length integer: its length is one more than the leading zero bits of its first
// byte. An id keeps the length marker; a size loses it, and all ones means "unknown".
std::optional<std::uint64_t> Vint(ByteFile& file, std::uint64_t& at, bool keepMarker,
                                  bool& allOnes) {
    unsigned char bytes[8];
    if (!file.Read(at, bytes, 1) || bytes[0] == 0) return std::nullopt;
    const int length = std::countl_zero(bytes[0]) + 1;
    if (!file.Read(at, bytes, static_cast<std::size_t>(length))) return std::nullopt;
    at += static_cast<std::uint64_t>(length);
    std::uint64_t value = BigEndian(bytes, static_cast<std::size_t>(length));
    const std::uint64_t valueBits = (std::uint64_t{1} << (7 * length)) - 1;
    allOnes = (value & valueBits) == valueBits;
    return keepMarker ? value : value & valueBits;
}

std::optional<Element> ElementAt(ByteFile& file, std::uint64_t at, std::uint64_t limit) {
    bool allOnes = false;
    Element element;
    const std::optional<std::uint64_t> id = Vint(file, at, true, allOnes);
    const std::optional<std::uint64_t> size = id ? Vint(file, at, false, allOnes) : std::nullopt;
    if (!size || at > limit) return std::nullopt;
    element.id = *id;
    element.body = at;
    element.sizeUnknown = allOnes;
    if (allOnes) {
        element.end = limit;
    } else {
        if (*size > limit - at) return std::nullopt;
        element.end = at + *size;
    }
    return element;
}

std::optional<double> InfoSeconds(ByteFile& file, const Element& info) {
    std::uint64_t scale = 1'000'000;  // nanoseconds per tick unless the file says otherwise
    std::optional<double> ticks;
    int steps = 0;
    for (std::uint64_t at = info.body; at < info.end;) {
        const std::optional<Element> element = ElementAt(file, at, info.end);
        if (!element || element->sizeUnknown || ++steps > kMostSteps) return std::nullopt;
        at = element->end;
        const std::uint64_t size = element->end - element->body;
        unsigned char bytes[8];
        if (element->id == kTimecodeScale && size >= 1 && size <= 8) {
            if (!file.Read(element->body, bytes, size)) return std::nullopt;
            scale = BigEndian(bytes, size);
        } else if (element->id == kDuration && (size == 4 || size == 8)) {
            if (!file.Read(element->body, bytes, size)) return std::nullopt;
            ticks = size == 8 ? BigEndianDouble(bytes)
                              : static_cast<double>(std::bit_cast<float>(
                                    static_cast<std::uint32_t>(BigEndian(bytes, 4))));
        }
    }
    if (!ticks) return std::nullopt;
    return Length(*ticks * static_cast<double>(scale) / 1e9);
}

std::optional<double> MatroskaSeconds(ByteFile& file) {
    const std::optional<Element> header = ElementAt(file, 0, file.Size());
    if (!header || header->id != kEbmlHeader || header->sizeUnknown) return std::nullopt;
    const std::optional<Element> segment = ElementAt(file, header->end, file.Size());
    if (!segment || segment->id != kSegment) return std::nullopt;
    // The segment's information comes before its first cluster in every file that states it.
    int steps = 0;
    for (std::uint64_t at = segment->body; at < segment->end && ++steps <= kMostSteps;) {
        const std::optional<Element> element = ElementAt(file, at, segment->end);
        if (!element || element->sizeUnknown || element->id == kCluster) return std::nullopt;
        if (element->id == kInfo) return InfoSeconds(file, *element);
        at = element->end;
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> StatedSoundSeconds(const std::string& videoPath) {
    ByteFile file(videoPath);
    unsigned char start[8];
    if (!file.Read(0, start, sizeof start)) return std::nullopt;
    if (std::memcmp(start, "FLV", 3) == 0) return FlvSeconds(file);
    if (BigEndian(start, 4) == kEbmlHeader) return MatroskaSeconds(file);
    if (StartsLikeMp4(start)) return Mp4Seconds(file);
    return std::nullopt;
}
