#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// A message box of the program over parent: titled with the program's name, wide enough for
// that title to show in full beside the title bar's buttons, named for tests, deleted once
// closed, and open when this returns. While none of the program's windows is active (the user
// is in another program) it opens without taking the focus, so it never pulls the user away
// from what they do there; the window manager leaves it behind the active window. informative:
// a second paragraph below the text, none when empty.
QMessageBox* OpenMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                            QMessageBox::StandardButtons buttons, const QString& name,
                            Qt::WindowModality modality, bool activate = true,
                            const QString& informative = {});

// The least width of a window whose title bar shows title in full beside its buttons.
int TitleBarWidth(const QWidget& window, const QString& title);

// True while one of the program's windows, its boxes included, is the active one.
bool ProgramIsActive();
