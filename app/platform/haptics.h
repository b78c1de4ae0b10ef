// Haptic feedback. Desktop Linux has no actuator, so the real layer does nothing.
#pragma once

class Haptics {
public:
    virtual ~Haptics() = default;
    virtual void lightImpact() {}
    virtual void mediumImpact() {}
    virtual void heavyImpact() {}
    virtual void selectionClick() {}
};
