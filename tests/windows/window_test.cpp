// The Windows window, driven from outside by its control ids as a user would: the program runs in
// a folder of its own with the stand-in converter beside it, against the native local video site,
// and is judged by its status line, its boxes and the files on disk.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/utf16.h"
#include "site.h"

namespace {

using namespace std::chrono_literals;
using platform::Utf8ToWide;
using platform::WideToUtf8;

// The controls, by the ids of the window's templates.
constexpr int kQuality = 1001;
constexpr int kUrl = 1002;
constexpr int kSaveFolder = 1003;
constexpr int kDownload = 1004;
constexpr int kStatus = 1007;
constexpr int kStop = 1009;
constexpr int kGetVideo = 1019;
constexpr int kTypeMusic = 1021;
constexpr int kTypeVideo = 1022;
constexpr int kSheet = 1031;     // the tab control
constexpr int kHomeLink = 1020;  // the about box's link
// The Multiple Downloading page, its grid (a ListView) and the Add links dialog.
constexpr int kGrid = 1024;
constexpr int kDelete = 1026;
constexpr int kAddLinks = 1028;
constexpr int kLinks = 1030;
// The main window's Skin button and sheet; the theme dialog.
constexpr int kSkin = 1015;
constexpr int kHue = 1017;
constexpr int kSaturation = 1018;
constexpr int kThemeCancel = 1032;
// The grid's columns as the list has them: the row's number first.
constexpr int kColumnVideo = 1;
constexpr int kColumnSpeed = 2;
constexpr int kColumnProgress = 3;
// The text of a message box.
constexpr int kBoxText = 0xFFFF;
constexpr UINT kCommandAbout = 0x10;
constexpr UINT kCommandUpdateCheck = 0x20;

// A number of the program's settings as the registry holds it; fallback when it holds none.
std::int32_t SettingNumber(const wchar_t* name, std::int32_t fallback) {
    std::int32_t value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Brackenfold\\Settings", name,
                     RRF_RT_REG_BINARY | RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return fallback;
    return value;
}

constexpr auto kLongWait = 90s;

// Checks condition every 50 ms until it holds or most has passed; whether it held.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds most = kLongWait) {
    const auto until = std::chrono::steady_clock::now() + most;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        Sleep(50);
    }
    return true;
}

std::filesystem::path OwnFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path();
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Listing(const std::filesystem::path& folder) {
    std::string names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names += "'" + WideToUtf8(entry.path().filename().wstring()) + "' ";
    return names.empty() ? "(nothing)" : names;
}

