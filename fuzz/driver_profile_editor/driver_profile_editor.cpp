// The profile editor reads a stored phone and date of birth from the backend's user data and
// writes them back: whatever the texts, a phone saved unedited is the stored phone, an edited
// one is its prefix and number, and a day the editor wrote in any date format is sent as the
// same day.
#include "fuzz_support.h"

#include "modules/rovento/account/profile_editor_rules.h"

#include <QDate>

namespace {

const QStringList dateFormats{QStringLiteral("MM/dd/yyyy"), QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd/MM/yyyy"),
                              QStringLiteral("dd.MM.yyyy")};

QString written(const QDate &date, const QString &format)
{
    return date.toString(format);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const auto table = ProfileEditorRules::countryTable();
    const QString country = input.flag() ? QString(table[input.byte() % table.size()].country) : input.text();
    const QString stored = input.text();

    // The phone.
    const ProfileEditorRules::PhoneParts parts = ProfileEditorRules::splitPhone(stored, country);
    FUZZ_CHECK(!parts.prefix.isEmpty());
    FUZZ_CHECK(parts.number == parts.number.trimmed());
    FUZZ_CHECK(ProfileEditorRules::joinPhone(stored, country, parts) == stored.trimmed());
    const QString prefix = QString(table[input.byte() % table.size()].prefix);
    const QString number = input.text();
    const QString joined = ProfileEditorRules::joinPhone(stored, country, {prefix, number});
    FUZZ_CHECK(joined == stored.trimmed() || joined == prefix + number.trimmed());
    // A phone written with a table prefix opens with that prefix (or a longer one it begins with).
    const QString edited = prefix + number.trimmed();
    const ProfileEditorRules::PhoneParts reopened = ProfileEditorRules::splitPhone(edited, country);
    FUZZ_CHECK(edited.startsWith(reopened.prefix) && reopened.prefix.startsWith(prefix));

    // A stored date opens without a crash, and a day it names is a real day.
    const QString format = dateFormats.at(input.byte() % dateFormats.size());
    const ProfileEditorRules::OpeningDate opened =
        ProfileEditorRules::readStoredDate(stored, [&format](const QDate &date) { return written(date, format); });
    if (opened.date)
        FUZZ_CHECK(opened.date->isValid());
    else
        FUZZ_CHECK(opened.shown == stored);

    // A day written in the user's format is sent as the same day.
    const int day = 1 + input.byte() % 28;
    const int month = 1 + input.byte() % 12;
    const int year = 1950 + (input.byte() << 8 | input.byte()) % 8000;
    const QDate date(year, month, day);
    const QString field = written(date, format);
    const QString sent = ProfileEditorRules::dateToSend(field, format == QLatin1String("dd/MM/yyyy"));
    const ProfileEditorRules::OpeningDate back =
        ProfileEditorRules::readStoredDate(sent, [](const QDate &d) { return d.toString(QStringLiteral("dd.MM.yyyy")); });
    FUZZ_CHECK(back.date && *back.date == date);
    return 0;
}
