// The Main page's rules without a window: what it starts from, its quality lists, the job it
// follows, the links it takes and the limit it keeps. The page under test draws into a view that
// copies only the parts the presenter names, so a change the presenter forgets to name shows as
// a page that differs from its state.
#include "presenters/main_page_presenter.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/settings.h"
#include "jobs/quality_lists.h"

namespace {

// What a view shows: the parts it was told to redraw, copied from the state.
class DrawnPage final : public MainPageView {
public:
    void Show(const MainPageState& state, unsigned changed) override {
        if (changed & kPageAddress) drawn.address = state.address;
        if (changed & kPageSaveFolder) drawn.saveFolder = state.saveFolder;
        if (changed & kPageKind) {
            drawn.kindButton = state.kindButton;
            drawn.kind = state.kind;
            drawn.qualities = state.qualities;
            drawn.getVideoShown = state.getVideoShown;
        }
        if (changed & kPageQuality) drawn.quality = state.quality;
        if (changed & kPageGetVideo) drawn.getVideo = state.getVideo;
        if (changed & kPageStatus) drawn.status = state.status;
        if (changed & kPageBar) {
            drawn.barBusy = state.barBusy;
            drawn.barValue = state.barValue;
        }
        if (changed & kPageButtons) {
            drawn.stopEnabled = state.stopEnabled;
            drawn.downloadEnabled = state.downloadEnabled;
        }
    }
    void Tell(PageMessage message, std::string_view text) override {
        told.emplace_back(message, std::string(text));
    }

    MainPageState drawn;
    std::vector<std::pair<PageMessage, std::string>> told;
};

// The session as the page sees it, with the answers a case wants.
class Jobs final : public PageJobs {
public:
    bool AtLimit() const override { return atLimit; }
    JobQueue::Placed StartNow(NewJob job) override {
        started.push_back(job);
        return placed;
    }
    JobQueue::Placed Add(NewJob job) override {
        added.push_back(job);
        return JobQueue::Placed::Started;
    }
    JobId Followed() const override { return followed; }
    bool Stop(JobId job) override {
        stopped.push_back(job);
        return true;
    }

    bool atLimit = false;
    JobQueue::Placed placed = JobQueue::Placed::Started;
    JobId followed = 0;
    std::vector<NewJob> started;
    std::vector<NewJob> added;
    std::vector<JobId> stopped;
};

void ExpectDrawnAsHeld(const DrawnPage& view, const MainPageState& state) {
    const MainPageState& drawn = view.drawn;
    EXPECT_EQ(drawn.address, state.address);
    EXPECT_EQ(drawn.saveFolder, state.saveFolder);
    EXPECT_EQ(drawn.kindButton, state.kindButton);
    EXPECT_EQ(drawn.kind, state.kind);
    EXPECT_EQ(drawn.qualities.data(), state.qualities.data());
    EXPECT_EQ(drawn.quality, state.quality);
    EXPECT_EQ(drawn.getVideoShown, state.getVideoShown);
    EXPECT_EQ(drawn.getVideo, state.getVideo);
    EXPECT_EQ(drawn.status, state.status);
    EXPECT_EQ(drawn.barBusy, state.barBusy);
    EXPECT_EQ(drawn.barValue, state.barValue);
    EXPECT_EQ(drawn.stopEnabled, state.stopEnabled);
    EXPECT_EQ(drawn.downloadEnabled, state.downloadEnabled);
}

class MainPage : public ::testing::Test {
protected:
    void SetUp() override {
        g_settings.Type = 0;
        g_settings.DelVideoCheck = 0;
        g_settings.SetSavedDir("/music");
    }
    void TearDown() override { ExpectDrawnAsHeld(view, page.State()); }

    DrawnPage view;
    Jobs jobs;
    MainPagePresenter page{view, jobs};
};

JobEnded Ended(JobId job) {
    JobEnded ended;
    ended.finish.job = job;
    return ended;
}

JobStatus Status(JobId job, JobStatus::Kind kind, std::string text, int percent = -1,
                 std::optional<std::uint64_t> size = std::nullopt) {
    JobStatus status;
    status.job = job;
    status.kind = kind;
    status.text = std::move(text);
    status.percent = percent;
    if (size) {
        status.transfer.emplace();
        status.transfer->size = *size;
    }
    return status;
}

}  // namespace

