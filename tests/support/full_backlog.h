#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace testsupport {

// A loopback port whose connections never complete: it listens with no room in its queue and
// one connection, never accepted, fills it. The kernel then drops every further SYN, so a
// client waits in connect() until it gives up.
class FullBacklog {
public:
    FullBacklog() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
            ::listen(listener_, 0) != 0) {
            return;
        }
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (filler_ < 0) return;
        ::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        pollfd connected{filler_, POLLOUT, 0};
        if (::poll(&connected, 1, 5000) == 1) port_ = ntohs(address.sin_port);
    }
    ~FullBacklog() {
        if (filler_ >= 0) ::close(filler_);
        if (listener_ >= 0) ::close(listener_);
    }
    FullBacklog(const FullBacklog&) = delete;
    FullBacklog& operator=(const FullBacklog&) = delete;

    int Port() const { return port_; }  // -1 when it could not be set up
    std::string Url(const std::string& target) const {
        return "http://127.0.0.1:" + std::to_string(port_) + target;
    }

private:
    int listener_ = -1;
    int filler_ = -1;
    int port_ = -1;
};

}  // namespace testsupport
