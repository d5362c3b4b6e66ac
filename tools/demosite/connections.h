#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace demosite {

// One thread per connection instead of a fixed pool: stalled and kept-alive connections must not
// starve the others (tests run up to 30 transfers at once). Every enqueued task is one accepted
// connection, which is how the site counts connections.
class ConnectionThreads : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(std::function<void()> onConnection);
    ~ConnectionThreads() override;

    void enqueue(std::function<void()> task) override;
    void shutdown() override;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    void ReapFinished();  // called with mutex_ held

    std::function<void()> onConnection_;
    std::mutex mutex_;
    std::list<Worker> workers_;
};

// The server's own ends of its open connections on 127.0.0.1:port (the listening socket excluded).
std::vector<int> ConnectionSockets(int port);
// The server's end of the connection from remotePort, or -1.
int ConnectionSocket(int port, int remotePort);
// True when the peer has closed the connection or it failed.
bool PeerGone(int socket);

}  // namespace demosite