TEST_F(MainPage, StartsFromTheSettings) {
    const struct {
        int type;
        int keepVideo;
        int kindButton;
        bool video;
        int quality;
    } cases[] = {
        {0, 0, 0, false, kDefaultAudioQuality},
        {1, 1, 1, true, kDefaultVideoQuality},
        {0, 1, 0, false, kDefaultAudioQuality},
        {7, 0, -1, false, kDefaultAudioQuality},  // a stored value no button stands for
        {-1, 1, -1, false, kDefaultAudioQuality},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        g_settings.Type = c.type;
        g_settings.DelVideoCheck = c.keepVideo;
        g_settings.SetSavedDir("/some/folder");
        DrawnPage fresh;
        MainPagePresenter presenter(fresh, jobs);
        presenter.Init();
        const MainPageState& state = presenter.State();
        EXPECT_EQ(state.kindButton, c.kindButton);
        EXPECT_EQ(state.kind, c.video ? 1 : 0);
        EXPECT_EQ(state.qualities.data(),
                  c.video ? kVideoQualities.data() : kAudioQualities.data());
        EXPECT_EQ(state.quality, c.quality);
        EXPECT_EQ(state.getVideoShown, !c.video);
        EXPECT_EQ(state.getVideo, c.keepVideo == 1);
        EXPECT_EQ(state.saveFolder, "/some/folder");
        EXPECT_EQ(state.status, "Ready.");
        EXPECT_FALSE(state.stopEnabled);
        EXPECT_TRUE(state.downloadEnabled);
        EXPECT_FALSE(state.barBusy);
        EXPECT_EQ(state.barValue, 0);
        ExpectDrawnAsHeld(fresh, state);
        EXPECT_EQ(g_settings.Type.load(), c.type);  // starting does not rewrite the setting
    }
}

// Each kind button refills the list with its own default entry; the kind is kept at once.
TEST_F(MainPage, KindButtonsRefillTheList) {
    page.Init();
    page.PickQuality(4);
    const struct {
        int kind;
        int storedType;
        const std::string_view* list;
        int quality;
        bool getVideoShown;
    } steps[] = {
        {1, 1, kVideoQualities.data(), kDefaultVideoQuality, false},
        {1, 1, kVideoQualities.data(), kDefaultVideoQuality, false},
        {0, 0, kAudioQualities.data(), kDefaultAudioQuality, true},
    };
    for (const auto& step : steps) {
        page.ChooseKind(step.kind);
        EXPECT_EQ(g_settings.Type.load(), step.storedType);
        EXPECT_EQ(page.State().kindButton, step.kind);
        EXPECT_EQ(page.State().qualities.data(), step.list);
        EXPECT_EQ(page.State().quality, step.quality);
        EXPECT_EQ(page.State().getVideoShown, step.getVideoShown);
        ExpectDrawnAsHeld(view, page.State());
        page.PickQuality(2);
    }
    page.SetGetVideo(true);
    EXPECT_EQ(g_settings.DelVideoCheck.load(), 1);
    EXPECT_TRUE(page.State().getVideo);
    page.SetGetVideo(false);
    EXPECT_EQ(g_settings.DelVideoCheck.load(), 0);
}

// Until the user names a folder, the box shows the desktop's music folder for music and its
// videos folder for video; a folder typed into the box, or one the settings hold, stays.
TEST_F(MainPage, DefaultFolderFollowsTheKind) {
    const std::string music = DefaultSaveFolder(0), videos = DefaultSaveFolder(1);
    ASSERT_NE(music, videos);
    g_settings.ForgetSavedDir(0);
    page.Init();
    EXPECT_EQ(page.State().saveFolder, music);
    page.ChooseKind(1);
    EXPECT_EQ(page.State().saveFolder, videos);
    EXPECT_EQ(g_settings.GetSavedDir(), videos);
    ExpectDrawnAsHeld(view, page.State());
    page.ChooseKind(0);
    EXPECT_EQ(page.State().saveFolder, music);

    // Typed but not yet used: the user's.
    page.SetSaveFolder("/typed");
    page.ChooseKind(1);
    EXPECT_EQ(page.State().saveFolder, "/typed");

    // Used by a start: the settings hold it from now on.
    page.SetSaveFolder(videos);
    page.Download();
    page.ChooseKind(0);
    EXPECT_EQ(page.State().saveFolder, videos);
    EXPECT_EQ(g_settings.GetSavedDir(), videos);
}

