#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "jobs/resume_note.h"
#include "platform/file_system.h"

// The names of a job's files in the save folder. A stream is written under its final name plus
// this suffix and takes the final name only once complete.
inline constexpr std::string_view kPartSuffix = ".part";

// A base name held for one job: "Title", else the first free "Title (2)", "Title (3)", ...
// A name is taken while its final file or its ".part" exists, so names held by jobs of this
// process, of other processes and by left-over parts are all respected, and reserving is an
// exclusive creation: two jobs never get one name.
class OutputNames final {
public:
    // Holds a base for the video and, when audioExtension is not empty, for the audio file too:
    // both ".part" files are created. Fails with the system's text when no name can be made.
    // With resumable, a name whose ".part" an earlier job of that video left (its note says so)
    // is taken over instead of passed by: Continued() then holds the note.
    static std::optional<OutputNames> Reserve(const std::string& folder, const std::string& title,
                                              const std::string& videoExtension,
                                              const std::string& audioExtension,
                                              std::string& errorText,
                                              const ResumeNote* resumable = nullptr);

    const std::string& Base() const { return base_; }  // "Title (2)"
    std::string VideoName() const { return base_ + videoExtension_; }
    std::string VideoPath() const { return Path(videoExtension_); }
    std::string AudioPath() const { return Path(audioExtension_); }
    std::string VideoPartPath() const { return VideoPath() + std::string(kPartSuffix); }
    std::string AudioPartPath() const { return AudioPath() + std::string(kPartSuffix); }

    // The video's ".part", open for writing; the first call takes it.
    std::unique_ptr<platform::OutputFile> TakeVideoFile() { return std::move(videoFile_); }
    // The audio's ".part", held for the converter to write; the first call takes it.
    std::unique_ptr<platform::ChildOutputFile> TakeAudioFile() { return std::move(audioFile_); }

    // Gives the finished part of the given extension, the file made as `made`, the final name
    // this job holds; when something took that name meanwhile, the next free numbered one.
    // The final path used, or nothing with errorText (the part then stays as it is).
    std::optional<std::string> Publish(const std::string& extension,
                                       const platform::FileIdentity& made,
                                       std::string& errorText) const;
    // The note of the earlier part this job continues; empty for a new part.
    const std::optional<ResumeNote>& Continued() const { return continued_; }

private:
    std::string Path(const std::string& extension) const;
    bool TakeOverPart(const ResumeNote& wanted);

    std::string folder_;
    std::string title_;
    int number_ = 1;        // the numbering of base_
    std::size_t room_ = 0;  // what a name leaves for its extension and suffixes
    std::string base_;
    std::string videoExtension_;
    std::string audioExtension_;
    std::unique_ptr<platform::OutputFile> videoFile_;
    std::unique_ptr<platform::ChildOutputFile> audioFile_;
    std::optional<ResumeNote> continued_;
};
