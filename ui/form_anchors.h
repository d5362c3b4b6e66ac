#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

// Keeps the hand-placed controls of a form in their places as the form is resized. A control
// whose form gives it the property "anchor" follows the form's right or bottom edge, by moving
// ("right", "bottom") or by growing ("width", "height"); marks combine with "|", as in
// "width|height". Unmarked controls stay where they are. The places kept are those the controls
// have when the form starts to be followed, at the form's size then.
class FormAnchors final : public QObject {
    Q_OBJECT

public:
    // Follows the form from now on; a form already followed takes its present places anew.
    static void Follow(QWidget* form);

    // The control's anchor marks as flags (kRight, kWidth, kBottom, kHeight).
    static constexpr unsigned kRight = 1, kWidth = 2, kBottom = 4, kHeight = 8;
    static unsigned MarksOf(const QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FormAnchors(QWidget* form);
    void Place(QSize size);

    struct Anchored {
        QPointer<QWidget> control;
        QRect place;
        unsigned marks;
    };
    QSize m_size;
    std::vector<Anchored> m_controls;
};
