#include "app/settings.h"

#include <charconv>

#include "app/reg_store.h"
#include "platform/paths.h"

namespace {

// Each read passes the field's current value as the default, so a missing or unreadable value
// leaves just that field alone; stored numbers are taken unchanged, without range checks.
void ReadInto(const CRegStore& store, const char* name, std::atomic<std::int32_t>& field) {
    field = store.ReadInt32(name, field);
}

// ReadText's answer for a value that is not there: no stored text can hold a NUL.
const std::string kNotStored(1, '\0');
// Widths from "162,239,120": each a whole number of pixels within reason. A text that is not such
// a list gives nothing, so a damaged value leaves the grid at its usual widths.
constexpr int kWidestColumn = 100000;
constexpr std::size_t kMostColumns = 64;

std::vector<int> ParseColumnWidths(const std::string& text) {
    std::vector<int> widths;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (at < end && widths.size() < kMostColumns) {
        int width = 0;
        const auto [next, error] = std::from_chars(at, end, width);
        if (error != std::errc() || width <= 0 || width > kWidestColumn) return {};
        widths.push_back(width);
        if (next == end) return widths;
        if (*next != ',') return {};
        at = next + 1;
    }
    return {};
}

std::string FormatColumnWidths(const std::vector<int>& widths) {
    std::string text;
    for (const int width : widths) {
        if (!text.empty()) text += ',';
        text += std::to_string(width);
    }
    return text;
}

}  // namespace

std::string DefaultSaveFolder(std::int32_t type) {
#ifdef _WIN32
    (void)type;
    return "C:\\Video";
#else
    return type == 1 ? platform::UserFolder("XDG_VIDEOS_DIR", "Videos")
                     : platform::UserFolder("XDG_MUSIC_DIR", "Music");
#endif
}

AppSettings g_settings;

AppSettings::AppSettings() : m_savedDir(DefaultSaveFolder(Type)) {}

std::string AppSettings::GetSavedDir() const {
    std::lock_guard lock(m_savedDirLock);
    return m_savedDir;
}

void AppSettings::SetSavedDir(std::string folder) {
    std::lock_guard lock(m_savedDirLock);
    m_savedDir = std::move(folder);
    m_savedDirIsDefault = false;
}

void AppSettings::ForgetSavedDir(std::int32_t type) {
    std::lock_guard lock(m_savedDirLock);
    m_savedDir = DefaultSaveFolder(type);
    m_savedDirIsDefault = true;
}

bool AppSettings::FollowKind(std::int32_t type) {
    std::lock_guard lock(m_savedDirLock);
    if (!m_savedDirIsDefault) return false;
    std::string folder = DefaultSaveFolder(type);
    if (folder == m_savedDir) return false;
    m_savedDir = std::move(folder);
    return true;
}

std::string LoadSettings(AppSettings& settings) {
    CRegStore store;
    store.SetRoot(platform::RegistryRoot::CurrentUser);
    store.BeginBatch();  // the file is read once, for all the values
    if (!store.SetKeyPath(kSettingsKeyPath, false)) {
        if (store.StoreProblem().empty()) return {};
        return "settings not loaded, the defaults are used: " + store.StoreProblem();
    }
    if (std::string folder = store.ReadText("SavedDir", kNotStored); folder != kNotStored)
        settings.SetSavedDir(std::move(folder));
    ReadInto(store, "HUE", settings.HUE);
    ReadInto(store, "Satu", settings.Satu);
    ReadInto(store, "DelVideoCheck", settings.DelVideoCheck);
    ReadInto(store, "Type", settings.Type);
    ReadInto(store, "UpdateCheck", settings.UpdateCheck);
    settings.FollowKind(settings.Type);  // a stored kind without a stored folder
    if (std::vector<int> widths = ParseColumnWidths(store.ReadText("ColumnWidths", {}));
        !widths.empty())
        settings.ColumnWidths = std::move(widths);
    return store.CommitBatch();
}

std::string SaveSettings(const AppSettings& settings) {
    CRegStore store;
    store.SetRoot(platform::RegistryRoot::CurrentUser);
    // All the values in one replacement of the file: another program saving at the same time,
    // or a crash, leaves the old record or the new one, never a mix.
    store.BeginBatch();
    store.SetKeyPath(kSettingsKeyPath, true);
    store.WriteText("SavedDir", settings.GetSavedDir());
    store.WriteInt32("HUE", settings.HUE);
    store.WriteInt32("Satu", settings.Satu);
    store.WriteInt32("DelVideoCheck", settings.DelVideoCheck);
    store.WriteInt32("Type", settings.Type);
    store.WriteInt32("UpdateCheck", settings.UpdateCheck);
    // Written once the user has set them: a first run's file holds no widths.
    if (!settings.ColumnWidths.empty())
        store.WriteText("ColumnWidths", FormatColumnWidths(settings.ColumnWidths));
    const std::string problem = store.CommitBatch();
    return problem.empty() ? problem : "settings not saved: " + problem;
}

std::string LoadSettings() {
    return LoadSettings(g_settings);
}
std::string SaveSettings() {
    return SaveSettings(g_settings);
}
