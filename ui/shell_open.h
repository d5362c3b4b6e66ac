#pragma once

#include <QString>
#include <functional>

// Every page or folder the window hands to the desktop goes through here, so that a test can
// watch what would have been opened instead of starting a browser or a file manager.
enum class ShellVerb { Open, Explore, OpenFile };

// Opens a web address (http/https only), explores a local folder, or opens a local file that a
// job wrote with the desktop's program for its type. Failures are not reported.
void ShellOpen(ShellVerb verb, const QString& target);

// Replaces the desktop with a recorder (tests); an empty function puts the desktop back.
using ShellOpenHandler = std::function<void(ShellVerb verb, const QString& target)>;
void SetShellOpenHandler(ShellOpenHandler handler);
