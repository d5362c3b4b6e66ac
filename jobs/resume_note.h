#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What a download that ended early leaves beside its ".part", so that a later job of the same
// video can continue it: "Title.mp4.part.resume". The part alone proves nothing (it may be a
// running job's, here or in another process); only a job that ended writes a note, and a job
// takes a part over only by removing its note, which one job alone can do.
struct ResumeNote {
    std::string address;         // the watch page's address, as the job was given it
    std::int32_t format = 0;     // the quality level that supplied the stream
    std::uint64_t length = 0;    // the stream's length, as its answer gave it
    std::string lastModified;    // the Last-Modified of the answer the part's bytes came from
    std::uint64_t held = 0;      // the part's size when the note was written
    std::string entityTag = {};  // that answer's strong ETag, quotes included; empty when none
};

std::string ResumeNotePath(const std::string& partPath);
// Writes the note of partPath; false when one is there already or it cannot be written whole.
// A part without a validator (a Last-Modified or a strong ETag) or a length is never
// continued, so it gets no note.
bool WriteResumeNote(const std::string& partPath, const ResumeNote& note);
// The note of partPath; nullopt when there is none or it is not one this program wrote.
std::optional<ResumeNote> ReadResumeNote(const std::string& partPath);
