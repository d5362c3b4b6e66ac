#pragma once

#include <ostream>

// melodrift-cli --check-update: one interactive update check that prints its outcome and asks
// nothing. For a newer version it also prints the information address. Returns 0 when the
// check ran to an answer (up to date or newer), 1 when it failed; the failure is told on errors.
int RunUpdateCheckCommand(std::ostream& out, std::ostream& errors);
// The same with one stream for both.
int RunUpdateCheckCommand(std::ostream& out);
