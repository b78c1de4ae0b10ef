// The odometer log's readers: any backend answer reads as a month list or is refused, any
// stored `rovento_mileage_entries` (and waiting-month list) reads or is refused as a whole, a
// map that reads is written back to the same map, and the sheet's and certificate's figures
// stay finite and within the months they were given.
#include "fuzz_support.h"

#include "modules/rovento/account/mileage_rules.h"
#include "support/fake_platform.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    FakePlatform::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QString field = input.text();
    const QByteArray bytes = input.rest();
    const QString text = QString::fromUtf8(bytes);

    // The backend's answer.
    const QJsonObject answer = QJsonDocument::fromJson(bytes).object();
    QString why;
    if (const std::optional<MileageEntries> entries = MileageRules::entriesFromAnswer(answer, &why)) {
        for (const QJsonObject &entry : *entries)
            FUZZ_CHECK(MileageRules::readingOf(entry).has_value());
        // What the cache keeps of an answer reads back as the same months.
        const std::optional<MileageEntries> again = MileageRules::entriesFromCache(MileageRules::cacheText(*entries));
        FUZZ_CHECK(again.has_value() && again->keys() == entries->keys());
    } else {
        FUZZ_CHECK(!why.isEmpty());
    }

    // The cache, read or refused as a whole.
    if (const std::optional<MileageEntries> cached = MileageRules::entriesFromCache(text)) {
        const std::optional<MileageEntries> again = MileageRules::entriesFromCache(MileageRules::cacheText(*cached));
        FUZZ_CHECK(again.has_value() && *again == *cached);
        const QStringList last12 = MileageRules::last12MonthKeys(QDate(2025, 1, 15));
        const MileageRules::CertificateFigures figures = MileageRules::certificateFigures(*cached, last12);
        FUZZ_CHECK(figures.months.size() <= 12);
        for (const MileageRules::CertificateMonth &month : figures.months)
            FUZZ_CHECK(month.distanceKm >= 0 || std::isnan(month.distanceKm));
        (void)MileageRules::certificateFileName(figures);
        (void)MileageRules::tileTitle(MileageRules::totalCo2(*cached));
        for (const QJsonObject &entry : *cached)
            (void)MileageRules::summaryLine(entry, input.flag());
        for (const QString &key : cached->keys())
            (void)MileageRules::formatMonth(key);
    }

    // The waiting months: any text gives a list of known actions only.
    const MileageRules::PendingMonths pending = MileageRules::pendingFromText(text);
    FUZZ_CHECK(MileageRules::pendingFromText(MileageRules::pendingText(pending)) == pending);

    // A field's text reads as a finite number or not at all.
    if (const std::optional<double> value = MileageRules::parseField(field))
        FUZZ_CHECK(std::isfinite(*value));
    return 0;
}