// The program unpacked into a folder of its own, as a user would: Melodrift.exe with
// ffmpeg\ffmpeg.exe and ffmpeg\ffprobe.exe beside it, and a settings folder (APPDATA) of its own.
class Installation {
public:
    Installation() {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        m_root = std::filesystem::path(temp) /
                 (L"melodrift-window-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                  std::to_wstring(++s_count));
        // A run cut off before its end leaves its folder, and Wine's process numbers come round
        // again in the next run: what is there is that run's, never this one's.
        std::error_code leftover;
        std::filesystem::remove_all(m_root, leftover);
        std::filesystem::create_directories(m_root / L"Melodrift" / L"ffmpeg");
        std::filesystem::create_directories(m_root / L"appdata");
        const std::filesystem::path own = OwnFolder();
        std::filesystem::copy_file(own / L"Melodrift.exe", Program());
        for (const wchar_t* name : {L"ffmpeg.exe", L"ffprobe.exe"})
            std::filesystem::copy_file(own / L"ffmpeg" / L"ffmpeg.exe",
                                       m_root / L"Melodrift" / L"ffmpeg" / name);
    }
    ~Installation() {
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

    std::filesystem::path Program() const { return m_root / L"Melodrift" / L"Melodrift.exe"; }
    std::filesystem::path AppData() const { return m_root / L"appdata"; }
    // A save folder that does not exist yet.
    std::filesystem::path SaveFolder(const std::wstring& name) const {
        return m_root / L"saved" / name;
    }

private:
    static inline int s_count = 0;
    std::filesystem::path m_root;
};

struct FindContext {
    DWORD process;
    std::vector<HWND> found;
};

// The program's window, started with the test site as its video site and an update service that
// never answers, so that no box but the ones a test waits for opens.
class RunningWindow {
public:
    // The program started with arguments; withWindow: waits until its window is up.
    explicit RunningWindow(const Installation& installation, const std::wstring& arguments = {},
                           bool withWindow = true) {
        const std::string site = TestSite();
        SetEnvironmentVariableW(L"MELODRIFT_VIDEO_SITE_HOST",
                                Utf8ToWide(site.substr(site.find("://") + 3)).c_str());
        SetEnvironmentVariableW(L"MELODRIFT_UPDATE_URL", L"http://127.0.0.1:9/php/update.php");
        SetEnvironmentVariableW(L"APPDATA", installation.AppData().wstring().c_str());
        // Pages the window would open in a browser: addresses it refuses to hand to the shell.
        for (const wchar_t* page : {L"MELODRIFT_CONVERTER_URL", L"MELODRIFT_HELP_URL"})
            SetEnvironmentVariableW(page, L"file:///nowhere");
        std::wstring command = L"\"" + installation.Program().wstring() + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        m_started = CreateProcessW(installation.Program().c_str(), command.data(), nullptr, nullptr,
                                   FALSE, 0, nullptr, installation.Program().parent_path().c_str(),
                                   &startup, &m_process);
        if (!m_started || !withWindow) return;
        WaitFor([this] {
            m_main = FindMain();
            m_page = m_main ? FindPage() : nullptr;
            return m_page != nullptr;
        });
    }

    ~RunningWindow() {
        if (!m_started) return;
        if (!Ended(0ms)) {
            Close();
            if (!Ended(15s)) {
                TerminateProcess(m_process.hProcess, 99);
                Ended(15s);
            }
        }
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }

    bool Ready() const { return m_page != nullptr; }
    HWND Main() const { return m_main; }
    HANDLE Process() const { return m_process.hProcess; }
    // The Multiple Downloading page: the child dialog with the Delete button.
    HWND MultiPage() const {
        std::vector<HWND> children;
        EnumChildWindows(m_main, &CollectChildren, reinterpret_cast<LPARAM>(&children));
        for (HWND child : children)
            if (GetDlgItem(child, kDelete) && GetDlgItem(child, kGrid)) return child;
        return nullptr;
    }
    // A click on a button of another dialog of the program, posted.
    static void ClickOn(HWND dialog, int id) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    // The program's dialog now open that holds control id, if any.
    HWND DialogWith(int id) const {
        FindContext context{m_process.dwProcessId, {}};
        EnumWindows(&Collect, reinterpret_cast<LPARAM>(&context));
        for (HWND window : context.found)
            if (window != m_main && GetDlgItem(window, id)) return window;
        return nullptr;
    }
    // Answers every message box open now with its default button; how many there were.
    int AnswerBoxes() const {
        int answered = 0;
        while (HWND box = Box()) {
            Answer(box, IDOK);
            WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 5s);
            ++answered;
        }
        return answered;
    }
    HWND Control(int id) const { return GetDlgItem(m_page, id); }

    void Type(int id, const std::filesystem::path& text) { Type(id, text.wstring()); }
    void Type(int id, const std::wstring& text) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                            SMTO_NORMAL, 10000, &result);
    }
    // A click on a button of the Main page, posted: whatever box it opens, the test goes on.
    void Click(int id) {
        PostMessageW(m_page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(Control(id)));
    }
    void SetCheck(int id, bool ticked) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(Control(id), BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0,
                            SMTO_NORMAL, 10000, &result);
        Click(id);
    }
    std::string Text(int id) const { return TextOf(Control(id)); }

    // The program's dialog now open beside the main window that holds control id (a message
    // box by default), if any.
    HWND Box(int id = kBoxText) const {
        FindContext context{m_process.dwProcessId, {}};
        EnumWindows(&Collect, reinterpret_cast<LPARAM>(&context));
        for (HWND window : context.found)
            if (window != m_main && GetDlgItem(window, id)) return window;
        return nullptr;
    }
    // Waits for a box and returns its text; empty when none came.
    std::string WaitForBox(HWND& box, std::chrono::milliseconds most = kLongWait) {
        box = nullptr;
        WaitFor([&] { return (box = Box()) != nullptr; }, most);
        return box ? TextOf(GetDlgItem(box, kBoxText)) : std::string();
    }
    static void Answer(HWND box, int button) { PostMessageW(box, WM_COMMAND, button, 0); }
    static std::string TextOf(HWND window) {
        wchar_t text[1024] = {};
        DWORD_PTR length = 0;
        SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                            10000, &length);
        return WideToUtf8(text);
    }

    void Close() { PostMessageW(m_main, WM_CLOSE, 0, 0); }
    DWORD ExitCode() const {
        DWORD code = 0;
        GetExitCodeProcess(m_process.hProcess, &code);
        return code;
    }
    // The main window made active, coming from a window of another program.
    void ActivateFrom(HWND other) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(m_main, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(other),
                            SMTO_NORMAL, 10000, &result);
    }
    // The system ends the session: asked first, then told.
    bool EndSession() {
        DWORD_PTR agreed = 0;
        DWORD_PTR result = 0;
        return SendMessageTimeoutW(m_main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                   10000, &agreed) &&
               agreed &&
               SendMessageTimeoutW(m_main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                   30000, &result);
    }
    // The sheet's selected tab, and a key pressed on the tabs.
    int Tab() const {
        return static_cast<int>(SendMessageW(GetDlgItem(m_main, kSheet), TCM_GETCURSEL, 0, 0));
    }
    void PressOnTabs(WPARAM key) {
        PostMessageW(GetDlgItem(m_main, kSheet), WM_KEYDOWN, key, 0);
        PostMessageW(GetDlgItem(m_main, kSheet), WM_KEYUP, key, 0);
    }
    bool Ended(std::chrono::milliseconds most) const {
        return WaitForSingleObject(m_process.hProcess, static_cast<DWORD>(most.count())) ==
               WAIT_OBJECT_0;
    }
    bool WaitForStatus(const std::function<bool(const std::string&)>& wanted,
                       std::chrono::milliseconds most = kLongWait) const {
        return WaitFor([&] { return wanted(Text(kStatus)); }, most);
    }

private:
    static BOOL CALLBACK Collect(HWND window, LPARAM parameter) {
        auto& context = *reinterpret_cast<FindContext*>(parameter);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t name[32] = {};
        GetClassNameW(window, name, 32);
        if (process == context.process && IsWindowVisible(window) &&
            std::wstring(name) == L"#32770")
            context.found.push_back(window);
        return TRUE;
    }
    static BOOL CALLBACK CollectChildren(HWND window, LPARAM parameter) {
        reinterpret_cast<std::vector<HWND>*>(parameter)->push_back(window);
        return TRUE;
    }

    // The main window: the program's dialog with the placeholder of its sheet (1023).
    HWND FindMain() const {
        FindContext context{m_process.dwProcessId, {}};
        EnumWindows(&Collect, reinterpret_cast<LPARAM>(&context));
        for (HWND window : context.found)
            if (GetDlgItem(window, 1023)) return window;
        return nullptr;
    }
    // The Main page: the child dialog that holds the address box.
    HWND FindPage() const {
        std::vector<HWND> children;
        EnumChildWindows(m_main, &CollectChildren, reinterpret_cast<LPARAM>(&children));
        for (HWND child : children)
            if (GetDlgItem(child, kUrl) && GetDlgItem(child, kSaveFolder)) return child;
        return nullptr;
    }

    PROCESS_INFORMATION m_process{};
    bool m_started = false;
    HWND m_main = nullptr;
    HWND m_page = nullptr;
};

