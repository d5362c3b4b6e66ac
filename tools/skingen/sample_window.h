#pragma once

class QWidget;

// A window the size of the main window holding every control kind the skin draws, with a
// download grid whose progress cells use the skin's bar. For review pictures and benchmarks.
QWidget* MakeSkinSampleWindow(int tab);
