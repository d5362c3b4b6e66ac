/*
 * Opens addresses, folders and files with the shell, but only the kind each verb permits. Open
 * takes http and https addresses with no blanks or quotes. OpenFile and Explore first check that
 * the path exists, then need a file or a folder respectively. Anything else returns without a
 * call.
 */
#include "winui/shell_open.h"

#include <shellapi.h>

#include <algorithm>
#include <cctype>

#include "winui/dialog_window.h"

bool IsWebAddress(const std::string& target) {
    std::string scheme = target.substr(0, target.find(':'));
    // With no colon, find gives npos and the scheme is the whole string, so there is no scheme at
    // all.
    if (scheme.size() == target.size()) return false;
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string rest = target.substr(scheme.size());
    return (scheme == "http" || scheme == "https") && rest.starts_with("://") && rest.size() > 3 &&
           rest.find_first_of(" \t\r\n\"") == std::string::npos;
}

void ShellOpen(ShellVerb verb, const std::string& target, HWND owner) {
    const std::wstring wide = Wide(target);
    if (verb == ShellVerb::Open) {
        if (!IsWebAddress(target)) return;
        ShellExecuteW(owner, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return;
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (verb == ShellVerb::OpenFile) {
        if (!folder) ShellExecuteW(owner, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return;
    }
    // Only Explore is left here, and it opens a folder only.
    if (folder) ShellExecuteW(owner, L"explore", wide.c_str(), nullptr, nullptr, SW_SHOW);
}
