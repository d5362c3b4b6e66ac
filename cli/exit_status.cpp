/*
 * Turns how each link's job ended into the run's exit status. FailureOf sorts a job's end and the
 * kind of its cause into a Failure, StatusOf gives each Failure one status number, and
 * ExitStatusOf folds a run's list of failures into a single status. ExitStatusTable gives the same
 * numbers as text for the help.
 */
#include "cli/exit_status.h"

#include <algorithm>

// The job's end outranks its cause. A canceled job counts as Stopped and a failed conversion as
// Converter, whatever cause kind came with it. Page and None fall through to Other.
Failure FailureOf(CauseKind cause, JobEnd end) {
    if (end == JobEnd::Canceled) return Failure::Stopped;
    if (end == JobEnd::ConversionFailed) return Failure::Converter;
    switch (cause) {
        case CauseKind::Connection:
            return Failure::Network;
        case CauseKind::Server:
        case CauseKind::Content:
            return Failure::Server;
        case CauseKind::Disk:
            return Failure::Disk;
        case CauseKind::Conversion:
            return Failure::Converter;
        case CauseKind::Page:
        case CauseKind::None:
            break;
    }
    return Failure::Other;
}

namespace {

int StatusOf(Failure failure) {
    switch (failure) {
        case Failure::Network:
            return kExitNetwork;
        case Failure::Server:
            return kExitServer;
        case Failure::Disk:
            return kExitDisk;
        case Failure::Converter:
            return kExitConverter;
        case Failure::Stopped:
            return kExitInterrupted;
        case Failure::Other:
            break;
    }
    return kExitFailed;
}

}  // namespace

// A kind shared by all failures gives that kind's status: {Network, Network} gives 4, {Stopped}
// alone gives 130. Any two different kinds give 10, e.g. {Network, Disk}.
int ExitStatusOf(const std::vector<Failure>& failures) {
    if (failures.empty()) return kExitCompleted;
    const Failure first = failures.front();
    const bool alike = std::all_of(failures.begin(), failures.end(),
                                   [first](Failure failure) { return failure == first; });
    return alike ? StatusOf(first) : kExitMixed;
}

std::string ExitStatusTable() {
    return "  0    every link was downloaded (and converted)\n"
           "  1    a link failed for another cause: the page offers no stream, a question was\n"
           "       answered No, the job could not start\n"
           "  2    usage: an unknown option, a bad value, no link, an unreadable -i file\n"
           "  3    disk: a file could not be written, renamed or made (or -o names one that\n"
           "       exists)\n"
           "  4    network: no connection, a lost one, a time-out\n"
           "  8    server answer: an HTTP error status, or not the stream that was asked for\n"
           "  9    converter: the sound could not be extracted (the video is kept)\n"
           "  10   several links failed, for causes of different kinds (the summary names "
           "them)\n"
#ifdef _WIN32
           "  130  stopped by Ctrl-C, Ctrl-Break or the console window closing\n";
#else
           "  130  stopped by Ctrl-C (129 by SIGHUP, 143 by SIGTERM)\n";
#endif
}
