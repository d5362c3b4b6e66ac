#include "jobs/output_names.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "analysis/file_name.h"
#include "platform/paths.h"

namespace {

// Far beyond any real run; it only keeps a folder full of one title from looping for long.
constexpr int kMostNumbers = 9999;

std::string Numbered(const std::string& title, int number, std::size_t room) {
    std::string base = title;
    const std::string numbering = number == 1 ? std::string() : " (" + std::to_string(number) + ")";
    FitFileName(base, room + numbering.size());
    return base + numbering;
}

// Per folder, title and extensions: the first number past the bare title that was not a finished
// file when this process last looked; every number from 2 up to it was one. Many jobs of one
// title would otherwise look at every finished name again, each job, which grows with the
// square of their count. Parts are always looked at (one may be a part to continue), and a name
// is still held only by creating its part exclusively: this only spares looking again at files
// that were finished.
class FinishedNumbers final {
public:
    static std::string Key(const std::string& folder, const std::string& title,
                           const std::string& videoExtension, const std::string& audioExtension) {
        return folder + '\0' + title + '\0' + videoExtension + '\0' + audioExtension;
    }

    int FirstUnseen(const std::string& key) const {
        std::lock_guard lock(m_mutex);
        const auto found = m_firstUnseen.find(key);
        return found == m_firstUnseen.end() ? 2 : found->second;
    }

    void Seen(const std::string& key, int firstUnseen) {
        std::lock_guard lock(m_mutex);
        if (firstUnseen <= 2) {
            m_firstUnseen.erase(key);  // nothing to skip: titles without numbers are not kept
            return;
        }
        if (m_firstUnseen.size() >= kMostTitles)
            m_firstUnseen.clear();  // forgetting costs time, never a name
        m_firstUnseen[key] = firstUnseen;
    }

private:
    static constexpr std::size_t kMostTitles = 4096;

    mutable std::mutex m_mutex;
    std::unordered_map<std::string, int> m_firstUnseen;
};

FinishedNumbers& Finished() {
    static FinishedNumbers finished;
    return finished;
}

}  // namespace

std::string OutputNames::Path(const std::string& extension) const {
    return folder_ + platform::kPathSeparator + base_ + extension;
}

std::optional<OutputNames> OutputNames::Reserve(const std::string& folder, const std::string& title,
                                                const std::string& videoExtension,
                                                const std::string& audioExtension,
                                                std::string& errorText,
                                                const ResumeNote* resumable) {
    OutputNames names;
    names.folder_ = folder;
    names.title_ = title;
    names.videoExtension_ = videoExtension;
    names.audioExtension_ = audioExtension;
    const bool withAudio = !audioExtension.empty();
    // A kept part may get a note beside it, whose name is the longest of all.
    names.room_ = std::max(videoExtension.size(), audioExtension.size()) +
                  ResumeNotePath(std::string(kPartSuffix)).size();

    const auto finalTaken = [&] {
        return platform::FileExists(names.VideoPath()) ||
               (withAudio && platform::FileExists(names.AudioPath()));
    };
    // The bare title first, as it is the name wanted; then on from the first number not seen
    // finished, unless the one below it is gone (the folder changed): then from 2 again.
    const std::string key = FinishedNumbers::Key(folder, title, videoExtension, audioExtension);
    int resume = Finished().FirstUnseen(key);
    if (resume > 2) {
        names.base_ = Numbered(title, resume - 1, names.room_);
        if (!finalTaken()) resume = 2;
    }
    int firstUnseen = resume;

    for (int number = 1; number <= kMostNumbers; number = number == 1 ? resume : number + 1) {
        names.number_ = number;
        names.base_ = Numbered(title, number, names.room_);
        if (finalTaken()) {
            if (number == firstUnseen) ++firstUnseen;
            continue;
        }

        platform::FileOutcome outcome;
        names.videoFile_ = platform::OutputFile::CreateExclusive(names.VideoPartPath(), outcome);
        if (!names.videoFile_) {
            if (!outcome.nameTaken) {
                errorText = outcome.errorText;
                return std::nullopt;
            }
            if (!resumable || !names.TakeOverPart(*resumable)) continue;
            outcome = {};
            outcome.ok = true;
        } else {
            // A note left beside a part that is gone (deleted by hand) describes nothing now.
            platform::RemoveFile(ResumeNotePath(names.VideoPartPath()));
        }
        // Its existence holds the name; the converter writes it, while the job holds it.
        if (withAudio)
            names.audioFile_ =
                platform::ChildOutputFile::CreateExclusive(names.AudioPartPath(), outcome);
        // A job that finished between the look above and the creation has its final file now.
        if (outcome.ok && !finalTaken()) {
            Finished().Seen(key, firstUnseen);
            return names;
        }

        names.videoFile_.reset();
        if (names.continued_) {
            // The earlier part stays for whoever can take its name.
            WriteResumeNote(names.VideoPartPath(), *names.continued_);
            names.continued_.reset();
        } else {
            platform::RemoveFile(names.VideoPartPath());
        }
        if (outcome.ok) {
            names.audioFile_.reset();  // a held file cannot be removed on every system
            platform::RemoveFile(names.AudioPartPath());
        }
        if (!outcome.ok && !outcome.nameTaken) {
            errorText = outcome.errorText;
            return std::nullopt;
        }
    }
    Finished().Seen(key, firstUnseen);
    errorText = "No free file name for \"" + title + "\"";
    return std::nullopt;
}

// A part is taken over only when its note names the same video, quality and length, and only
// by the job that removes the note: a running job's part has none, and two jobs never both
// succeed in removing one. Whether the bytes still match the stream (its Last-Modified) is
// the server's to say, through If-Range.
bool OutputNames::TakeOverPart(const ResumeNote& wanted) {
    const std::string part = VideoPartPath();
    const std::optional<ResumeNote> note = ReadResumeNote(part);
    if (!note || note->address != wanted.address || note->format != wanted.format ||
        wanted.length == 0 || note->length != wanted.length) {
        return false;
    }
    if (!platform::RemoveFile(ResumeNotePath(part))) return false;
    platform::FileOutcome outcome;
    videoFile_ = platform::OutputFile::OpenToContinue(part, outcome);
    // A part that changed since its note was written is not the one the note describes.
    if (videoFile_ && videoFile_->Size() == note->held) {
        continued_ = note;
        return true;
    }
    // The part stays as a taken name, with no note: nobody continues it blindly.
    videoFile_.reset();
    return false;
}

std::optional<std::string> OutputNames::Publish(const std::string& extension,
                                                const platform::FileIdentity& made,
                                                std::string& errorText) const {
    const std::string part = Path(extension) + std::string(kPartSuffix);
    for (int number = number_; number <= kMostNumbers; ++number) {
        const std::string name =
            folder_ + platform::kPathSeparator + Numbered(title_, number, room_) + extension;
        // A later name whose part exists is another job's, which will want it.
        if (number != number_ && platform::FileExists(name + std::string(kPartSuffix))) continue;
        const platform::FileOutcome published = platform::PublishFile(part, made, name);
        if (published) return name;
        if (!published.nameTaken) {
            errorText = published.errorText;
            return std::nullopt;
        }
    }
    errorText = "No free file name for \"" + title_ + "\"";
    return std::nullopt;
}
