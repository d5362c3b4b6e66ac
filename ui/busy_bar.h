#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QTimer>
#include <vector>

class QWidget;

// Keeps busy bars (a stream of unknown length) moving. A bar that is drawn asks for the next
// step of its area; one that is no longer drawn (hidden, scrolled away, its job over) asks for
// nothing, and once no bar asks the timer stops: nothing runs while no busy bar is in view.
class BusyBarAnimation final : public QObject {
public:
    // A step every 50 ms: smooth enough for a sweeping block, cheap for the few pixels it redraws.
    static constexpr int kStepMs = 50;
    // One sweep across the bar.
    static constexpr int kSweepMs = 1600;

    static BusyBarAnimation& Instance();

    // The moving block of a busy bar in frame, msecs into the animation.
    static QRect Block(const QRect& frame, qint64 msecs);
    // msecs into the animation now.
    qint64 Now() const { return m_clock.elapsed(); }

    // A busy bar was just drawn in area of widget.
    void Painted(const QWidget* widget, const QRect& area);
    bool Running() const { return m_timer.isActive(); }

private:
    BusyBarAnimation();
    void Step();

    QTimer m_timer;
    QElapsedTimer m_clock;
    std::vector<std::pair<QPointer<QWidget>, QRegion>> m_painted;
};