// Memory in the program's own address space, for the messages of the common controls that carry
// a pointer (they are not carried across processes), as accessibility tools use them.
class RemoteMemory {
public:
    RemoteMemory(HANDLE process, std::size_t size)
        : m_process(process),
          m_address(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {}
    ~RemoteMemory() {
        if (m_address) VirtualFreeEx(m_process, m_address, 0, MEM_RELEASE);
    }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;

    char* Address() const { return static_cast<char*>(m_address); }
    void Write(const void* data, std::size_t size, std::size_t offset = 0) const {
        WriteProcessMemory(m_process, Address() + offset, data, size, nullptr);
    }
    void Read(void* data, std::size_t size, std::size_t offset = 0) const {
        ReadProcessMemory(m_process, Address() + offset, data, size, nullptr);
    }

private:
    HANDLE m_process;
    void* m_address;
};

LRESULT SendTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, 10000, &result);
    return static_cast<LRESULT>(result);
}

// The program's download grid, read and driven from outside by the ListView's own messages.
class RemoteGrid {
public:
    static constexpr int kLongest = 1024;

    RemoteGrid(HWND list, HANDLE process)
        : m_list(list), m_memory(process, sizeof(LVITEMW) + kLongest * sizeof(wchar_t)) {}

    int Count() const { return static_cast<int>(SendTo(m_list, LVM_GETITEMCOUNT, 0, 0)); }
    std::string Text(int item, int subItem) const {
        LVITEMW query{};
        query.iSubItem = subItem;
        query.pszText = reinterpret_cast<wchar_t*>(m_memory.Address() + sizeof(LVITEMW));
        query.cchTextMax = kLongest;
        m_memory.Write(&query, sizeof query);
        const auto length =
            static_cast<std::size_t>(SendTo(m_list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item),
                                            reinterpret_cast<LPARAM>(m_memory.Address())));
        std::wstring text(std::min<std::size_t>(length, kLongest), L'\0');
        m_memory.Read(text.data(), text.size() * sizeof(wchar_t), sizeof(LVITEMW));
        return WideToUtf8(text);
    }
    // Every row's text of a column, top to bottom.
    std::vector<std::string> Column(int subItem) const {
        std::vector<std::string> texts;
        for (int item = 0; item < Count(); ++item) texts.push_back(Text(item, subItem));
        return texts;
    }
    // The row chosen alone, as a click on it does.
    void Select(int item) const {
        SetState(-1, 0);
        SetState(item, LVIS_SELECTED | LVIS_FOCUSED);
    }
    int Selected() const {
        return static_cast<int>(
            SendTo(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_SELECTED, 0)));
    }
    COLORREF Background() const {
        return static_cast<COLORREF>(SendTo(m_list, LVM_GETBKCOLOR, 0, 0));
    }

private:
    void SetState(int item, UINT state) const {
        LVITEMW change{};
        change.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        change.state = state;
        m_memory.Write(&change, sizeof change);
        SendTo(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(item),
               reinterpret_cast<LPARAM>(m_memory.Address()));
    }

    HWND m_list;
    RemoteMemory m_memory;
};

// A click on a tab of the program's sheet, as the mouse gives it.
void ClickTab(HWND sheet, HANDLE process, int index) {
    RemoteMemory memory(process, sizeof(RECT));
    SendTo(sheet, TCM_GETITEMRECT, static_cast<WPARAM>(index),
           reinterpret_cast<LPARAM>(memory.Address()));
    RECT place{};
    memory.Read(&place, sizeof place);
    const LPARAM at = MAKELPARAM((place.left + place.right) / 2, (place.top + place.bottom) / 2);
    PostMessageW(sheet, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(sheet, WM_LBUTTONUP, 0, at);
}

// With MELODRIFT_WINDOW_SHOTS naming a folder, the screen as it is now, as name.bmp there: the
// pictures of the window under Wine, taken where a test has it in a state worth showing.
void TakeShot(const std::wstring& name) {
    wchar_t folder[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"MELODRIFT_WINDOW_SHOTS", folder, MAX_PATH)) return;
    Sleep(300);  // what was just posted is painted
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, picture);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    GdiFlush();
    const DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    const DWORD imageBytes = rowBytes * static_cast<DWORD>(height);
    constexpr DWORD kHeaders = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    const BITMAPFILEHEADER file{0x4d42, kHeaders + imageBytes, 0, 0, kHeaders};
    std::ofstream out(std::filesystem::path(folder) / (name + L".bmp"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    out.write(static_cast<const char*>(bits), imageBytes);
    SelectObject(memory, old);
    DeleteObject(picture);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TEST_SITE();
        ASSERT_TRUE(std::filesystem::exists(OwnFolder() / L"Melodrift.exe"));
    }

    std::wstring Link(const std::string& video) const {
        return Utf8ToWide(TestSite() + "/watch?v=" + video);
    }

    // Starts a download of video into folder with the kind and the quality entry given, and
    // waits until the page follows it.
    void Start(RunningWindow& window, const std::string& video, const std::filesystem::path& folder,
               int kind) {
        window.Click(kind == 0 ? kTypeMusic : kTypeVideo);
        window.Type(kUrl, Link(video));
        window.Type(kSaveFolder, folder);
        ASSERT_TRUE(WaitFor([&] { return window.Text(kUrl) == WideToUtf8(Link(video)); }));
        window.Click(kDownload);
        ASSERT_TRUE(window.WaitForStatus([](const std::string& status) {
            return status != "Ready.";
        })) << "the download did not start";
    }

    // A download that stalls after its first bytes, followed until its bytes show.
    void StartStalled(RunningWindow& window, const std::filesystem::path& folder) {
        Start(window, "media-stall", folder, 1);
        ASSERT_TRUE(window.WaitForStatus([](const std::string& status) {
            return status.starts_with("Downloading");
        })) << window.Text(kStatus);
    }

    // The stalled download's part: kept, with a note of what it holds for a later download to
    // resume from, and no final file.
    static void ExpectNotedPart(const std::filesystem::path& folder) {
        const std::filesystem::path part = folder / kStalledPart;
        ASSERT_TRUE(std::filesystem::exists(part)) << Listing(folder);
        const auto size = std::filesystem::file_size(part);
        EXPECT_GT(size, 0u);
        const std::string note = ReadFile(folder / (kStalledPart + L".resume"));
        EXPECT_NE(note.find("held=" + std::to_string(size)), std::string::npos) << note;
        EXPECT_FALSE(std::filesystem::exists(folder / L"Media Fault stall=1000.mp4"));
    }
    static inline const std::wstring kStalledPart = L"Media Fault stall=1000.mp4.part";

    Installation m_installation;
};

