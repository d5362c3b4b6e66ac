#pragma once

#include <QSize>

class QWidget;

// The forms place their controls at fixed pixels worked out from dialog units for a narrower
// font than ours, and a user may run a larger font still. Rather than clip a caption, a form
// grows: every position and size on it is stretched by the most that any of its captions lacks,
// so the controls keep their places relative to each other.
struct FormStretch {
    double x = 1.0;
    double y = 1.0;
};

// Makes the program's dialog font the application's font, so that every window and message box
// of the program takes it: the desktop's font, at 8 points where the desktop's is smaller (times
// scale). A larger desktop font is kept; the forms grow to it.
void UseDialogFont(double scale = 1.0);

// The size the text of a caption-bearing widget (label, button, check box, radio button, combo
// box, group box title) needs at the widget's font; an empty size for other widgets. A line
// edit needs only its height. Word-wrapping labels are laid out by the caller.
QSize CaptionNeed(const QWidget* widget);

// How much the form must grow, in each direction, for every visible caption on it to fit.
FormStretch StretchNeeded(const QWidget* form);
FormStretch Larger(FormStretch a, FormStretch b);

// Stretches the positions and sizes of every child placed by hand (not by a layout), and the
// form's own size. A stretch of 1 changes nothing.
void StretchForm(QWidget* form, FormStretch stretch);
// A size stretched the same way.
QSize Stretched(QSize size, FormStretch stretch);
