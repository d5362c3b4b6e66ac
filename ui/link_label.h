#pragma once

#include <QString>

class QLabel;

// Shows one link (text pointing at address) in a label, in the link colour of the label's current
// palette: rich text takes its link colour once, when parsed, so the label writes the link again
// whenever its palette or style changes (the skin is applied after the windows are built).
void ShowLink(QLabel* label, const QString& address, const QString& text);
