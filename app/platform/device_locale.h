// The device's primary locale, read afresh at each call.
#pragma once

#include <QLocale>
#include <QString>

class DeviceLocale {
public:
    // Language and country codes exactly as the system reports them. QLocale cannot carry
    // these: it drops codes it does not know (the deprecated "DD") and fills in a country
    // when the system names none, and the formats must tell both cases apart.
    struct Codes {
        QString language;
        QString country;   // empty: the system names no country
    };

    virtual ~DeviceLocale() = default;
    virtual QLocale primary() const { return QLocale::system(); }
    // The primary locale's codes; on Linux from LC_ALL, LC_MESSAGES or LANG (in that order).
    virtual Codes codes() const;
    // Whether the system's appearance is dark.
    virtual bool prefersDark() const;
};
