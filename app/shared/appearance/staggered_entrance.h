// The staggered entrance of a page's sections: one run of the page's content animation
// (value 0 → 1) brings the sections in one after the other, each fading in, growing from 95 %
// and sliding 30 into place.
#pragma once

#include <QEasingCurve>

struct SectionEntrance {
    double opacity = 1;
    double scale = 1;       // about the section's bottom centre when it enters from below, else its top centre
    double offsetY = 0;     // > 0: below its place; < 0: above it
    bool anchoredAtBottom = false;
};

// Section `index` at run value `value`: it waits for `delayStep` × index of the run (at most
// `maxDelay`), then takes the rest of the run (at least 0.1 of it) on an ease-out-cubic curve.
SectionEntrance staggeredEntrance(double value, int index, bool fromBelow, double delayStep = 0.15,
                                  double maxDelay = 0.9);

// 1 − (1 − t)³, for t in 0 … 1.
double easeOutCubic(double t);