TEST_F(WindowTest, DownloadsAVideoIntoTheFolderTyped) {
    RunningWindow window(m_installation);
    ASSERT_TRUE(window.Ready()) << "the window did not come up";
    EXPECT_EQ(window.Text(kStatus), "Ready.");
    EXPECT_FALSE(IsWindowEnabled(window.Control(kStop)));

    const std::filesystem::path folder = m_installation.SaveFolder(L"vid\u00e9o");
    Start(window, "demo", folder, 1);
    HWND box = nullptr;
    // The question, then the file it saved.
    EXPECT_TRUE(
        window.WaitForBox(box).starts_with("Job completed successfully. Open the directory?"));
    ASSERT_NE(box, nullptr);
    RunningWindow::Answer(box, IDNO);
    EXPECT_TRUE(window.WaitForStatus([](const std::string& status) { return status == "Ready."; }));
    EXPECT_FALSE(IsWindowEnabled(window.Control(kStop)));

    const std::filesystem::path file = folder / L"Melodrift Demo Test Tone.mp4";
    ASSERT_TRUE(std::filesystem::exists(file)) << Listing(folder);
    EXPECT_GT(std::filesystem::file_size(file), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder / L"Melodrift Demo Test Tone.mp4.part"));
}

TEST_F(WindowTest, EnterInTheAddressBoxStartsTheDownload) {
    RunningWindow window(m_installation);
    ASSERT_TRUE(window.Ready()) << "the window did not come up";
    const std::filesystem::path folder = m_installation.SaveFolder(L"entered");
    window.Click(kTypeVideo);
    window.Type(kSaveFolder, folder);
    window.Type(kUrl, Link("demo"));
    // The address box has the focus from the start.
    PostMessageW(window.Control(kUrl), WM_KEYDOWN, VK_RETURN, 0);
    PostMessageW(window.Control(kUrl), WM_KEYUP, VK_RETURN, 0);
    HWND box = nullptr;
    EXPECT_TRUE(
        window.WaitForBox(box).starts_with("Job completed successfully. Open the directory?"));
    ASSERT_NE(box, nullptr);
    RunningWindow::Answer(box, IDNO);
    EXPECT_TRUE(std::filesystem::exists(folder / L"Melodrift Demo Test Tone.mp4"))
        << Listing(folder);
}

TEST_F(WindowTest, MusicIsConvertedAndTheVideoGoesUnlessKept) {
    RunningWindow window(m_installation);
    ASSERT_TRUE(window.Ready()) << "the window did not come up";
    const std::filesystem::path folder = m_installation.SaveFolder(L"music");
    window.Click(kTypeMusic);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(window.Control(kGetVideo)) != FALSE; }));
    window.SetCheck(kGetVideo, false);
    // "44KHz MP3 (128kbps - if available)", the music list's own choice.
    EXPECT_EQ(SendMessageW(window.Control(kQuality), CB_GETCURSEL, 0, 0), 1);
    Start(window, "demo", folder, 0);

    HWND box = nullptr;
    // The question, then the file it saved.
    EXPECT_TRUE(
        window.WaitForBox(box).starts_with("Job completed successfully. Open the directory?"));
    ASSERT_NE(box, nullptr);
    RunningWindow::Answer(box, IDNO);
    EXPECT_TRUE(window.WaitForStatus([](const std::string& status) { return status == "Ready."; }));

    ASSERT_TRUE(std::filesystem::exists(folder / L"Melodrift Demo Test Tone.mp3"))
        << Listing(folder);
    EXPECT_GT(std::filesystem::file_size(folder / L"Melodrift Demo Test Tone.mp3"), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder / L"Melodrift Demo Test Tone.flv"))
        << Listing(folder);
    // The converter ran in the save folder with the program's own ffmpeg.
    const std::string record = ReadFile(folder / L"converter-record.txt");
    EXPECT_NE(record.find("\\Melodrift\\ffmpeg\\ffmpeg.exe\""), std::string::npos) << record;
    EXPECT_NE(record.find("libmp3lame"), std::string::npos) << record;
}

