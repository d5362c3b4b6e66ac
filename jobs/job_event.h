#pragma once

#include <QEvent>

#include <cstdint>

#include "app/host.h"

// A job's window message (WM_JOB_STATUS or WM_JOB_FINISHED) as a posted Qt event; both numbers
// lie in Qt's range of user event types.
class JobEvent final : public QEvent {
public:
    JobEvent(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(static_cast<QEvent::Type>(message)), m_wParam(wParam), m_lParam(lParam) {}

    std::uintptr_t WParam() const { return m_wParam; }
    std::intptr_t LParam() const { return m_lParam; }

private:
    std::uintptr_t m_wParam;
    std::intptr_t m_lParam;
};

static_assert(WM_JOB_STATUS > QEvent::User && WM_JOB_STATUS < QEvent::MaxUser);
static_assert(WM_JOB_FINISHED > QEvent::User && WM_JOB_FINISHED < QEvent::MaxUser);
