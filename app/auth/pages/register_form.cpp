/*
 * Holds the fixed lists of the registration form and the functions that filter, group and join its
 * texts. Nothing here keeps changing state: the lists are built once on first use, and the
 * functions work on their arguments alone. The filters share one helper, keep, and formatPhone
 * builds on onlyDigits.
 */
#include "auth/pages/register_form.h"

#include "shared/widgets/text_input_formatter.h"

#include <array>

namespace {

// Regional-indicator letters for a two-letter country code.
QString flagOf(const char code[3])
{
    // Expects two capitals A-Z, each moved by its distance from 'A': "US" gives 0x1F1E6 + 20 =
    // 0x1F1FA and 0x1F1E6 + 18 = 0x1F1F8.
    QString flag;
    for (int i = 0; i < 2; ++i)
        flag += QString::fromUcs4(std::array<char32_t, 1>{char32_t(0x1F1E6 + (code[i] - 'A'))}.data(), 1);
    return flag;
}

RegisterCountry country(const char code[3], const char *name, const char *dialCode)
{
    return {flagOf(code), QString::fromLatin1(name), QString::fromLatin1(dialCode)};
}

const QList<RegisterCountry> &countryList()
{
    // Built on the first call and not changed later, so the spans, references and pointers handed
    // out below stay valid. The default country must stay first.
    static const QList<RegisterCountry> list{
        country("US", "United States", "+1"),   country("CA", "Canada", "+1"),
        country("MX", "Mexico", "+52"),          country("DE", "Germany", "+49"),
        country("AT", "Austria", "+43"),         country("BE", "Belgium", "+32"),
        country("BG", "Bulgaria", "+359"),       country("HR", "Croatia", "+385"),
        country("CY", "Cyprus", "+357"),         country("CZ", "Czech Republic", "+420"),
        country("DK", "Denmark", "+45"),         country("EE", "Estonia", "+372"),
        country("FI", "Finland", "+358"),        country("FR", "France", "+33"),
        country("GR", "Greece", "+30"),          country("HU", "Hungary", "+36"),
        country("IE", "Ireland", "+353"),        country("IT", "Italy", "+39"),
        country("LV", "Latvia", "+371"),         country("LT", "Lithuania", "+370"),
        country("LU", "Luxembourg", "+352"),     country("MT", "Malta", "+356"),
        country("NL", "Netherlands", "+31"),     country("PL", "Poland", "+48"),
        country("PT", "Portugal", "+351"),       country("RO", "Romania", "+40"),
        country("SK", "Slovakia", "+421"),       country("SI", "Slovenia", "+386"),
        country("ES", "Spain", "+34"),           country("SE", "Sweden", "+46"),
        country("RU", "Russia", "+7"),
    };
    return list;
}

// The sizes must add up to `maxDigits` (3+3+2+2+2 = 12), or formatPhone would drop digits.
struct PhoneGroups {
    QList<int> sizes;
    int maxDigits;
};

// Compares the code with its "+"; a code not listed falls to the last grouping.
PhoneGroups groupsFor(const QString &dialCode)
{
    if (dialCode == u"+1")
        return {{3, 3, 4}, 10};
    if (dialCode == u"+52")
        return {{2, 4, 4}, 10};
    if (dialCode == u"+7")
        return {{3, 3, 2, 2}, 10};
    return {{3, 3, 2, 2, 2}, 12};
}

QString keep(const QString &text, bool (*wanted)(QChar))
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (wanted(c))
            kept += c;
    }
    return kept;
}

} // namespace

std::span<const RegisterCountry> RegisterForm::countries()
{
    return {countryList().cbegin(), countryList().cend()};
}

const RegisterCountry &RegisterForm::defaultCountry()
{
    return countryList().first();
}

// The match is exact, with case. The pointer leads into the static list, so callers must not
// delete it.
const RegisterCountry *RegisterForm::countryNamed(const QString &name)
{
    for (const RegisterCountry &candidate : countryList()) {
        if (candidate.name == name)
            return &candidate;
    }
    return nullptr;
}

