/*
 * Turns one shared run value into the look of a single section, holding no state between calls.
 */
#include "shared/appearance/staggered_entrance.h"

#include <algorithm>

double easeOutCubic(double t)
{
    const double rest = 1.0 - std::clamp(t, 0.0, 1.0);
    return 1.0 - rest * rest * rest;
}

SectionEntrance staggeredEntrance(double value, int index, bool fromBelow, double delayStep, double maxDelay)
{
    const double delay = std::min(delayStep * std::max(0, index), maxDelay);
    const double span = std::max(1.0 - delay, 0.1);
    // Index 2 with step 0.15 waits until 0.3; at value 0.65 progress is 0.35 / 0.7 = 0.5, eased to
    // 0.875, so 3.75 of the slide remain.
    const double progress = value <= delay ? 0.0 : std::clamp((value - delay) / span, 0.0, 1.0);
    const double eased = easeOutCubic(progress);
    SectionEntrance entrance;
    entrance.opacity = eased;
    entrance.scale = 0.95 + 0.05 * eased;
    entrance.offsetY = 30.0 * (1.0 - eased) * (fromBelow ? 1.0 : -1.0);
    entrance.anchoredAtBottom = fromBelow;
    return entrance;
}