TEST_F(WindowTest, AFailingLinkSaysSoAndLeavesNoFile) {
    RunningWindow window(m_installation);
    ASSERT_TRUE(window.Ready()) << "the window did not come up";
    const std::filesystem::path folder = m_installation.SaveFolder(L"failing");
    // Started as Start does, but not followed: the job fails at once, and the status line may
    // say "Ready." again before anyone looks.
    window.Click(kTypeVideo);
    window.Type(kUrl, Link("no-map"));
    window.Type(kSaveFolder, folder);
    ASSERT_TRUE(WaitFor([&] { return window.Text(kUrl) == WideToUtf8(Link("no-map")); }));
    window.Click(kDownload);

    HWND box = nullptr;
    const std::string text = window.WaitForBox(box);
    ASSERT_NE(box, nullptr) << "no box told the failure";
    EXPECT_EQ(text.find("Job completed"), std::string::npos) << text;
    RunningWindow::Answer(box, IDOK);
    EXPECT_TRUE(window.WaitForStatus([](const std::string& status) { return status == "Ready."; }));
    std::error_code error;
    EXPECT_TRUE(std::filesystem::is_empty(folder, error) || !std::filesystem::exists(folder))
        << Listing(folder);
}

TEST_F(WindowTest, StopEndsTheFollowedJobAndKeepsItsPart) {
    RunningWindow window(m_installation);
    ASSERT_TRUE(window.Ready()) << "the window did not come up";
    const std::filesystem::path folder = m_installation.SaveFolder(L"stopped");
    StartStalled(window, folder);
    ASSERT_TRUE(IsWindowEnabled(window.Control(kStop)));
    window.Click(kStop);

    // The job says so in its box; the page is ready again once it is read.
    HWND box = nullptr;
    EXPECT_TRUE(window.WaitForBox(box, 30s).starts_with("Download canceled by user.\n\n"));
    ASSERT_NE(box, nullptr);
    RunningWindow::Answer(box, IDOK);
    EXPECT_TRUE(window.WaitForStatus([](const std::string& status) { return status == "Ready."; }))
        << window.Text(kStatus);
    EXPECT_FALSE(IsWindowEnabled(window.Control(kStop)));
    ExpectNotedPart(folder);
}

TEST_F(WindowTest, ClosingDuringAJobAsksThenKeepsThePartAndTheList) {
    const std::filesystem::path folder = m_installation.SaveFolder(L"closed");
    {
        RunningWindow window(m_installation);
        ASSERT_TRUE(window.Ready()) << "the window did not come up";
        StartStalled(window, folder);

        // No: the window stays and the job runs on.
        window.Close();
        HWND box = nullptr;
        std::string question = window.WaitForBox(box);
        ASSERT_NE(box, nullptr) << "closing asked nothing";
        EXPECT_EQ(question.rfind("1 download is running. Stop it and exit?", 0), 0u) << question;
        RunningWindow::Answer(box, IDNO);
        EXPECT_FALSE(window.Ended(1s));
        EXPECT_TRUE(IsWindowEnabled(window.Control(kStop)));

        // Yes: the job stops, keeps what arrived, and the program ends.
        window.Close();
        question = window.WaitForBox(box);
        ASSERT_NE(box, nullptr) << "closing asked nothing the second time";
        RunningWindow::Answer(box, IDYES);
        ASSERT_TRUE(window.Ended(30s)) << "the program did not end";
    }
    ExpectNotedPart(folder);
    // The list of downloads is kept for the next start.
    const std::string list =
        ReadFile(m_installation.AppData() / L"Brackenfold" / L"downloads.list");
    EXPECT_NE(list.find("media-stall"), std::string::npos) << list;
}

// Text the clipboard holds from now on, in format: plain text, or the form a browser drags an
// address in (UniformResourceLocatorW).
void PutOnClipboard(const std::wstring& text, UINT format = CF_UNICODETEXT) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    SetClipboardData(format, memory);
    CloseClipboard();
}

// Drags what the clipboard holds and drops it where the pointer is, as a user's drag from a
// browser would: the drop source lets go at once.
class DropAtOnce final : public IDropSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (id == IID_IUnknown || id == IID_IDropSource) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD) override {
        if (escape) return DRAGDROP_S_CANCEL;
        // A few rounds first, so that the target under the pointer has been entered.
        return ++m_rounds < 5 ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    int m_rounds = 0;
};

// Drops the clipboard's content onto the middle of window; the effect the target chose.
DWORD DropClipboardOn(HWND window) {
    RECT area{};
    GetWindowRect(window, &area);
    SetCursorPos((area.left + area.right) / 2, (area.top + area.bottom) / 2);
    IDataObject* data = nullptr;
    if (FAILED(OleGetClipboard(&data))) return DROPEFFECT_NONE;
    DropAtOnce source;
    DWORD effect = DROPEFFECT_NONE;
    DoDragDrop(data, &source, DROPEFFECT_COPY | DROPEFFECT_LINK, &effect);
    data->Release();
    return effect;
}

void EmptyTheClipboard() {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
}

// A window of this test's own, another program as the window sees it.
class OtherProgramsWindow {
public:
    OtherProgramsWindow()
        : m_window(CreateWindowExW(0, L"STATIC", L"elsewhere", WS_POPUP, 0, 0, 10, 10, nullptr,
                                   nullptr, GetModuleHandleW(nullptr), nullptr)) {}
    ~OtherProgramsWindow() { DestroyWindow(m_window); }
    HWND Handle() const { return m_window; }

private:
    HWND m_window;
};

