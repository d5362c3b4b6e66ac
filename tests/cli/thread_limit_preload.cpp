// Loaded into melodrift-cli with LD_PRELOAD by the tests: a process that may hold only
// MELODRIFT_TEST_THREAD_LIMIT threads. As with real stacks, a thread holds its place from its
// start until it is joined, or until it has both ended and been detached. Past the limit
// pthread_create fails with EAGAIN, as it does when the system is out of memory or threads.
#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

namespace {

struct Held {
    bool ended = false;
    bool detached = false;
};

std::mutex g_lock;
std::map<pthread_t, Held> g_held;

struct Start {
    void* (*routine)(void*);
    void* argument;
};

// Runs when the thread's routine is over, however it ends.
struct EndMark {
    ~EndMark() {
        std::lock_guard<std::mutex> hold(g_lock);
        auto found = g_held.find(pthread_self());
        if (found == g_held.end()) return;
        if (found->second.detached) {
            g_held.erase(found);
        } else {
            found->second.ended = true;
        }
    }
};

void* RunMarked(void* raw) {
    const Start start = *static_cast<Start*>(raw);
    delete static_cast<Start*>(raw);
    EndMark mark;
    return start.routine(start.argument);
}

int Limit() {
    const char* limit = std::getenv("MELODRIFT_TEST_THREAD_LIMIT");
    return limit && *limit ? std::atoi(limit) : -1;
}

template <typename Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*routine)(void*), void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = Real<Create>("pthread_create");
    static const int limit = Limit();
    if (limit < 0) return real(thread, attributes, routine, argument);
    // Held while the thread starts, so that it cannot end before it is on the list.
    std::lock_guard<std::mutex> hold(g_lock);
    if (static_cast<int>(g_held.size()) >= limit) return EAGAIN;
    auto* start = new Start{routine, argument};
    const int result = real(thread, attributes, RunMarked, start);
    if (result != 0) {
        delete start;
        return result;
    }
    g_held[*thread] = Held{};
    return 0;
}

extern "C" int pthread_join(pthread_t thread, void** value) {
    static const auto real = Real<int (*)(pthread_t, void**)>("pthread_join");
    const int result = real(thread, value);
    if (result == 0) {
        std::lock_guard<std::mutex> hold(g_lock);
        g_held.erase(thread);
    }
    return result;
}

extern "C" int pthread_detach(pthread_t thread) {
    static const auto real = Real<int (*)(pthread_t)>("pthread_detach");
    std::lock_guard<std::mutex> hold(g_lock);
    const int result = real(thread);
    auto found = g_held.find(thread);
    if (result == 0 && found != g_held.end()) {
        if (found->second.ended) {
            g_held.erase(found);
        } else {
            found->second.detached = true;
        }
    }
    return result;
}