// "Download and Convert!": one job as the page shows it, or the limit's message and nothing else.
TEST_F(MainPage, DownloadStartsOneJobOrSaysWhyNot) {
    const struct {
        const char* what;
        bool atLimit;
        JobQueue::Placed placed;
        bool tried;
        bool following;  // the page shows the start
        bool folderStored;
    } cases[] = {
        {"started", false, JobQueue::Placed::Started, true, true, true},
        {"at the limit", true, JobQueue::Placed::Started, false, false, false},
        {"no thread", false, JobQueue::Placed::NotStarted, true, false, true},
        {"full after all", false, JobQueue::Placed::Full, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_settings.SetSavedDir("/music");
        g_settings.Type = 1;
        Jobs session;
        session.atLimit = c.atLimit;
        session.placed = c.placed;
        DrawnPage shown;
        MainPagePresenter presenter(shown, session);
        presenter.Init();
        presenter.SetAddress("http://videos.test/watch?v=abc");
        presenter.SetSaveFolder("/videos");
        presenter.PickQuality(3);
        presenter.Download();

        if (c.tried) {
            ASSERT_EQ(session.started.size(), 1u);
            EXPECT_EQ(session.started[0],
                      (PageJobs::NewJob{"http://videos.test/watch?v=abc", 3, 1, "/videos"}));
        } else {
            EXPECT_TRUE(session.started.empty());
        }
        if (c.atLimit) {
            ASSERT_EQ(shown.told.size(), 1u);
            EXPECT_EQ(shown.told[0],
                      std::make_pair(PageMessage::LimitReached,
                                     std::string("Reach the Max avaliable threads.")));
        } else {
            EXPECT_TRUE(shown.told.empty());
        }
        EXPECT_EQ(presenter.State().status,
                  c.following ? "Starting Analysis. Please wait.." : "Ready.");
        EXPECT_EQ(presenter.State().stopEnabled, c.following);
        EXPECT_EQ(g_settings.GetSavedDir(), c.folderStored ? "/videos" : "/music");
        ExpectDrawnAsHeld(shown, presenter.State());
    }
}

// Links given as text: which become jobs, which are refused, and when one becomes the address.
TEST_F(MainPage, TakesWebLinksAndNamesTheRest) {
    const struct {
        const char* text;
        bool oneFillsTheBox;
        bool filled;
        std::string address;
        std::vector<std::string> jobs;
        std::string refusal;  // empty: no message
    } cases[] = {
        {"http://a.test/watch?v=1", true, true, "http://a.test/watch?v=1", {}, ""},
        {"http://a.test/watch?v=1", false, false, "typed", {"http://a.test/watch?v=1"}, ""},
        {"http://a.test/1\nhttps://b.test/2",
         true,
         false,
         "typed",
         {"http://a.test/1", "https://b.test/2"},
         ""},
        {"ftp://x.test/f http://a.test/1",
         true,
         true,
         "http://a.test/1",
         {},
         "Only http and https links can be downloaded. Skipped:\nftp://x.test/f"},
        {"file:///etc/passwd\n# a comment\n\n",
         false,
         false,
         "typed",
         {},
         "Only http and https links can be downloaded. Skipped:\nfile:///etc/passwd"},
        {"", true, false, "typed", {}, ""},
        {"http:///nothing",
         false,
         false,
         "typed",
         {},
         "Only http and https links can be downloaded. Skipped:\nhttp:///nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        g_settings.SetSavedDir("/music");
        Jobs session;
        DrawnPage shown;
        MainPagePresenter presenter(shown, session);
        presenter.Init();
        presenter.SetAddress("typed");
        presenter.SetSaveFolder("/links");
        presenter.PickQuality(5);
        EXPECT_EQ(presenter.TakeLinks(c.text, c.oneFillsTheBox), c.filled);
        EXPECT_EQ(presenter.State().address, c.address);
        std::vector<PageJobs::NewJob> expected;
        for (const std::string& link : c.jobs) expected.push_back({link, 5, 0, "/links"});
        EXPECT_EQ(session.added, expected);
        EXPECT_TRUE(session.started.empty());
        // Starting links stores the folder as the button does; taking none leaves it.
        EXPECT_EQ(g_settings.GetSavedDir(), c.jobs.empty() ? "/music" : "/links");
        if (c.refusal.empty()) {
            EXPECT_TRUE(shown.told.empty());
        } else {
            ASSERT_EQ(shown.told.size(), 1u);
            EXPECT_EQ(shown.told[0], std::make_pair(PageMessage::SkippedLinks, c.refusal));
        }
        ExpectDrawnAsHeld(shown, presenter.State());
    }
}

// The page follows the job that claimed a slot last: its words, its bar and its Stop; other
// jobs' words and ends leave the page alone.
TEST_F(MainPage, FollowsTheJobStartedLast) {
    page.Init();
    page.PickQuality(2);
    page.SetAddress("http://a.test/1");
    page.Download();
    using Kind = JobStatus::Kind;
    const struct {
        const char* what;
        JobId followed;
        std::optional<JobStatus> status;
        std::optional<JobId> ended;
        bool download;  // "Download and Convert!" clicked
        std::string text;
        bool busy;
        int value;
        bool stop;
    } steps[] = {
        {"the first word",
         1,
         Status(1, Kind::Text, "Analysing"),
         {},
         false,
         "Analysing",
         false,
         0,
         true},
        {"progress",
         1,
         Status(1, Kind::Progress, "Downloading 50%", 50, 100),
         {},
         false,
         "Downloading 50%",
         false,
         50,
         true},
        {"another job's word",
         1,
         Status(2, Kind::Progress, "other 90%", 90, 100),
         {},
         false,
         "Downloading 50%",
         false,
         50,
         true},
        {"another job's end", 1, {}, 2, false, "Downloading 50%", false, 50, true},
        {"a later job claims a slot",
         2,
         Status(2, Kind::Progress, "second 10%", 10, 100),
         {},
         false,
         "second 10%",
         false,
         10,
         true},
        {"a start while it runs",
         2,
         {},
         {},
         true,
         "Starting Analysis. Please wait..",
         false,
         0,
         true},
        {"the earlier job's end",
         2,
         {},
         1,
         false,
         "Starting Analysis. Please wait..",
         false,
         0,
         true},
        {"its bar moves on",
         2,
         Status(2, Kind::Progress, "second 20%", 20, 100),
         {},
         false,
         "second 20%",
         false,
         20,
         true},
        {"no length: busy",
         2,
         Status(2, Kind::Progress, "second, size unknown", -1, 0),
         {},
         false,
         "second, size unknown",
         true,
         0,
         true},
        {"still busy",
         2,
         Status(2, Kind::Progress, "second, more", -1, 0),
         {},
         false,
         "second, more",
         true,
         0,
         true},
        {"a text ends the busy bar",
         2,
         Status(2, Kind::Text, "Converting"),
         {},
         false,
         "Converting",
         false,
         0,
         true},
        {"its end", 2, {}, 2, false, "Ready.", false, 0, false},
        {"a queued job's first word enables Stop",
         3,
         Status(3, Kind::Text, "Analysing"),
         {},
         false,
         "Analysing",
         false,
         0,
         true},
        {"its end", 3, {}, 3, false, "Ready.", false, 0, false},
        {"a job whose first word is its last",
         4,
         Status(4, Kind::Last, "Download failed."),
         {},
         false,
         "Download failed.",
         false,
         0,
         false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        jobs.followed = step.followed;
        if (step.status) page.OnStatus(*step.status);
        if (step.ended) page.OnEnded(Ended(*step.ended));
        if (step.download) page.Download();
        EXPECT_EQ(page.State().status, step.text);
        EXPECT_EQ(page.State().barBusy, step.busy);
        EXPECT_EQ(page.State().barValue, step.value);
        EXPECT_EQ(page.State().stopEnabled, step.stop);
        ExpectDrawnAsHeld(view, page.State());
    }
}

// The format choice may move the list to a lower quality; the followed job's end puts back the
// entry it was started with.
TEST_F(MainPage, EndPutsBackTheStartedEntry) {
    page.Init();
    page.PickQuality(5);
    jobs.followed = 7;
    page.Download();
    page.OnQualityChosen(7, 3);
    EXPECT_EQ(page.State().quality, 3);
    page.PickQuality(0);  // the user's own change meanwhile
    page.OnEnded(Ended(7));
    EXPECT_EQ(page.State().quality, 5);

    page.StopFollowed();
    EXPECT_EQ(jobs.stopped, std::vector<JobId>{7});
}

// While the window closes the followed job's last word stays on the status line.
TEST_F(MainPage, ClosingKeepsTheLastWord) {
    page.Init();
    jobs.followed = 3;
    page.Download();
    page.OnStatus(Status(3, JobStatus::Kind::Progress, "Downloading 40%", 40, 100));
    page.SetClosing(true);
    page.OnStatus(Status(3, JobStatus::Kind::Last, "Download canceled by user."));
    page.OnEnded(Ended(3));
    EXPECT_EQ(page.State().status, "Download canceled by user.");
    EXPECT_EQ(page.State().barValue, 40);
    EXPECT_FALSE(page.State().stopEnabled);

    page.SetClosing(false);
    jobs.followed = 4;
    page.Download();
    page.OnEnded(Ended(4));
    EXPECT_EQ(page.State().status, "Ready.");
}

// "Download again" from the grid saves into the folder the page names now, and keeps it.
TEST_F(MainPage, JobsStartedElsewhereSaveToThePagesFolder) {
    page.Init();
    page.SetSaveFolder("/elsewhere");
    EXPECT_EQ(page.SaveFolder(), "/elsewhere");
    EXPECT_EQ(g_settings.GetSavedDir(), "/elsewhere");
}

// The clipboard fills the address box only with a single web link, only when the user comes
// back from another program, and never over what the user typed.
TEST_F(MainPage, ClipboardFillsOnlyAnUntouchedBoxWithOneLink) {
    using Activation = MainPagePresenter::Activation;
    constexpr Activation elsewhere = Activation::FromElsewhere;
    struct Case {
        const char* name;
        const char* typed;   // the user's text before the offer; nullptr: nothing typed
        const char* pasted;  // an offer taken before the user typed; nullptr: none
        const char* clipboard;
        Activation activation;
        const char* address;  // the box afterwards
    };
    const Case cases[] = {
        {"a link into an empty box", nullptr, nullptr, "https://b.test/watch?v=1", elsewhere,
         "https://b.test/watch?v=1"},
        {"blanks around the link go", nullptr, nullptr, "  http://b.test/v\n", elsewhere,
         "http://b.test/v"},
        {"plain text", nullptr, nullptr, "Meeting notes: call Anna at 3pm", elsewhere, ""},
        {"two lines, two links", nullptr, nullptr, "http://b.test/1\nhttp://b.test/2", elsewhere,
         ""},
        {"a link and a word", nullptr, nullptr, "http://b.test/1\nnotes", elsewhere, ""},
        {"another scheme", nullptr, nullptr, "ftp://b.test/v", elsewhere, ""},
        {"own box closing", nullptr, nullptr, "http://b.test/v", Activation::FromOwnWindow, ""},
        {"typed link kept", "http://typed.test/v", nullptr, "http://b.test/v", elsewhere,
         "http://typed.test/v"},
        {"typed text kept", "my notes", nullptr, "http://b.test/v", elsewhere, "my notes"},
        {"last paste replaced", nullptr, "http://b.test/old", "http://b.test/new", elsewhere,
         "http://b.test/new"},
        {"edited paste kept", "http://b.test/old2", "http://b.test/old", "http://b.test/new",
         elsewhere, "http://b.test/old2"},
        {"cleared box filled", "", "http://b.test/old", "http://b.test/new", elsewhere,
         "http://b.test/new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnPage drawnPage;
        MainPagePresenter fresh(drawnPage, jobs);
        fresh.Init();
        if (c.pasted) fresh.OfferClipboard(c.pasted, elsewhere);
        if (c.typed) fresh.SetAddress(c.typed);
        fresh.OfferClipboard(c.clipboard, c.activation);
        EXPECT_EQ(fresh.State().address, c.address);
        EXPECT_EQ(drawnPage.drawn.address, c.address);
    }
}