TEST_F(WindowTest, ActivationFromAnotherProgramPastesOnlyALinkAndNeverOverTypedText) {
    RunningWindow window(m_installation);
    ASSERT_TRUE(window.Ready()) << "the window did not come up";
    OtherProgramsWindow elsewhere;
    window.Type(kUrl, std::wstring());

    // A link: into the empty address box.
    PutOnClipboard(Link("demo"));
    window.ActivateFrom(elsewhere.Handle());
    EXPECT_EQ(window.Text(kUrl), WideToUtf8(Link("demo")));
    // The next link replaces the one pasted before.
    PutOnClipboard(Link("media-slow"));
    window.ActivateFrom(elsewhere.Handle());
    EXPECT_EQ(window.Text(kUrl), WideToUtf8(Link("media-slow")));
    // Text that is no link is not taken.
    window.Type(kUrl, std::wstring());
    PutOnClipboard(L"just some words");
    window.ActivateFrom(elsewhere.Handle());
    EXPECT_EQ(window.Text(kUrl), "");
    // What the user typed stays.
    window.Type(kUrl, std::wstring(L"typed by hand"));
    PutOnClipboard(Link("demo"));
    window.ActivateFrom(elsewhere.Handle());
    EXPECT_EQ(window.Text(kUrl), "typed by hand");
}

TEST_F(WindowTest, LinksOnTheCommandLineGoInAndALaterStartHandsItsLinksToTheOpenWindow) {
    EmptyTheClipboard();
    RunningWindow window(m_installation, L"\"" + Link("no-title") + L"\"");
    ASSERT_TRUE(window.Ready()) << "the window did not come up";
    EXPECT_TRUE(WaitFor([&] { return window.Text(kUrl) == WideToUtf8(Link("no-title")); }, 10s))
        << window.Text(kUrl);
    {
        RunningWindow later(m_installation, Link("no-blank"), false);
        EXPECT_TRUE(later.Ended(30s)) << "the later start did not end";
        EXPECT_EQ(later.ExitCode(), 0u);
        EXPECT_EQ(later.Box(), nullptr);
    }
    EXPECT_TRUE(WaitFor([&] { return window.Text(kUrl) == WideToUtf8(Link("no-blank")); }, 10s))
        << window.Text(kUrl);
}

TEST_F(WindowTest, LinksDroppedOnTheWindowGoInAsTheMainPageTakesThem) {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    RunningWindow window(m_installation);
    ASSERT_TRUE(window.Ready()) << "the window did not come up";
    const std::filesystem::path folder = m_installation.SaveFolder(L"dropped");
    window.Click(kTypeVideo);
    window.Type(kSaveFolder, folder);

    // An address dragged from a browser: into the address box.
    PutOnClipboard(Link("no-title"), RegisterClipboardFormatW(L"UniformResourceLocatorW"));
    EXPECT_EQ(DropClipboardOn(window.Main()), static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_TRUE(WaitFor([&] { return window.Text(kUrl) == WideToUtf8(Link("no-title")); }, 10s))
        << window.Text(kUrl);

    // Text with two links: two downloads, which ask nothing; their rows tell how they ended.
    PutOnClipboard(Link("demo") + L"\r\n" + Link("unicode-title") + L"\r\n");
    EXPECT_EQ(DropClipboardOn(window.Main()), static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_TRUE(WaitFor(
        [&] {
            return std::filesystem::exists(folder / L"Melodrift Demo Test Tone.mp4") &&
                   std::filesystem::exists(folder /
                                           L"Caf\u00e9 \u00dcn\u00efcode \u65e5\u672c \u266b.mp4");
        },
        60s))
        << Listing(folder);
    EXPECT_EQ(window.Box(), nullptr) << "a link's job asked something";
    EXPECT_TRUE(std::filesystem::exists(folder / L"Melodrift Demo Test Tone.mp4"))
        << Listing(folder);
    EXPECT_TRUE(
        std::filesystem::exists(folder / L"Caf\u00e9 \u00dcn\u00efcode \u65e5\u672c \u266b.mp4"))
        << Listing(folder);
    OleUninitialize();
}

TEST_F(WindowTest, AnUnknownOptionIsToldAndEndsTheStart) {
    RunningWindow start(m_installation, L"--bogus", false);
    HWND box = nullptr;
    const std::string text = start.WaitForBox(box, 30s);
    ASSERT_NE(box, nullptr) << "nothing was told";
    EXPECT_NE(text.find("unknown option '--bogus'"), std::string::npos) << text;
    RunningWindow::Answer(box, IDOK);
    EXPECT_TRUE(start.Ended(10s));
    EXPECT_EQ(start.ExitCode(), 2u);
}

TEST_F(WindowTest, TheConverterTabGoesBackToTheDownloadTabActiveBefore) {
    RunningWindow window(m_installation);
    ASSERT_TRUE(window.Ready()) << "the window did not come up";
    EXPECT_EQ(window.Tab(), 0);
    window.PressOnTabs(VK_RIGHT);
    ASSERT_TRUE(WaitFor([&] { return window.Tab() == 1; }, 10s));
    window.PressOnTabs(VK_RIGHT);
    // Converter, and back to Multiple Downloading once the change is done.
    EXPECT_TRUE(WaitFor([&] { return window.Tab() == 2; }, 5s) || window.Tab() == 1);
    EXPECT_TRUE(WaitFor([&] { return window.Tab() == 1; }, 10s)) << window.Tab();
    EXPECT_FALSE(IsWindowVisible(window.Control(kUrl)));
}

TEST_F(WindowTest, TheSystemMenusAboutCommandShowsTheAboutBox) {
    RunningWindow window(m_installation);
    ASSERT_TRUE(window.Ready()) << "the window did not come up";
    PostMessageW(window.Main(), WM_SYSCOMMAND, kCommandAbout, 0);
    HWND about = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (about = window.Box(kHomeLink)) != nullptr; }, 10s));
    wchar_t caption[64] = {};
    GetWindowTextW(about, caption, 64);
    EXPECT_EQ(std::wstring(caption), L"About Melodrift");
    RunningWindow::Answer(about, IDOK);
    EXPECT_TRUE(WaitFor([&] { return window.Box(kHomeLink) == nullptr; }, 10s));
}

