// The device's primary locale, read afresh at each call.
#pragma once

#include <QLocale>

class DeviceLocale {
public:
    virtual ~DeviceLocale() = default;
    virtual QLocale primary() const { return QLocale::system(); }
    // Whether the system's appearance is dark.
    virtual bool prefersDark() const;
};
