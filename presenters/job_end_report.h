#pragma once

#include <string>

#include "presenters/job_end_notice.h"
#include "presenters/job_session.h"

// What the user is told when a job ends, and who is asked what. The job has given back its slot
// and its thread before any of it is shown, so no box ever holds a download or the queue.

// The box a job's end opens over the window; the window opens it and goes on at once.
struct JobEndBox {
    enum class Kind {
        None,
        Completion,  // Yes and No, the information icon; Yes opens `folder`
        Notice,      // OK, the information icon: a stop the user asked for
        Failure,     // OK, the error icon
    };
    Kind kind = Kind::None;
    std::string text;    // the program's sentence; a failure's with its cause before it
    std::string job;     // which job: the file it saved, else its title, else its address
    std::string folder;  // Completion: what Yes opens

    bool operator==(const JobEndBox&) const = default;
};

// The whole of what a job's end gives.
struct JobEndTelling {
    JobEndBox box;
    bool notify = false;  // the desktop is told as well (NoticeFor)
    bool operator==(const JobEndTelling&) const = default;
};

// A job that came as a link asks nothing: its row tells its end, and the desktop does when the
// user is elsewhere. The Main page's own job keeps its box, whatever the window's state. The
// desktop is told only when no window of the program is active (userHere false), its own boxes
// included; while the window closes nobody is told anything.
JobEndTelling TellingFor(const JobEnded& ended, bool userHere, bool closing);

// What a front end does for it.
struct JobEndView {
    // True while one of the program's windows is the active one, its own boxes included.
    virtual bool UserIsHere() const = 0;
    // Opens the box and returns at once. activate false: the user is in another program, which
    // keeps the focus; the box waits behind it, over the program's window.
    virtual void ShowBox(const JobEndBox& box, bool activate) = 0;
    virtual void Notify(const JobEndNotice& notice) = 0;

protected:
    ~JobEndView() = default;
};

// Listens to a session for the jobs' ends and tells the user through the view.
class JobEndPresenter final : public SessionListener {
public:
    explicit JobEndPresenter(JobEndView& view) : m_view(view) {}
    JobEndPresenter(const JobEndPresenter&) = delete;
    JobEndPresenter& operator=(const JobEndPresenter&) = delete;

    // While the window closes the jobs' ends are shown only in their rows.
    void SetClosing(bool closing) { m_closing = closing; }

    void OnEnded(const JobEnded& ended) override;

private:
    JobEndView& m_view;
    bool m_closing = false;
};
