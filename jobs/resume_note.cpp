#include "jobs/resume_note.h"

#include <charconv>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace {

// Notes of the first form lack the ETag; they are still read, and only the second is written.
constexpr std::string_view kFirstLine = "Melodrift resume 2";
constexpr std::string_view kFirstLineWithoutTag = "Melodrift resume 1";
constexpr std::string_view kKeys[] = {
    "address=", "format=", "length=", "last-modified=", "held=", "etag="};
constexpr std::size_t kKeysWithoutTag = std::size(kKeys) - 1;
// Room for an address of several thousand bytes; a larger file is not a note, and a note
// that would be larger is not written.
constexpr std::size_t kLongestNote = 8 * 1024;

bool OneLine(const std::string& text) {
    return text.find_first_of("\r\n") == std::string::npos;
}

// A strong entity tag: its text in quotes, no quote within.
bool StrongTag(const std::string& tag) {
    return tag.size() >= 2 && tag.front() == '"' && tag.back() == '"' &&
           tag.find('"', 1) == tag.size() - 1;
}

bool Vouched(const std::string& lastModified, const std::string& entityTag) {
    return (!lastModified.empty() || !entityTag.empty()) &&
           (entityTag.empty() || StrongTag(entityTag));
}

template <class Number>
std::optional<Number> Whole(const std::string& text) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || next != end) return std::nullopt;
    return value;
}

}  // namespace

std::string ResumeNotePath(const std::string& partPath) {
    return partPath + ".resume";
}

bool WriteResumeNote(const std::string& partPath, const ResumeNote& note) {
    if (!OneLine(note.address) || !OneLine(note.lastModified) || !OneLine(note.entityTag) ||
        !Vouched(note.lastModified, note.entityTag) || note.length == 0 || note.held == 0) {
        return false;
    }
    const std::string values[] = {
        note.address,      std::to_string(note.format), std::to_string(note.length),
        note.lastModified, std::to_string(note.held),   note.entityTag};
    std::string text = std::string(kFirstLine) + "\n";
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
        text += std::string(kKeys[i]) + values[i] + "\n";
    if (text.size() > kLongestNote) return false;

    platform::FileOutcome outcome;
    auto file = platform::OutputFile::CreateExclusive(ResumeNotePath(partPath), outcome);
    if (!file) return false;
    if (file->Write(text.data(), text.size()) && file->Close()) return true;
    file.reset();
    platform::RemoveFile(ResumeNotePath(partPath));  // half a note must not stay
    return false;
}

std::optional<ResumeNote> ReadResumeNote(const std::string& partPath) {
    // Whoever can write to the folder may have put a FIFO, a link or a huge file there: the
    // note is read only as a small regular file, and never waited for.
    const std::optional<std::string> text =
        platform::ReadSmallFile(ResumeNotePath(partPath), kLongestNote);
    if (!text || !text->ends_with('\n')) return std::nullopt;

    std::vector<std::string> lines;
    std::istringstream stream(*text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    if (lines.empty()) return std::nullopt;
    const std::size_t keys = lines[0] == kFirstLine             ? std::size(kKeys)
                             : lines[0] == kFirstLineWithoutTag ? kKeysWithoutTag
                                                                : 0;
    if (keys == 0 || lines.size() != keys + 1) return std::nullopt;
    std::string values[std::size(kKeys)];
    for (std::size_t i = 0; i < keys; ++i) {
        if (!lines[i + 1].starts_with(kKeys[i])) return std::nullopt;
        values[i] = lines[i + 1].substr(kKeys[i].size());
    }
    const auto format = Whole<std::int32_t>(values[1]);
    const auto length = Whole<std::uint64_t>(values[2]);
    const auto held = Whole<std::uint64_t>(values[4]);
    if (!format || !length || *length == 0 || !Vouched(values[3], values[5]) || !held ||
        *held == 0) {
        return std::nullopt;
    }
    return ResumeNote{values[0], *format, *length, values[3], *held, values[5]};
}
