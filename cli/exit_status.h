#pragma once

#include <string>
#include <vector>

#include "jobs/download_job.h"
#include "net/web_grab.h"

// melodrift-cli's exit statuses. They are part of its interface: scripts test them, so a
// number, once given, keeps its meaning. Where wget has a status of the same meaning, it is
// wget's number.
inline constexpr int kExitCompleted = 0;
inline constexpr int kExitFailed = 1;  // a link failed for a cause of no kind below
inline constexpr int kExitUsage = 2;
inline constexpr int kExitDisk = 3;
inline constexpr int kExitNetwork = 4;
inline constexpr int kExitServer = 8;
inline constexpr int kExitConverter = 9;
inline constexpr int kExitMixed = 10;  // links failed for causes of different kinds
inline constexpr int kExitInterrupted = 130;

// What made a link fail, as far as the exit status tells it.
enum class Failure { Other, Network, Server, Disk, Converter, Stopped };

// From the kind of cause the failing step told (never from its words) and how the job ended.
Failure FailureOf(CauseKind cause, JobEnd end);

// The run's status from the failures of its links (none: every link done). A run that an
// interrupt ended has the interrupt's status instead, which the caller knows.
int ExitStatusOf(const std::vector<Failure>& failures);

// Each status with its meaning, one a line, as --help and the manual page list them.
std::string ExitStatusTable();
