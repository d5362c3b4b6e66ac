// A save folder that others can write to: whatever they put under the names of a job's files
// (a FIFO, a link to a file elsewhere, a second name of such a file, a folder, another file in
// place of one the job made), the job writes nothing outside the folder, never waits on it,
// and never publishes it. The local video site over loopback, real ffmpeg, real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "app/settings.h"
#include "jobs/download_job.h"
#include "jobs/job_status.h"
#include "platform/file_system.h"
#include "tests/jobs/job_test_support.h"
#include "tests/support/request_header.h"
#include "tools/demosite/demosite.h"

namespace fs = std::filesystem;
using jobtest::TestWindow;

namespace {

constexpr const char* kCompleted = "Job completed successfully. Open the directory?";
constexpr const char* kFailed = "Download failed.";
constexpr int kBestVideo = 6;  // the video kind's "Best Available"
constexpr int kMp3ByCopy = 0;  // the audio kind's first quality: the MP3 sound copied out

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every name in the folder, with what it is: "file", "link", "fifo" or "folder".
std::map<std::string, std::string> EntriesIn(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const fs::file_status status = entry.symlink_status();
        entries[entry.path().filename().string()] = fs::is_symlink(status)     ? "link"
                                                    : fs::is_fifo(status)      ? "fifo"
                                                    : fs::is_directory(status) ? "folder"
                                                                               : "file";
    }
    return entries;
}

// What someone puts under a name of the job's.
enum class Plant { Fifo, Link, HardLink, Folder, OtherFile };

const char* NameOf(Plant plant) {
    switch (plant) {
        case Plant::Fifo:
            return "FIFO";
        case Plant::Link:
            return "symbolic link";
        case Plant::HardLink:
            return "hard link";
        case Plant::Folder:
            return "folder";
        case Plant::OtherFile:
            return "another file";
    }
    return "";
}

const char* KindOf(Plant plant) {
    switch (plant) {
        case Plant::Fifo:
            return "fifo";
        case Plant::Link:
            return "link";
        case Plant::Folder:
            return "folder";
        case Plant::HardLink:
        case Plant::OtherFile:
            return "file";
    }
    return "";
}

class PlantedFilesTest : public jobtest::SiteJobTest {
protected:
    void SetUp() override {
        SiteJobTest::SetUp();
        outside = temp.Path() / "outside";
        fs::create_directories(outside);
    }

    // A video of the sample of formatCode whose media address carries mediaQuery.
    std::string AddVideo(const std::string& id, int formatCode, const std::string& mediaQuery) {
        demosite::Video video;
        video.id = id;
        video.title = "Planted";
        video.formats = {formatCode};
        video.mediaQuery = mediaQuery;
        site->AddVideo(video);
        return site->WatchUrl(id);
    }

    // Puts plant at name in the save folder; what it refers to is the file "victim" outside
    // the folder, holding victimBytes (a hard link is a second name of that very file).
    void PlantAt(const std::string& name, Plant plant, const std::string& victimBytes) {
        const fs::path victim = outside / "victim";
        std::ofstream(victim, std::ios::binary | std::ios::trunc) << victimBytes;
        const fs::path at = out / name;
        switch (plant) {
            case Plant::Fifo:
                ASSERT_EQ(mkfifo(at.c_str(), 0666), 0);
                break;
            case Plant::Link:
                fs::create_symlink(victim, at);
                break;
            case Plant::HardLink:
                fs::create_hard_link(victim, at);
                break;
            case Plant::Folder:
                fs::create_directory(at);
                break;
            case Plant::OtherFile:
                std::ofstream(at, std::ios::binary) << victimBytes;
                break;
        }
    }

    // The Range header of each download request of the media ("(missing)" where none was sent).
    std::vector<std::string> MediaRanges() const {
        std::vector<std::string> ranges;
        for (const auto& request : site->Requests()) {
            if (request.target.starts_with("/videoplayback"))
                ranges.push_back(testsupport::RequestHeader(request, "Range"));
        }
        return ranges;
    }

    // An earlier run of the video that broke after 20000 bytes: leaves "Planted.mp4.part" and
    // its note, which the next job of the video would continue.
    void LeaveBrokenPart() {
        TestWindow window;
        std::unique_ptr<DownloadJob> job =
            jobtest::MakeJob(AddVideo("earlier", 18, "reset=20000"), kBestVideo, &window);
        job->retries = 0;
        EXPECT_FALSE(RunDownloadJob(std::move(job)).completed);
        ASSERT_TRUE(window.WaitForFinished(1));
        ASSERT_EQ(EntriesIn(out),
                  (std::map<std::string, std::string>{{"Planted.mp4.part", "file"},
                                                      {"Planted.mp4.part.resume", "file"}}));
        AddVideo("earlier", 18, "");
        site->ClearRecord();
    }

