// ISO 8601 texts of the backend: a text that reads gives a valid date and time, and the same
// moment written again reads back to itself.
#include "fuzz_support.h"

#include "core/json/iso_date_time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<IsoDateTime> read = parseIsoDateTime(text);
    if (!read)
        return 0;
    FUZZ_CHECK(read->date.isValid() && read->time.isValid());
    FUZZ_CHECK(text == text.trimmed());
    if (read->offsetSeconds)
        FUZZ_CHECK(std::abs(*read->offsetSeconds) < 24 * 3600);
    QString again = read->date.toString(Qt::ISODate) + u'T' + read->time.toString(QStringLiteral("HH:mm:ss.zzz"));
    const std::optional<IsoDateTime> reread = parseIsoDateTime(again);
    FUZZ_CHECK(reread && reread->date == read->date && reread->time == read->time && !reread->offsetSeconds);
    (void)read->toLocal();
    return 0;
}
