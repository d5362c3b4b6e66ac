#pragma once

#include <QColor>
#include <QImage>
#include <initializer_list>

// Legibility of text colours on Qt's colours and pictures; the maths is skin::'s
// (presenters/skin_colours.h).
double RelativeLuminance(const QColor& colour);
// 1 (none) to 21 (black on white), whichever of the two is lighter.
double ContrastRatio(const QColor& a, const QColor& b);

// The colour a frame picture shows behind its caption: the mean of its middle, inside margins
// of the given share of its size; invalid for a null picture.
QColor MeanColour(const QImage& picture, double marginShare = 0.25);

// colour itself when it keeps at least minimum contrast against every valid background;
// otherwise the first mix of colour toward fallback that does (fallback itself when none does).
QColor Legible(const QColor& colour, const QColor& fallback,
               std::initializer_list<QColor> backgrounds, double minimum);