    fs::path outside;
};

// Something under the name of an earlier part's note, or of the part itself. A part is
// continued only through a note read as a small regular file (never waited for: a FIFO hung
// the job, and a Ctrl-C could no longer end the command line) and only when it is a regular
// file with no other name: a hard link made the job append into the file outside and publish
// it. Anything else is passed by: the job saves "Planted (2).mp4", exact, and leaves it alone.
TEST_F(PlantedFilesTest, APlantedNoteOrPartIsNeverFollowedWaitedOnOrWrittenThrough) {
    struct Case {
        const char* name;  // the earlier run's file that is replaced
        Plant plant;
        bool continued;  // the part is continued (what was planted is harmless)
    };
    const Case cases[] = {
        {"Planted.mp4.part.resume", Plant::Fifo, false},
        {"Planted.mp4.part.resume", Plant::Link, false},
        {"Planted.mp4.part.resume", Plant::HardLink, true},  // a note is only read: its text counts
        {"Planted.mp4.part.resume", Plant::Folder, false},
        {"Planted.mp4.part", Plant::Fifo, false},
        {"Planted.mp4.part", Plant::Link, false},
        {"Planted.mp4.part", Plant::HardLink, false},
        {"Planted.mp4.part", Plant::Folder, false},
    };
    int tried = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(NameOf(test.plant)) + " as " + test.name);
        fs::remove_all(out);
        fs::create_directories(out);
        LeaveBrokenPart();
        // The planted thing stands for what was there: a link or a second name reaches the very
        // bytes the earlier run left, now outside the folder.
        const std::string earlier = Contents(out / test.name);
        fs::remove(out / test.name);
        PlantAt(test.name, test.plant, earlier);

        TestWindow window;
        const DownloadJobOutcome outcome = Run(site->WatchUrl("earlier"), window);
        ++tried;
        EXPECT_TRUE(outcome.completed);
        EXPECT_EQ(window.CompletionQuestions(), std::vector<std::string>{kCompleted});
        EXPECT_EQ(Contents(outside / "victim"), earlier) << "the file outside the folder changed";
        const std::string saved = test.continued ? "Planted.mp4" : "Planted (2).mp4";
        EXPECT_TRUE(Contents(out / saved) == jobtest::SampleBytes(18));
        EXPECT_EQ(MediaRanges().back(), test.continued ? "bytes=20000-" : "(missing)");
        std::map<std::string, std::string> expected{{saved, "file"}};
        if (!test.continued) {
            expected[test.name] = KindOf(test.plant);
            // The part that was passed by keeps its note, unless the note was what was planted
            // or was taken away on the way to a part that was not one.
            if (test.name == std::string("Planted.mp4.part.resume"))
                expected["Planted.mp4.part"] = "file";
        }
        EXPECT_EQ(EntriesIn(out), expected);
    }
    RecordProperty("planted", tried);
}

// Once the job has made its part, someone moves it away and puts something in its place.
// What is there at the end is never published: a link or a second name of a file outside
// would have become the video (and a FIFO hung the job). The download fails, says why, and
// leaves what was planted as it is.
TEST_F(PlantedFilesTest, APartSwappedDuringTheDownloadIsNeverPublished) {
    const std::string url = AddVideo("swapped", 18, "");
    for (const Plant plant :
         {Plant::Fifo, Plant::Link, Plant::HardLink, Plant::Folder, Plant::OtherFile}) {
        SCOPED_TRACE(NameOf(plant));
        fs::remove_all(out);
        fs::create_directories(out);
        const std::string forged = jobtest::SampleBytes(18);  // looks like the stream in every way
        TestWindow window;
        bool swapped = false;
        window.OnRow([&](const std::string&) {
            swapped = true;
            fs::rename(out / "Planted.mp4.part", out / "moved away");
            PlantAt("Planted.mp4.part", plant, forged);
        });
        const DownloadJobOutcome outcome = Run(url, window);
        ASSERT_TRUE(swapped);
        EXPECT_FALSE(outcome.completed);
        EXPECT_EQ(window.Messages(), std::vector<std::string>{kFailed});
        const std::vector<std::string> texts = window.StatusTexts();
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
            return text.starts_with(platform::kReplacedFileText);
        }));
        EXPECT_EQ(Contents(outside / "victim"), forged);
        EXPECT_EQ(EntriesIn(out),
                  (std::map<std::string, std::string>{{"Planted.mp4.part", KindOf(plant)},
                                                      {"moved away", "file"}}));
        EXPECT_TRUE(Contents(out / "moved away") ==
                    jobtest::SampleBytes(18));  // the job's own bytes
    }
}

