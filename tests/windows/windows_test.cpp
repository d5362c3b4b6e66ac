// The Windows side of the platform layer and the job's file handling, run under Wine.
#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>
#include <wininet.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "jobs/converter.h"
#include "jobs/download_job.h"
#include "jobs/output_format.h"
#include "net/retry_policy.h"
#include "net/web_grab.h"
#include "platform/file_system.h"
#include "platform/http.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/process_win.h"
#include "platform/utf16.h"
#include "site.h"

namespace {

using platform::Utf8ToWide;
using platform::WideToUtf8;

// A fresh folder under %TEMP% whose name is not ASCII, removed with everything in it.
class WideTempFolder {
public:
    WideTempFolder() {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        path_ = std::filesystem::path(base) /
                (L"melodrift-t\u00e9st-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++count_));
        std::filesystem::create_directories(path_);
    }
    ~WideTempFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    std::string Utf8() const { return WideToUtf8(path_.wstring()); }
    const std::filesystem::path& Path() const { return path_; }

private:
    static inline int count_ = 0;
    std::filesystem::path path_;
};

bool IsFolderW(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadFileW(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string SystemText(DWORD code) {
    wchar_t text[512] = {};
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, text, 512, nullptr);
    while (length > 0 &&
           (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' '))
        --length;
    return WideToUtf8(std::wstring_view(text, length));
}

// ---- The save folder: both separators, roots kept whole, names outside the code page ----

TEST(SaveDirectory, MakesEveryMissingLevelWhateverTheSeparatorOrScript) {
    WideTempFolder temp;
    const std::string root = temp.Utf8();
    struct Case {
        std::string path;       // as the user typed it
        std::wstring expected;  // the folder that must exist afterwards
    };
    const std::wstring wroot = temp.Path().wstring();
    const std::vector<Case> cases = {
        {root + "\\n1\\n2\\n3", wroot + L"\\n1\\n2\\n3"},
        {root + "/s1/s2/s3", wroot + L"\\s1\\s2\\s3"},
        {root + "\\mixed/m2\\m3\\", wroot + L"\\mixed\\m2\\m3"},
        {root + "\\Vid\u00e9o \u65e5\u672c\\M\u00fcsik",
         wroot + L"\\Vid\u00e9o \u65e5\u672c\\M\u00fcsik"},
        {"\\\\?\\" + root + "\\long\\form", wroot + L"\\long\\form"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(CreateSaveDirectory(c.path)) << c.path;
        EXPECT_TRUE(IsFolderW(c.expected)) << c.path;
    }

    // A relative folder is made below the current one.
    wchar_t previous[MAX_PATH * 4] = {};
    GetCurrentDirectoryW(MAX_PATH * 4, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(wroot.c_str()));
    EXPECT_TRUE(CreateSaveDirectory("rel\\sub"));
    SetCurrentDirectoryW(previous);
    EXPECT_TRUE(IsFolderW(wroot + L"\\rel\\sub"));
}

TEST(SaveDirectory, RefusesAFileAndNothing) {
    WideTempFolder temp;
    const std::filesystem::path file = temp.Path() / L"taken";
    std::ofstream(file) << "x";
    EXPECT_FALSE(CreateSaveDirectory(WideToUtf8(file.wstring())));
    EXPECT_FALSE(CreateSaveDirectory(WideToUtf8(file.wstring()) + "\\below"));
    EXPECT_FALSE(CreateSaveDirectory(""));
}

TEST(Paths, PrintWithTheWindowsSeparator) {
    EXPECT_EQ(platform::kPathSeparator, '\\');
    EXPECT_EQ(platform::AbsolutePath("C:/dl/sub/../Title"), "C:\\dl\\Title");
    EXPECT_EQ(platform::AbsolutePath("C:\\dl/M\u00fcsik"), "C:\\dl\\M\u00fcsik");
    const std::string folder = platform::ProgramDirectory();
    EXPECT_EQ(folder.find('/'), std::string::npos) << folder;
}

// ---- Command lines: each argument comes back as it went in ----

TEST(CommandLine, EveryArgumentSurvivesTheChildsSplitting) {
    const std::vector<std::vector<std::string>> cases = {
        {"C:\\Program Files\\ffmpeg\\ffmpeg.exe", "-i", "C:\\dl\\My Title.mp4", "-y",
         "C:\\dl\\My Title.mp3"},
        {"prog", "", "a b", "tab\there", "quote\"inside", "\"", "\\\\server\\share\\"},
        {"prog", "ends with backslash\\", "back\\\\\"slash", "trailing\\\\", "C:\\"},
        {"prog", "Caf\u00e9 \u00dcn\u00efcode \u65e5\u672c \u266b", "%PATH%", "a&b|c<d>e^f"},
    };
    for (const auto& arguments : cases) {
        const std::wstring line = platform::CommandLineOf(arguments);
        int count = 0;
        LPWSTR* split = CommandLineToArgvW(line.c_str(), &count);
        ASSERT_NE(split, nullptr);
        std::vector<std::string> back;
        for (int i = 0; i < count; ++i) back.push_back(WideToUtf8(split[i]));
        LocalFree(split);
        EXPECT_EQ(back, arguments) << WideToUtf8(line);
    }
    // Paths are always quoted, options stay bare: the converter's command line reads as usual.
    EXPECT_EQ(platform::CommandLineOf({"C:\\f\\ffmpeg.exe", "-i", "C:\\v.mp4", "-y", "-vn",
                                       "-acodec", "copy", "C:\\a.mp3"}),
              L"\"C:\\f\\ffmpeg.exe\" -i \"C:\\v.mp4\" -y -vn -acodec copy \"C:\\a.mp3\"");
}

// ---- The converter: beside the program, hidden, in the save folder ----

TEST(Converter, IsTheOneBesideTheProgram) {
    const std::string expected = platform::ProgramDirectory() + "\\ffmpeg\\ffmpeg.exe";
    EXPECT_EQ(ConverterProgram(), expected);
    EXPECT_NE(GetFileAttributesW(Utf8ToWide(expected).c_str()), INVALID_FILE_ATTRIBUTES)
        << "the build puts the stand-in converter there";
}

TEST(Converter, RunsInTheSaveFolderWithItsArgumentsIntact) {
    WideTempFolder temp;
    const std::string folder = temp.Utf8() + "\\Vid\u00e9o \u65e5\u672c";
    ASSERT_TRUE(CreateSaveDirectory(folder));
    const std::string video = folder + "\\Caf\u00e9 \u266b.mp4";
    const std::string audio = folder + "\\Caf\u00e9 \u266b.mp3.part";
    std::ofstream(platform::PathFromUtf8(video), std::ios::binary) << "video";

    bool startedSeen = false;
    const ConversionResult result =
        RunConverter({video, audio, OutputFormatFor(0), "Caf\u00e9 \u266b", folder},
                     [&] { startedSeen = true; });
    ASSERT_TRUE(result.succeeded) << result.problem;
    EXPECT_TRUE(startedSeen);

    const std::vector<std::string> record =
        Lines(ReadFileW(platform::PathFromUtf8(folder + "\\converter-record.txt")));
    ASSERT_GE(record.size(), 2u);
    EXPECT_EQ(record[0].rfind("\"" + ConverterProgram() + "\" -v error -i \"", 0), 0u) << record[0];
    EXPECT_EQ(record[1], folder);
    const std::vector<std::string> arguments(record.begin() + 2, record.end());
    EXPECT_EQ(arguments, (std::vector<std::string>{"-v", "error", "-i", video, "-y", "-vn",
                                                   "-acodec", "copy", "-metadata",
                                                   "title=Caf\u00e9 \u266b", "-f", "mp3", audio}));
    EXPECT_GT(platform::FileSize(audio).value_or(0), 0u);
}

TEST(Converter, ThatCannotStartSaysWhyInTheSystemsWords) {
    WideTempFolder temp;
    platform::ChildProcess child;
    const std::string missing = temp.Utf8() + "\\ffmpeg\\ffmpeg.exe";
    EXPECT_FALSE(child.Start(missing, {missing, "-version"}, temp.Utf8()));
    EXPECT_EQ(child.ErrorText(), SystemText(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(child.ErrorText().empty());
}

// The program killed outright while its converter runs: the converter ends with it. The
// stand-in converter plays the program here: it starts a child as the program starts a
// converter, and is ended by TerminateProcess, which leaves it no say.
TEST(Converter, DiesWithAProgramKilledOutright) {
    WideTempFolder temp;
    const std::wstring idFile = (temp.Path() / L"child-id").wstring();
    std::wstring commandLine;
    platform::AppendQuotedArgument(commandLine, Utf8ToWide(ConverterProgram()));
    platform::AppendQuotedArgument(commandLine, L"--hold");
    platform::AppendQuotedArgument(commandLine, idFile);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION parent{};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                               CREATE_NO_WINDOW, nullptr, nullptr, &startup, &parent));
    CloseHandle(parent.hThread);
    std::string id;
    for (int wait = 0; wait < 400 && id.empty(); ++wait) {
        Sleep(50);
        id = ReadFileW(idFile);
    }
    ASSERT_FALSE(id.empty()) << "the stand-in started no child";
    const HANDLE child =
        OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(std::stoul(id)));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(WaitForSingleObject(child, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the child runs";
    TerminateProcess(parent.hProcess, 9);
    WaitForSingleObject(parent.hProcess, INFINITE);
    CloseHandle(parent.hProcess);
    const DWORD ended = WaitForSingleObject(child, 20000);
    if (ended != WAIT_OBJECT_0) TerminateProcess(child, 1);
    CloseHandle(child);
    EXPECT_EQ(ended, static_cast<DWORD>(WAIT_OBJECT_0)) << "the child outlived its parent";
}

// ---- Files that others in the folder may replace ----

// A part with a second name (a hard link to a file elsewhere) is never continued or published;
// the file made is published by its handle, to a free name only; the audio part held for the
// converter can be neither renamed nor deleted until the job lets go of it.
TEST(Files, OnlyThePlainFileMadeIsContinuedHeldOrPublished) {
    WideTempFolder temp;
    const std::string part = temp.Utf8() + "\\Caf\u00e9.mp4.part";
    const std::string elsewhere = temp.Utf8() + "\\elsewhere";
    std::ofstream(platform::PathFromUtf8(elsewhere), std::ios::binary) << "precious";
    platform::FileOutcome outcome;
    auto made = platform::OutputFile::CreateExclusive(part, outcome);
    ASSERT_TRUE(made && made->Write("bytes", 5) && made->Close()) << outcome.errorText;
    EXPECT_TRUE(platform::NamesTheFile(part, made->Identity()));
    EXPECT_EQ(made->SizeOnDisk(), std::optional<std::uint64_t>(5)) << "measured when it was closed";

    const std::string taken = temp.Utf8() + "\\Caf\u00e9.mp4";
    std::ofstream(platform::PathFromUtf8(taken), std::ios::binary) << "first";
    const platform::FileOutcome refused = platform::PublishFile(part, made->Identity(), taken);
    EXPECT_TRUE(refused.nameTaken) << refused.errorText;
    EXPECT_EQ(ReadFileW(platform::PathFromUtf8(taken)), "first");
    const std::string free = temp.Utf8() + "\\Caf\u00e9 (2).mp4";
    ASSERT_TRUE(platform::PublishFile(part, made->Identity(), free)) << "published by its handle";
    EXPECT_EQ(ReadFileW(platform::PathFromUtf8(free)), "bytes");
    EXPECT_FALSE(platform::FileExists(part));

    ASSERT_TRUE(CreateHardLinkW(Utf8ToWide(part).c_str(), Utf8ToWide(elsewhere).c_str(), nullptr));
    EXPECT_FALSE(platform::OutputFile::OpenToContinue(part, outcome));
    EXPECT_FALSE(platform::NamesTheFile(part, made->Identity()));
    EXPECT_EQ(platform::PublishFile(part, made->Identity(), temp.Utf8() + "\\x.mp4").errorText,
              platform::kReplacedFileText);
    EXPECT_EQ(ReadFileW(platform::PathFromUtf8(elsewhere)), "precious");

    const std::string audio = temp.Utf8() + "\\Caf\u00e9.mp3.part";
    auto held = platform::ChildOutputFile::CreateExclusive(audio, outcome);
    ASSERT_TRUE(held) << outcome.errorText;
    EXPECT_FALSE(
        MoveFileExW(Utf8ToWide(audio).c_str(), Utf8ToWide(temp.Utf8() + "\\away").c_str(), 0));
    EXPECT_FALSE(DeleteFileW(Utf8ToWide(audio).c_str()));
    std::ofstream(platform::PathFromUtf8(audio), std::ios::binary)
        << "converted";  // as the converter opens it
    held->LetGo();
    const std::string mp3 = temp.Utf8() + "\\Caf\u00e9.mp3";
    ASSERT_TRUE(platform::PublishFile(audio, held->Identity(), mp3));
    EXPECT_EQ(ReadFileW(platform::PathFromUtf8(mp3)), "converted");
}

// ---- WinINet against the native local video site ----

TEST(WinInet, ABodyCutShortIsAFailureNotTheEnd) {
    REQUIRE_TEST_SITE();
    platform::HttpSession session("Melodrift");
    ASSERT_TRUE(session.IsOpen());
    using platform::HttpFailure;
    struct Case {
        std::string query;
        HttpFailure failure;  // None: the body is whole
    };
    // A reset (abort) that comes while a read waits is reported by the socket's own error code
    // under Wine, by WinINet's on Windows: either is a broken connection, which a download tries
    // again. Without a length, only that error tells a cut body from a whole one.
    for (const Case& c :
         {Case{"", HttpFailure::None}, Case{"&reset=1000", HttpFailure::Broken},
          Case{"&abort=1000", HttpFailure::Broken}, Case{"&nolength=1", HttpFailure::None},
          Case{"&abort=60000&nolength=1", HttpFailure::Broken}}) {
        std::string error;
        auto request = session.Open(TestSite() + "/videoplayback?id=demo&itag=18" + c.query, error);
        ASSERT_TRUE(request) << error;
        std::vector<char> buffer(4095);
        std::uint64_t received = 0;
        std::ptrdiff_t got = 0;
        while ((got = request->Read(buffer.data(), buffer.size())) > 0)
            received += static_cast<std::uint64_t>(got);
        if (c.failure == HttpFailure::None) {
            EXPECT_EQ(got, 0) << c.query << ": " << request->ErrorText();
        } else {
            EXPECT_EQ(got, -1) << c.query << " ended as complete after " << received << " bytes";
            EXPECT_FALSE(request->ErrorText().empty());
            EXPECT_EQ(request->Failure(), c.failure) << c.query << ": " << request->ErrorText();
        }
    }
}

// The user's Stop is looked at between reads, and no read waits for more than has arrived; the
// overall limit ends a body that keeps coming.
TEST(WinInet, StopAndOverallLimitEndTheBodyBetweenReads) {
    REQUIRE_TEST_SITE();
    platform::HttpSession session("Melodrift");
    std::atomic<std::int32_t> stop{0};
    std::string error;
    auto stopped =
        session.Open(TestSite() + "/bytes?size=200000&rate=20000", error, {.stop = &stop});
    ASSERT_TRUE(stopped) << error;
    char piece[5];
    ASSERT_GT(stopped->Read(piece, sizeof piece), 0) << stopped->ErrorText();
    stop = 1;
    EXPECT_EQ(stopped->Read(piece, sizeof piece), 0);
    EXPECT_EQ(session.Open(TestSite() + "/bytes?size=10", error, {.stop = &stop}), nullptr);
    EXPECT_EQ(error, "") << "a Stop is no failure";

    // Bytes keep coming, one per 20 ms, but the reply as a whole may take 300 ms.
    auto slow = session.Open(TestSite() + "/bytes?size=400&trickle=20", error,
                             {.noCache = true, .overall = std::chrono::milliseconds(300)});
    ASSERT_TRUE(slow) << error;
    std::ptrdiff_t got = 0;
    std::size_t received = 0;
    while ((got = slow->Read(piece, sizeof piece)) > 0) received += static_cast<std::size_t>(got);
    EXPECT_EQ(got, -1) << "ended after " << received << " of 400 bytes";
    EXPECT_TRUE(slow->OverallLimitPassed());
    EXPECT_NE(slow->ErrorText().find("timed out"), std::string::npos) << slow->ErrorText();

    // A read hands out what arrived instead of waiting to fill its buffer (which 200 bytes a
    // second would fill after 20 seconds), so a Stop is seen soon on a slow link too.
    auto trickling = session.Open(TestSite() + "/bytes?size=100000&rate=200", error);
    ASSERT_TRUE(trickling) << error;
    std::vector<char> buffer(4095);
    const std::ptrdiff_t first = trickling->Read(buffer.data(), buffer.size());
    EXPECT_GT(first, 0) << trickling->ErrorText();
    EXPECT_LT(first, 4095);
}

// A server that answers nothing more, while the head is awaited or in the body: the user's Stop
// ends the wait (the time it took is printed; the bound only tells a hang), and without a Stop
// the stall rule does, as on Linux.
TEST(WinInet, StopAndTheStallRuleEndAStalledServersWait) {
    REQUIRE_TEST_SITE();
    using Clock = std::chrono::steady_clock;
    for (const std::string query : {"hang=1", "stall=1000"}) {
        SCOPED_TRACE(query);
        const std::string url = TestSite() + "/bytes?size=300000&" + query;
        platform::HttpSession session("Melodrift");
        std::atomic<std::int32_t> stop{0};
        std::atomic<Clock::rep> stoppedAt{0};
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            stoppedAt = Clock::now().time_since_epoch().count();
            stop = 1;
        });
        std::string error;
        auto request = session.Open(url, error, {.stop = &stop});
        std::ptrdiff_t got = 0;
        std::uint64_t received = 0;
        if (request) {
            std::vector<char> buffer(4095);
            while ((got = request->Read(buffer.data(), buffer.size())) > 0)
                received += static_cast<std::uint64_t>(got);
        }
        const Clock::duration late =
            Clock::now().time_since_epoch() - Clock::duration(stoppedAt.load());
        stopper.join();
        EXPECT_EQ(request != nullptr, query != "hang=1") << error;
        EXPECT_EQ(got, 0) << (request ? request->ErrorText() : error);
        EXPECT_EQ(error, "");
        if (request) {
            EXPECT_EQ(received, 1000u);
        }
        EXPECT_LT(late, std::chrono::seconds(10)) << "the Stop did not end the wait";
        std::printf("[ stop     ] %s: ended %lld ms after the Stop\n", query.c_str(),
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(late).count()));
    }

    const platform::HttpTimeouts defaults = platform::GetHttpTimeouts();
    platform::HttpTimeouts shortened = defaults;
    shortened.stall = std::chrono::milliseconds(600);
    shortened.head = std::chrono::milliseconds(600);
    platform::SetHttpTimeouts(shortened);
    platform::HttpSession session("Melodrift");
    std::string error;
    EXPECT_EQ(session.Open(TestSite() + "/bytes?size=10&hang=1", error), nullptr);
    EXPECT_EQ(session.LastFailure(), platform::HttpFailure::TimedOut) << error;
    auto stalled = session.Open(TestSite() + "/bytes?size=300000&stall=1000", error);
    if (stalled) {
        std::vector<char> buffer(4095);
        std::ptrdiff_t got = 0;
        while ((got = stalled->Read(buffer.data(), buffer.size())) > 0) {
        }
        EXPECT_EQ(got, -1);
        EXPECT_EQ(stalled->Failure(), platform::HttpFailure::TimedOut);
        EXPECT_NE(stalled->ErrorText().find("timed out"), std::string::npos)
            << stalled->ErrorText();
    }
    platform::SetHttpTimeouts(defaults);
    ASSERT_TRUE(stalled) << error;
}

// Addresses holding bytes no URI holds (a map field with its quotes, braces, UTF-8, blanks)
// reach a strict server as URIs: it answers 400 to anything else.
TEST(WinInet, AddressesAreSentAsURIs) {
    REQUIRE_TEST_SITE();
    platform::HttpSession session("Melodrift");
    for (const std::string query :
         {"type=video/mp4; codecs=\"avc1.42001E, mp4a.40.2\"", "x=<a>\\^`{|}[]",
          "title=Caf\xc3\xa9 \xe6\x97\xa5", "cut=100%&kept=%41~!$'()*+,;=:@/?"}) {
        SCOPED_TRACE(query);
        std::string error;
        auto request = session.Open(TestSite() + "/bytes?size=3&strict=1&" + query, error);
        ASSERT_TRUE(request) << error;
        EXPECT_EQ(request->StatusCode(), 200u);
    }
}

// A retry asks for the rest of a stream; a changed stream (another validator) comes whole.
TEST(WinInet, ARangeAsksForTheRestOnlyWhileTheStreamIsTheSame) {
    REQUIRE_TEST_SITE();
    platform::HttpSession session("Melodrift");
    const std::string url = TestSite() + "/bytes?size=1000";
    const auto readAll = [](platform::HttpRequest& request) {
        std::string body;
        char piece[4095];
        std::ptrdiff_t got = 0;
        while ((got = request.Read(piece, sizeof piece)) > 0)
            body.append(piece, static_cast<std::size_t>(got));
        EXPECT_EQ(got, 0) << request.ErrorText();
        return body;
    };
    std::string error;
    auto whole = session.Open(url, error);
    ASSERT_TRUE(whole) << error;
    const std::string body = readAll(*whole);
    const std::string validator = whole->Header("Last-Modified").value_or("");
    ASSERT_EQ(body.size(), 1000u);
    ASSERT_FALSE(validator.empty());

    auto rest = session.Open(url, error, {.rangeFrom = 600, .ifRange = validator});
    ASSERT_TRUE(rest) << error;
    EXPECT_EQ(rest->StatusCode(), 206u);
    EXPECT_EQ(rest->Header("Content-Range").value_or(""), "bytes 600-999/1000");
    EXPECT_EQ(readAll(*rest), body.substr(600));

    auto changed =
        session.Open(url, error, {.rangeFrom = 600, .ifRange = "Sat, 01 Jan 2000 00:00:00 GMT"});
    ASSERT_TRUE(changed) << error;
    EXPECT_EQ(changed->StatusCode(), 200u);
    EXPECT_EQ(readAll(*changed), body);
}

// The local site's /bytes body: the 8-byte word at offset 8*j holds j, little-endian.
bool IsSyntheticStart(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const std::uint64_t word = at / 8;
        if (static_cast<unsigned char>(bytes[at]) != ((word >> (8 * (at % 8))) & 0xFF))
            return false;
    }
    return true;
}

// The grabber's rules hold over WinINet too, which is told to hand out compressed bytes as sent:
// a compressed stream ends only at its coded end, and a continuing answer that brings more than
// its range starts the file over.
TEST(WinInet, ADownloadIsExactlyTheStream) {
    REQUIRE_TEST_SITE();
    SetRetrySecond(std::chrono::milliseconds(10));
    struct Case {
        const char* query;
        bool whole;
    };
    const Case cases[] = {
        {"&encoding=gzip&closed=1", true},
        {"&encoding=gzip&closed=1&reset=2000", false},
        {"&encoding=deflate&closed=1&reset=2000&fail_first=1", true},
        {"&reset=100000&fail_first=1&extra=1", true},
        {"&reset=100000&fail_first=1&closed=206&extra=7000", true},
        {"&reset=100000&fail_first=1&nolastmod=1&etag=%22v1%22", true},
        {"&abort=100000&nolength=1&fail_first=1", true},
    };
    WideTempFolder temp;
    const std::filesystem::path path = temp.Path() / L"stream.part";
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        CWebGrab grab;
        platform::FileOutcome outcome;
        auto file = platform::OutputFile::CreateOrTruncate(WideToUtf8(path.wstring()), outcome);
        ASSERT_TRUE(file);
        DownloadResume resume;
        resume.retries = c.whole ? 5 : 0;
        const std::string url =
            TestSite() + "/bytes?size=300000&win_case=" + std::to_string(++number) + c.query;
        EXPECT_EQ(grab.DownloadToFile(nullptr, url, *file, "Melodrift", &resume), c.whole);
        const std::string bytes = ReadFileW(path);
        EXPECT_TRUE(IsSyntheticStart(bytes));
        if (c.whole) {
            EXPECT_EQ(bytes.size(), 300000u);
        }
        if (!c.whole) {
            EXPECT_LT(bytes.size(), 300000u);
        }
    }
    SetRetrySecond(std::chrono::seconds(1));
}

