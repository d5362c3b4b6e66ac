#pragma once

class QWidget;

// The skin's start-up step of the main window: the program's style installed, a fresh skin
// manager made current and given the stored pair (HUE, (Satu - 100) / 100.0) from g_settings.
// Call on the GUI thread once the QApplication exists.
void ApplySkinAtStartup();

// Saturation offset that a Satu setting stands for: 100 is neutral.
constexpr double SaturationOffsetFromSatu(int satu) {
    return (satu - 100) / 100.0;
}

// Gives the current manager a new pair and, when the skin changed, the application the new
// palette. Does not repaint.
void SetSkinColours(double hueShift, double saturationOffset);

// Repaints first (if given) at once, then every other visible top-level window.
void RepaintSkinnedWindows(QWidget* first = nullptr);
