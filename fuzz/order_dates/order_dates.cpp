// The date readers of the order desk: an ISO date-time that reads back writes the same day and
// time again; a seller date is sent either as the merchant typed it or as a real yyyy-MM-dd
// date, and a date the form shows in any of the four formats reads back as that day.
#include "fuzz_support.h"

#include "core/json/iso_date_time.h"
#include "modules/ravevidi/orders/order_rules.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    FakePlatform::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QString formats[] = {QStringLiteral("MM/dd/yyyy"), QStringLiteral("dd/MM/yyyy"),
                                      QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd.MM.yyyy")};
    FuzzInput input(data, size);
    const QString &format = formats[input.byte() % 4];
    const QString text = input.text();

    if (const std::optional<IsoDateTime> parsed = parseIsoDateTime(text)) {
        FUZZ_CHECK(parsed->date.isValid() && parsed->time.isValid());
        const QString again = parsed->asWritten().toString(Qt::ISODateWithMs);
        const std::optional<IsoDateTime> reread = parseIsoDateTime(again);
        FUZZ_CHECK(reread && reread->asWritten() == parsed->asWritten());
        (void)parsed->toLocal();
    }
    (void)OrderRules::formatLocationTimestamp(text, QDateTime(QDate(2024, 3, 31), QTime(12, 0)));
    (void)OrderRules::formatDateTime(text);

    const QString iso = OrderRules::sellerDateToIso(text, format);
    if (iso != text)
        FUZZ_CHECK(QDate::fromString(iso, Qt::ISODate).isValid());

    const QDate day = QDate(2020, 1, 1).addDays(input.byte() * 7 + input.byte());
    AppSettings::instance().selectedDateFormat = format;
    const QString shown = AppSettings::instance().formatDate(QDateTime(day, QTime(12, 0)));
    FUZZ_CHECK(OrderRules::parseSellerDate(shown, format) == day);
    return 0;
}