// Once the job has made the empty ".part" that holds the audio's name, someone removes it and
// puts something in its place. The converter writes only the file the job made and holds: it
// overwrote the file outside through a link or a second name before (and a FIFO hung it), and
// the link became the MP3. Now the conversion fails, the video is kept, and what was planted
// stays as it is.
TEST_F(PlantedFilesTest, TheConverterWritesOnlyTheFileTheJobMade) {
    g_settings.Type = 0;
    const std::string url = AddVideo("swapped-audio", 5, "");
    for (const Plant plant :
         {Plant::Fifo, Plant::Link, Plant::HardLink, Plant::Folder, Plant::OtherFile}) {
        SCOPED_TRACE(NameOf(plant));
        fs::remove_all(out);
        fs::create_directories(out);
        TestWindow window;
        bool swapped = false;
        window.OnRow([&](const std::string&) {
            swapped = true;
            fs::remove(out / "Planted.mp3.part");
            PlantAt("Planted.mp3.part", plant, "precious");
        });
        const DownloadJobOutcome outcome = Run(url, window, kMp3ByCopy);
        ASSERT_TRUE(swapped);
        EXPECT_FALSE(outcome.completed);
        EXPECT_EQ(outcome.end, JobEnd::ConversionFailed);
        const std::string video = (out / "Planted.flv").string();
        EXPECT_EQ(
            window.Messages(),
            std::vector<std::string>{"Converting the audio failed. The video is kept at " + video});
        const std::vector<std::string> texts = window.StatusTexts();
        EXPECT_TRUE(std::find(texts.begin(), texts.end(), platform::kReplacedFileText) !=
                    texts.end());
        EXPECT_EQ(Contents(outside / "victim"), "precious");
        EXPECT_EQ(EntriesIn(out),
                  (std::map<std::string, std::string>{{"Planted.mp3.part", KindOf(plant)},
                                                      {"Planted.flv", "file"}}));
        EXPECT_TRUE(Contents(out / "Planted.flv") == jobtest::SampleBytes(5));
    }
}

// A file that takes the final name once the job has reserved it does not turn a finished download
// into a failure: the video takes the next free name, the status line names it, and the file
// that came first is untouched. For music both the video and the audio move on.
TEST_F(PlantedFilesTest, ANameTakenDuringTheDownloadGivesTheNextFreeName) {
    struct Case {
        const char* name;
        int kind;  // 1 video, 0 audio
        std::vector<std::string> taken;
        std::set<std::string> after;
        std::vector<std::string> files;  // the outcome's
    };
    const Case cases[] = {
        {"video", 1, {"Planted.mp4"}, {"Planted.mp4", "Planted (2).mp4"}, {"Planted (2).mp4"}},
        {"video, next taken too",
         1,
         {"Planted.mp4", "Planted (2).mp4", "Planted (3).mp4.part"},
         {"Planted.mp4", "Planted (2).mp4", "Planted (3).mp4.part", "Planted (4).mp4"},
         {"Planted (4).mp4"}},
        {"audio",
         0,
         {"Planted.flv", "Planted.mp3"},
         {"Planted.flv", "Planted.mp3", "Planted (2).flv", "Planted (2).mp3"},
         {"Planted (2).mp3", "Planted (2).flv"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(out);
        fs::create_directories(out);
        g_settings.Type = test.kind;
        const int code = test.kind == 1 ? 18 : 5;
        const std::string url = AddVideo("taken", code, "");
        TestWindow window;
        bool taken = false;
        window.OnRow([&](const std::string&) {
            taken = true;
            for (const std::string& name : test.taken)
                std::ofstream(out / name) << "first " << name;
        });
        const DownloadJobOutcome outcome =
            Run(url, window, test.kind == 1 ? kBestVideo : kMp3ByCopy);
        ASSERT_TRUE(taken);
        EXPECT_TRUE(outcome.completed);
        std::set<std::string> names;
        for (const auto& [name, kind] : EntriesIn(out)) names.insert(name);
        EXPECT_EQ(names, test.after);
        std::vector<std::string> files;
        for (const std::string& file : outcome.files)
            files.push_back(fs::path(file).filename().string());
        EXPECT_EQ(files, test.files);
        for (const std::string& name : test.taken) EXPECT_EQ(Contents(out / name), "first " + name);
        const std::string video = test.kind == 1 ? files.front() : files.back();
        EXPECT_TRUE(Contents(out / video) == jobtest::SampleBytes(code));
        const std::string said = "Another file took the name \"" +
                                 std::string(test.kind == 1 ? "Planted.mp4" : "Planted.flv") +
                                 "\" meanwhile; saved as " + (out / video).string();
        const std::vector<std::string> texts = window.StatusTexts();
        EXPECT_TRUE(std::find(texts.begin(), texts.end(), said) != texts.end()) << said;
    }
}

}  // namespace