TEST_F(WindowTest, TheUpdateCheckAtStartIsSwitchedFromTheSystemMenuAndKept) {
    for (int round = 0; round < 2; ++round) {
        const std::int32_t before = SettingNumber(L"UpdateCheck", 1);
        RunningWindow window(m_installation);
        ASSERT_TRUE(window.Ready()) << "the window did not come up";
        PostMessageW(window.Main(), WM_SYSCOMMAND, kCommandUpdateCheck, 0);
        window.Close();
        ASSERT_TRUE(window.Ended(30s)) << "the program did not end";
        EXPECT_EQ(SettingNumber(L"UpdateCheck", -1), before != 0 ? 0 : 1) << "round " << round;
    }
}

TEST_F(WindowTest, TheSessionsEndStopsTheJobsKeepsTheirPartsAndSavesTheSettings) {
    const std::filesystem::path folder = m_installation.SaveFolder(L"session");
    {
        RunningWindow window(m_installation);
        ASSERT_TRUE(window.Ready()) << "the window did not come up";
        StartStalled(window, folder);
        EXPECT_TRUE(window.EndSession());
        // No question: nobody is there to answer it.
        EXPECT_TRUE(window.Ended(30s)) << "the program did not end";
        EXPECT_EQ(window.Box(), nullptr);
    }
    ExpectNotedPart(folder);
    // The folder typed in this run is the one the next run starts with.
    wchar_t saved[MAX_PATH] = {};
    DWORD size = sizeof saved;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Brackenfold\\Settings", L"SavedDir",
                           RRF_RT_REG_SZ, nullptr, saved, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(saved), folder.wstring());
}

// Ten links given at once through "Add links…" run side by side, each in a row of its own that
// the ListView hands to any reader; Stop and Delete act on the chosen row's job only.
TEST_F(WindowTest, TenJobsAtOnceReachTheirRowsAndStopAndDeleteActOnTheChosenRow) {
    const std::filesystem::path folder = m_installation.SaveFolder(L"grid");
    constexpr int kJobs = 10;
    {
        RunningWindow window(m_installation);
        ASSERT_TRUE(window.Ready()) << "the window did not come up";
        window.Click(kTypeVideo);
        window.Type(kSaveFolder, folder);
        ASSERT_TRUE(
            WaitFor([&] { return window.Text(kSaveFolder) == WideToUtf8(folder.wstring()); }));
        HWND page = window.MultiPage();
        ASSERT_NE(page, nullptr);
        const RemoteGrid grid(GetDlgItem(page, kGrid), window.Process());
        ClickTab(GetDlgItem(window.Main(), kSheet), window.Process(), 1);
        ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(page) != FALSE; }));

        // Each download stalls after its first kilobyte, so that all of them run at once.
        std::wstring links;
        for (int video = 1; video <= kJobs; ++video)
            links += Link("numbered-" + std::to_string(video)) + L"&media=stall%3D1000\r\n";
        RunningWindow::ClickOn(page, kAddLinks);
        HWND dialog = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (dialog = window.DialogWith(kLinks)) != nullptr; }))
            << "Add links did not open";
        SendTo(GetDlgItem(dialog, kLinks), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(links.c_str()));
        TakeShot(L"win-grid-add-links");
        RunningWindow::ClickOn(dialog, IDOK);

        std::vector<std::string> titles;
        for (int video = 1; video <= kJobs; ++video)
            titles.push_back("Numbered Video " + std::to_string(video) + ".mp4");
        ASSERT_TRUE(WaitFor([&] {
            if (grid.Count() != kJobs) return false;
            for (const std::string& status : grid.Column(kColumnSpeed))
                if (!status.starts_with("Downloading")) return false;
            return grid.Column(kColumnVideo) == titles;
        })) << grid.Count()
            << " rows; the first: " << grid.Text(0, kColumnVideo) << " | "
            << grid.Text(0, kColumnSpeed);
        EXPECT_EQ(grid.Text(0, 0), "1");
        EXPECT_EQ(grid.Text(kJobs - 1, 0), std::to_string(kJobs));

        // Stop: the third row's job ends as stopped; the rows beside it download on.
        grid.Select(2);
        RunningWindow::ClickOn(page, kStop);
        EXPECT_TRUE(WaitFor([&] {
            window.AnswerBoxes();
            return grid.Text(2, kColumnProgress) == "\u25A0 Stopped";
        })) << grid.Text(2, kColumnProgress)
            << " | " << grid.Text(2, kColumnSpeed);
        EXPECT_EQ(grid.Text(2, kColumnSpeed), "Download canceled by user.");
        for (const int running : {1, 3})
            EXPECT_TRUE(grid.Text(running, kColumnSpeed).starts_with("Downloading"))
                << running << ": " << grid.Text(running, kColumnSpeed);
        TakeShot(L"win-grid-stopped");

        // Delete: the sixth row goes at once and its job stops; no row is left chosen.
        grid.Select(5);
        RunningWindow::ClickOn(page, kDelete);
        ASSERT_TRUE(WaitFor([&] { return grid.Count() == kJobs - 1; }));
        const std::vector<std::string> left = grid.Column(kColumnVideo);
        EXPECT_EQ(std::set<std::string>(left.begin(), left.end()).count("Numbered Video 6.mp4"),
                  0u);
        EXPECT_EQ(grid.Text(5, kColumnVideo), "Numbered Video 7.mp4");
        EXPECT_EQ(grid.Selected(), -1);
        // Its job stopped: it put away its part with the note a later download resumes from.
        EXPECT_TRUE(WaitFor(
            [&] {
                window.AnswerBoxes();
                return std::filesystem::exists(folder / L"Numbered Video 6.mp4.part.resume");
            },
            30s))
            << Listing(folder);
        // Stop and Delete with no row chosen do nothing.
        RunningWindow::ClickOn(page, kDelete);
        RunningWindow::ClickOn(page, kStop);
        Sleep(200);
        EXPECT_EQ(grid.Count(), kJobs - 1);
        window.AnswerBoxes();

        // The close question counts the jobs still running: the stopped and the deleted one
        // not, once they have said so in their boxes. No keeps the window and asks again later.
        HWND box = nullptr;
        std::string question;
        const std::string wanted = std::to_string(kJobs - 2) + " downloads are running";
        ASSERT_TRUE(WaitFor(
            [&] {
                window.Close();
                question = window.WaitForBox(box, 10s);
                while (box && question == "Download canceled by user.") {
                    RunningWindow::Answer(box, IDOK);
                    WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 5s);
                    question = window.WaitForBox(box, 2s);
                }
                if (!box || question.starts_with(wanted)) return box != nullptr;
                RunningWindow::Answer(box, IDNO);
                WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 5s);
                return false;
            },
            60s))
            << question;
        RunningWindow::Answer(box, IDYES);
        ASSERT_TRUE(window.Ended(30s)) << "the program did not end";
    }
    // Every job kept what arrived, the deleted row's job too; none of them finished.
    for (int video = 1; video <= kJobs; ++video) {
        const std::wstring name = L"Numbered Video " + std::to_wstring(video) + L".mp4";
        EXPECT_TRUE(std::filesystem::exists(folder / (name + L".part"))) << Listing(folder);
        EXPECT_FALSE(std::filesystem::exists(folder / name)) << Listing(folder);
    }
}