// Update-check and Terralook replies must never come from, nor go into, the cache; the
// grabber's own transfers use WinINet's defaults.
TEST(WinInet, NoCacheRequestsLeaveNothingInTheCache) {
    REQUIRE_TEST_SITE();
    platform::HttpSession session("Melodrift");
    for (const bool noCache : {true, false}) {
        const std::string url =
            TestSite() + "/php/update.php?m=1&s=" + (noCache ? "nocache" : "cached");
        std::string error;
        auto request = session.Open(url, error, {.noCache = noCache});
        ASSERT_TRUE(request) << error;
        char buffer[256];
        while (request->Read(buffer, sizeof buffer) > 0) {
        }
        request.reset();
        DWORD size = 0;
        GetUrlCacheEntryInfoW(Utf8ToWide(url).c_str(), nullptr, &size);
        const bool cached = GetLastError() == ERROR_INSUFFICIENT_BUFFER;
        EXPECT_EQ(cached, !noCache) << url;
    }
}

// ---- Terralook as a caller loads it ----

TEST(Terralook, LoadsAndAnswersThroughItsOneExport) {
    REQUIRE_TEST_SITE();
    HMODULE library = LoadLibraryW(L"terralook.dll");
    ASSERT_NE(library, nullptr);
    using Lookup = const char*(__stdcall*)(const char*);
    auto lookup =
        reinterpret_cast<Lookup>(reinterpret_cast<void*>(GetProcAddress(library, "fnTerralook")));
    ASSERT_NE(lookup, nullptr);
    const std::string address = TestSite() + "/country";
    const char* answer = lookup(address.c_str());
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "us");
    FreeLibrary(library);
}

}  // namespace
