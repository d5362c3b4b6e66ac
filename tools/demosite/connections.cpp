/*
 * Supplies the server's per-connection threads and a way to find its accepted sockets.
 * ConnectionThreads receives each accepted connection from httplib as a task, reports it through
 * the callback and runs it on a thread of its own. It joins finished threads on the next enqueue
 * or at shutdown. The free functions scan the process's descriptors for IPv4 sockets on the given
 * port that are connected and not listening, and pass each one on with its peer port. PeerGone
 * then checks one of those sockets without blocking or consuming data.
 */
#include "tools/demosite/connections.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace demosite {

ConnectionThreads::ConnectionThreads(std::function<void()> onConnection)
    : onConnection_(std::move(onConnection)) {}

ConnectionThreads::~ConnectionThreads() {
    shutdown();
}

void ConnectionThreads::enqueue(std::function<void()> task) {
    // The callback runs outside the lock, once for each enqueued task.
    if (onConnection_) onConnection_();
    std::lock_guard lock(mutex_);
    ReapFinished();
    // The flag is shared so the thread can set it after its task ends while the list entry is
    // checked under the lock. ReapFinished joins only threads whose flag is set, so those joins
    // wait at most for the thread to exit.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([task = std::move(task), finished] {
        task();
        finished->store(true);
    });
    workers_.push_back(Worker{std::move(thread), finished});
}

void ConnectionThreads::shutdown() {
    std::list<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        // The list is taken under the lock and the threads are joined outside it, so enqueue never
        // waits behind threads that are still running their tasks.
        workers.swap(workers_);
    }
    for (Worker& worker : workers)
        if (worker.thread.joinable()) worker.thread.join();
}

void ConnectionThreads::ReapFinished() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->finished->load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {

// Linux lists a process's open descriptors in /proc/self/fd; httplib does not hand out the
// accepted sockets, and the site needs them to end stalled transfers and to notice a client
// that went away.
template <typename Visit>
void ForEachConnection(int port, Visit visit) {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return;
    const int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // This skips "." and "..", which parse as no number, and the directory stream's own
        // descriptor.
        if (end == entry->d_name || *end != '\0' || fd == own) continue;
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &length) != 0)
            continue;
        if (local.sin_family != AF_INET || ntohs(local.sin_port) != port) continue;
        int listening = 0;
        socklen_t size = sizeof listening;
        // SO_ACCEPTCONN marks the listening socket, which shares the local port but has no peer.
        if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 ||
            listening)
            continue;
        sockaddr_in peer{};
        length = sizeof peer;
        if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
            continue;
        visit(static_cast<int>(fd), static_cast<int>(ntohs(peer.sin_port)));
    }
    closedir(dir);
}

}  // namespace

std::vector<int> ConnectionSockets(int port) {
    std::vector<int> sockets;
    ForEachConnection(port, [&](int fd, int) { sockets.push_back(fd); });
    return sockets;
}

int ConnectionSocket(int port, int remotePort) {
    int found = -1;
    ForEachConnection(port, [&](int fd, int peerPort) {
        // When several connections share a peer port, the last one listed wins.
        if (peerPort == remotePort) found = fd;
    });
    return found;
}

bool PeerGone(int socket) {
    char byte;
    // MSG_PEEK leaves any pending byte for the server to read, and MSG_DONTWAIT returns at once. A
    // byte means the peer is still there and 0 means an orderly close. EAGAIN, EWOULDBLOCK and
    // EINTR mean only that nothing has arrived yet.
    const ssize_t got = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got > 0) return false;
    if (got == 0) return true;
    return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

}  // namespace demosite