// The theme dialog tints every window while its slider moves, the grid with it; Cancel puts the
// tint back, Escape keeps it and the program stores it.
TEST_F(WindowTest, TheThemeDialogTintsTheGridLiveAndCancelPutsItBack) {
    RunningWindow window(m_installation);
    ASSERT_TRUE(window.Ready()) << "the window did not come up";
    HWND page = window.MultiPage();
    ASSERT_NE(page, nullptr);
    const RemoteGrid grid(GetDlgItem(page, kGrid), window.Process());
    ClickTab(GetDlgItem(window.Main(), kSheet), window.Process(), 1);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(page) != FALSE; }));

    const auto openTheme = [&] {
        RunningWindow::ClickOn(window.Main(), kSkin);
        HWND dialog = nullptr;
        WaitFor([&] { return (dialog = window.DialogWith(kHue)) != nullptr; });
        return dialog;
    };
    // As a drag of the thumb: the dialog reads the position from the slider.
    const auto drag = [](HWND dialog, int id, int position) {
        HWND slider = GetDlgItem(dialog, id);
        SendTo(slider, TBM_SETPOS, TRUE, position);
        SendTo(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position),
               reinterpret_cast<LPARAM>(slider));
    };

    HWND dialog = openTheme();
    ASSERT_NE(dialog, nullptr) << "the theme dialog did not open";
    const auto opened =
        static_cast<std::int32_t>(SendTo(GetDlgItem(dialog, kSaturation), TBM_GETPOS, 0, 0));
    const COLORREF untinted = grid.Background();
    // Full saturation: every coloured part of the skin, the grid's dark blue-grey among them,
    // changes visibly.
    constexpr std::int32_t kFull = 200;
    ASSERT_NE(opened, kFull);
    drag(dialog, kSaturation, kFull);
    EXPECT_TRUE(WaitFor([&] { return grid.Background() != untinted; }, 10s))
        << "the grid kept its colour";
    TakeShot(L"win-theme-tinted");
    RunningWindow::ClickOn(dialog, kThemeCancel);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog); }, 10s));
    EXPECT_TRUE(WaitFor([&] { return grid.Background() == untinted; }, 10s))
        << "Cancel kept the tint";

    // Escape ends the dialog as OK does: the tint stays, and reaches the settings at exit.
    dialog = openTheme();
    ASSERT_NE(dialog, nullptr) << "the theme dialog did not open again";
    drag(dialog, kSaturation, kFull);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog); }, 10s));
    EXPECT_NE(grid.Background(), untinted);
    window.Close();
    ASSERT_TRUE(window.Ended(30s)) << "the program did not end";
    const wchar_t* const key = L"Software\\Brackenfold\\Settings";
    std::int32_t stored = 0;
    DWORD size = sizeof stored;
    EXPECT_EQ(
        RegGetValueW(HKEY_CURRENT_USER, key, L"Satu", RRF_RT_REG_BINARY, nullptr, &stored, &size),
        ERROR_SUCCESS);
    EXPECT_EQ(stored, kFull);
    // The next test's window starts with the tint this one found.
    RegSetKeyValueW(HKEY_CURRENT_USER, key, L"Satu", REG_BINARY, &opened, sizeof opened);
}

}  // namespace
