#pragma once

#include <chrono>
#include <memory>

#include "app/prompter.h"

// The silent check waits this long after the main window opens, so start-up never waits on it.
inline constexpr std::chrono::milliseconds kSilentCheckDelay{6000};

// Runs one check of the update service on the calling thread. Nothing raised in the check
// escapes: a silent check then says nothing, an interactive one "Unable to check for updates.".
void RunUpdateCheck(Prompter& prompter, bool interactive);

// Runs RunUpdateCheck on a detached thread of its own after delay and returns at once; false
// when no thread could be started. The thread keeps the prompter alive until it ends; every
// call starts a further, independent check.
bool StartUpdateCheck(std::shared_ptr<Prompter> prompter, bool interactive,
                      std::chrono::milliseconds delay = {});
