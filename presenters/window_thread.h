#pragma once

#include <functional>

// A front end's own thread as the core reaches it from other threads: the Qt window's event
// loop today, a Win32 message loop or the command line's main loop as well. Work runs there in
// the order it was handed over.
struct WindowThread {
    // Runs work on the front end's thread later; never inline. False (and work dropped) once
    // the front end is gone.
    virtual bool Post(std::function<void()> work) = 0;
    // Runs work on the front end's thread and returns once it has run (at once when called on
    // that thread). False when it did not run: the front end is gone.
    virtual bool Call(std::function<void()> work) = 0;

protected:
    ~WindowThread() = default;
};
