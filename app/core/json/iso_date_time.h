// ISO 8601 dates and date-times as the backend writes them: "2024-03-05", "2024-03-05T10:30",
// "2024-03-05 10:30:00.123456Z", "2024-03-05T10:30:00+01:00". The date and time are kept as
// written, with the offset when the text gives one (Z is offset 0).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QStringView>
#include <QTime>
#include <optional>

struct IsoDateTime {
    QDate date;
    QTime time;                          // midnight for a date alone
    std::optional<int> offsetSeconds;    // nothing: local time

    // The moment in local time (converted when the text gives an offset).
    QDateTime toLocal() const;
    // The same moment kept in the offset the text gives (local time without one), for comparing
    // and measuring: the conversion to local time looks the zone up again on every call.
    QDateTime moment() const;
    // The date and time as written, whatever the offset.
    QDateTime asWritten() const { return QDateTime(date, time); }
};

// Nothing for text that is no ISO 8601 date (surrounding blanks are not allowed), a day that
// does not exist, or an hour, minute or second out of range.
std::optional<IsoDateTime> parseIsoDateTime(QStringView text);
