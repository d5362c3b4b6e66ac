#include "app/settings.h"

#include "app/reg_store.h"
#include "platform/paths.h"

namespace {

std::string DefaultSavedDir() {
#ifdef _WIN32
    return "C:\\Video";
#else
    return platform::HomeDirectory() + "/Videos";
#endif
}

// Each read passes the field's current value as the default, so a missing or unreadable value
// leaves just that field alone; stored numbers are taken unchanged, without range checks.
void ReadInto(const CRegStore& store, const char* name, std::atomic<std::int32_t>& field) {
    field = store.ReadInt32(name, field);
}

}  // namespace

AppSettings g_settings;

AppSettings::AppSettings() : m_savedDir(DefaultSavedDir()) {}

std::string AppSettings::GetSavedDir() const {
    std::lock_guard lock(m_savedDirLock);
    return m_savedDir;
}

void AppSettings::SetSavedDir(std::string folder) {
    std::lock_guard lock(m_savedDirLock);
    m_savedDir = std::move(folder);
}

std::string LoadSettings(AppSettings& settings) {
    CRegStore store;
    store.SetRoot(platform::RegistryRoot::CurrentUser);
    store.BeginBatch();  // the file is read once, for all five values
    if (!store.SetKeyPath(kSettingsKeyPath, false)) {
        if (store.StoreProblem().empty()) return {};
        return "settings not loaded, the defaults are used: " + store.StoreProblem();
    }
    settings.SetSavedDir(store.ReadText("SavedDir", settings.GetSavedDir()));
    ReadInto(store, "HUE", settings.HUE);
    ReadInto(store, "Satu", settings.Satu);
    ReadInto(store, "DelVideoCheck", settings.DelVideoCheck);
    ReadInto(store, "Type", settings.Type);
    return store.CommitBatch();
}

std::string SaveSettings(const AppSettings& settings) {
    CRegStore store;
    store.SetRoot(platform::RegistryRoot::CurrentUser);
    // All five values in one replacement of the file: another program saving at the same time,
    // or a crash, leaves the old record or the new one, never a mix.
    store.BeginBatch();
    store.SetKeyPath(kSettingsKeyPath, true);
    store.WriteText("SavedDir", settings.GetSavedDir());
    store.WriteInt32("HUE", settings.HUE);
    store.WriteInt32("Satu", settings.Satu);
    store.WriteInt32("DelVideoCheck", settings.DelVideoCheck);
    store.WriteInt32("Type", settings.Type);
    const std::string problem = store.CommitBatch();
    return problem.empty() ? problem : "settings not saved: " + problem;
}

std::string LoadSettings() {
    return LoadSettings(g_settings);
}
std::string SaveSettings() {
    return SaveSettings(g_settings);
}
