// Diagnostics: plain console lines, each led by an emoji or a bracketed tag.
// Never pass a password, code or token here.
#pragma once

#include <QDebug>
#include <QString>

inline void consoleLine(const QString &line)
{
    qInfo().noquote() << line;
}

// A flag as a console line shows it: "true" or "false".
inline QString consoleFlag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
