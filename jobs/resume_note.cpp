#include "jobs/resume_note.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace {

constexpr std::string_view kFirstLine = "Melodrift resume 1";
constexpr std::string_view kKeys[] = {"address=", "format=", "length=", "last-modified=", "held="};
// Far beyond any note; a larger file is not one.
constexpr std::size_t kLongestNote = 64 * 1024;

bool OneLine(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

template <class Number>
std::optional<Number> Whole(const std::string& text) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || next != end) return std::nullopt;
    return value;
}

}  // namespace

std::string ResumeNotePath(const std::string& partPath) { return partPath + ".resume"; }

bool WriteResumeNote(const std::string& partPath, const ResumeNote& note) {
    if (!OneLine(note.address) || !OneLine(note.lastModified) || note.lastModified.empty() || note.length == 0 ||
        note.held == 0) {
        return false;
    }
    const std::string values[] = {note.address, std::to_string(note.format), std::to_string(note.length),
                                  note.lastModified, std::to_string(note.held)};
    std::string text = std::string(kFirstLine) + "\n";
    for (std::size_t i = 0; i < std::size(kKeys); ++i) text += std::string(kKeys[i]) + values[i] + "\n";

    platform::FileOutcome outcome;
    auto file = platform::OutputFile::CreateExclusive(ResumeNotePath(partPath), outcome);
    if (!file) return false;
    if (file->Write(text.data(), text.size()) && file->Close()) return true;
    file.reset();
    platform::RemoveFile(ResumeNotePath(partPath));  // half a note must not stay
    return false;
}

std::optional<ResumeNote> ReadResumeNote(const std::string& partPath) {
    std::ifstream in(platform::PathFromUtf8(ResumeNotePath(partPath)), std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(kLongestNote + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kLongestNote || !text.ends_with('\n')) return std::nullopt;

    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    if (lines.size() != std::size(kKeys) + 1 || lines[0] != kFirstLine) return std::nullopt;
    std::string values[std::size(kKeys)];
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        if (!lines[i + 1].starts_with(kKeys[i])) return std::nullopt;
        values[i] = lines[i + 1].substr(kKeys[i].size());
    }
    const auto format = Whole<std::int32_t>(values[1]);
    const auto length = Whole<std::uint64_t>(values[2]);
    const auto held = Whole<std::uint64_t>(values[4]);
    if (!format || !length || *length == 0 || values[3].empty() || !held || *held == 0) return std::nullopt;
    return ResumeNote{values[0], *format, *length, values[3], *held};
}