const QStringList &RegisterForm::businessSizes()
{
    static const QStringList sizes{QStringLiteral("1-10 employees"), QStringLiteral("11-50 employees"),
                                   QStringLiteral("51-100 employees"), QStringLiteral("101-500 employees"),
                                   QStringLiteral("500+ employees")};
    return sizes;
}

QString RegisterForm::onlyDigits(const QString &text)
{
    return keep(text, isAsciiDigit);
}

// Starts again from the bare digits, so text that is already formatted comes back unchanged. For
// "+1", "1234567" splits into "123", "456" and "7" and gives "(123) 456 7".
QString RegisterForm::formatPhone(const QString &text, const QString &dialCode)
{
    const PhoneGroups groups = groupsFor(dialCode);
    const QString digits = onlyDigits(text).left(groups.maxDigits);
    if (digits.isEmpty())
        return {};
    QStringList pieces;
    qsizetype at = 0;
    for (const int size : groups.sizes) {
        // Stops when the digits run out, so a half-typed number gets no empty groups.
        if (at >= digits.size())
            break;
        pieces << digits.mid(at, size);
        at += size;
    }
    // There is a first piece here, because empty input has already returned.
    QString formatted = u'(' + pieces.takeFirst() + u')';
    if (!pieces.isEmpty())
        formatted += u' ' + pieces.join(u' ');
    return formatted;
}

QString RegisterForm::fullPhoneWithCountry(const QString &phone, const QString &dialCode)
{
    const QString trimmed = phone.trimmed();
    return trimmed.isEmpty() ? u'(' + dialCode + u')' : u'(' + dialCode + QStringLiteral(") ") + trimmed;
}

// Without ZIP and region, "Main St", "5", "Berlin", "Germany" give "Main St 5, Berlin, Germany".
QString RegisterForm::buildRavevidiAddress(const QString &street, const QString &houseNumber, const QString &zip,
                                           const QString &city, const QString &region, const QString &country)
{
    // Drops blank parts. The inner calls run first, so a pair with both parts blank arrives as an
    // empty string and leaves no stray comma.
    const auto joined = [](std::initializer_list<QString> parts, QStringView separator) {
        QStringList kept;
        for (const QString &part : parts) {
            if (!part.trimmed().isEmpty())
                kept << part.trimmed();
        }
        return kept.join(separator);
    };
    return joined({joined({street, houseNumber}, u" "), joined({zip, city}, u" "), region, country}, u", ");
}

QString RegisterForm::formatDateYmd(const QDate &date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Text that is no real date, such as 30 February, falls through to the default. For 29 February
// that is 1 February plus 28 days, which is 1 March, as 25 years before a leap year is an odd
// year.
QDate RegisterForm::initialBirthdate(const QString &text, const QDate &today)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) {
        const QDate typed = QDate::fromString(trimmed, Qt::ISODate);
        if (typed.isValid())
            return typed;
    }
    // QDate::addYears would clamp 29 February to the 28th; the day rolls over instead.
    return QDate(today.year() - 25, today.month(), 1).addDays(today.day() - 1);
}

// Lower case comes first, or capitals would be dropped: "Jan.M!" gives "jan.m".
QString RegisterForm::filterUsername(const QString &text)
{
    return keep(text.toLower(), [](QChar c) { return (c >= u'a' && c <= u'z') || isAsciiDigit(c) || c == u'_' || c == u'.'; });
}

QString RegisterForm::filterPhone(const QString &text)
{
    return keep(text, [](QChar c) { return isAsciiDigit(c) || c.isSpace() || c == u'(' || c == u')'; });
}

// Filters before it cuts, so separators do not use up places: "12 34-567890" gives "12345678".
QString RegisterForm::filterCode(const QString &text)
{
    return onlyDigits(text).left(8);
}
