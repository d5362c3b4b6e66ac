#include "ui/busy_bar.h"

#include <QWidget>
#include <algorithm>

BusyBarAnimation& BusyBarAnimation::Instance() {
    static BusyBarAnimation* animation = new BusyBarAnimation;  // lives as long as the program
    return *animation;
}

BusyBarAnimation::BusyBarAnimation() {
    m_clock.start();
    m_timer.setInterval(kStepMs);
    connect(&m_timer, &QTimer::timeout, this, &BusyBarAnimation::Step);
}

QRect BusyBarAnimation::Block(const QRect& frame, qint64 msecs) {
    const int width = std::max(frame.width() / 4, 6);
    // The block comes in at the left and goes out at the right, so every part of the bar is
    // crossed at the same pace.
    const qint64 travel = frame.width() + width;
    const qint64 phase = ((msecs % kSweepMs) + kSweepMs) % kSweepMs;
    const int left = frame.left() - width + static_cast<int>(travel * phase / kSweepMs);
    return QRect(left, frame.top(), width, frame.height());
}

void BusyBarAnimation::Painted(const QWidget* widget, const QRect& area) {
    if (!widget) return;
    auto* target = const_cast<QWidget*>(widget);
    const auto found = std::find_if(m_painted.begin(), m_painted.end(),
                                    [target](const auto& entry) { return entry.first == target; });
    if (found != m_painted.end())
        found->second += area;
    else
        m_painted.emplace_back(target, QRegion(area));
    if (!m_timer.isActive()) m_timer.start();
}

void BusyBarAnimation::Step() {
    std::vector<std::pair<QPointer<QWidget>, QRegion>> painted;
    painted.swap(m_painted);
    if (painted.empty()) {
        m_timer.stop();
        return;
    }
    // Each area is drawn again, and asks again for the next step if its bar is still busy.
    for (const auto& [widget, area] : painted) {
        if (widget) widget->update(area);
    }
}
