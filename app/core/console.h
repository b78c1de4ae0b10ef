// Diagnostics: plain console lines, each led by an emoji or a bracketed tag.
// Never pass a password, code or token here.
#pragma once

#include <QDebug>
#include <QString>

inline void consoleLine(const QString &line)
{
    qInfo().noquote() << line;
}
