/*
 * Splits stored phone numbers and addresses into editable parts and joins them again, next to the
 * tables and date helpers an editor needs. Each join function splits the stored text once more and
 * compares the result with the edited parts. If nothing differs it returns the stored text
 * unchanged, so opening and saving does not reformat it. A change to a split rule thus also
 * changes what counts as an edit.
 */
#include "modules/ravevidi/account/personal_info_rules.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace PersonalInfo {

namespace {

// Row order matters: "+1" stands for both US and CA, and `flagForDialCode` takes the first row.
// The array size must equal the number of rows, since a missing row would leave an empty code,
// which every number starts with.
constexpr std::array<DialCode, 31> dialCodeTable{{
    {"+1"_L1, "US"_L1},   {"+1"_L1, "CA"_L1},   {"+52"_L1, "MX"_L1},  {"+49"_L1, "DE"_L1},  {"+43"_L1, "AT"_L1},
    {"+33"_L1, "FR"_L1},  {"+39"_L1, "IT"_L1},  {"+34"_L1, "ES"_L1},  {"+31"_L1, "NL"_L1},  {"+32"_L1, "BE"_L1},
    {"+48"_L1, "PL"_L1},  {"+351"_L1, "PT"_L1}, {"+30"_L1, "GR"_L1},  {"+353"_L1, "IE"_L1}, {"+46"_L1, "SE"_L1},
    {"+45"_L1, "DK"_L1},  {"+358"_L1, "FI"_L1}, {"+420"_L1, "CZ"_L1}, {"+36"_L1, "HU"_L1},  {"+40"_L1, "RO"_L1},
    {"+359"_L1, "BG"_L1}, {"+385"_L1, "HR"_L1}, {"+421"_L1, "SK"_L1}, {"+386"_L1, "SI"_L1}, {"+372"_L1, "EE"_L1},
    {"+371"_L1, "LV"_L1}, {"+370"_L1, "LT"_L1}, {"+356"_L1, "MT"_L1}, {"+357"_L1, "CY"_L1}, {"+352"_L1, "LU"_L1},
    {"+7"_L1, "RU"_L1},
}};

constexpr std::array<Country, 31> countryTable{{
    {"United States"_L1, "US"_L1}, {"Canada"_L1, "CA"_L1},   {"Mexico"_L1, "MX"_L1},      {"Germany"_L1, "DE"_L1},
    {"Austria"_L1, "AT"_L1},       {"France"_L1, "FR"_L1},   {"Italy"_L1, "IT"_L1},       {"Spain"_L1, "ES"_L1},
    {"Netherlands"_L1, "NL"_L1},   {"Belgium"_L1, "BE"_L1},  {"Poland"_L1, "PL"_L1},      {"Portugal"_L1, "PT"_L1},
    {"Greece"_L1, "GR"_L1},        {"Ireland"_L1, "IE"_L1},  {"Sweden"_L1, "SE"_L1},      {"Denmark"_L1, "DK"_L1},
    {"Finland"_L1, "FI"_L1},       {"Czech Republic"_L1, "CZ"_L1}, {"Hungary"_L1, "HU"_L1}, {"Romania"_L1, "RO"_L1},
    {"Bulgaria"_L1, "BG"_L1},      {"Croatia"_L1, "HR"_L1},  {"Slovakia"_L1, "SK"_L1},    {"Slovenia"_L1, "SI"_L1},
    {"Estonia"_L1, "EE"_L1},       {"Latvia"_L1, "LV"_L1},   {"Lithuania"_L1, "LT"_L1},   {"Malta"_L1, "MT"_L1},
    {"Cyprus"_L1, "CY"_L1},        {"Luxembourg"_L1, "LU"_L1}, {"Russia"_L1, "RU"_L1},
}};

constexpr std::array<QLatin1StringView, 5> sizeTable{
    "1-10 employees"_L1, "11-50 employees"_L1, "51-100 employees"_L1, "101-500 employees"_L1, "500+ employees"_L1,
};

// Country words recognised at the end of an address; only single words can match.
constexpr std::array<QLatin1StringView, 36> countryWords{
    "germany"_L1,  "deutschland"_L1, "united states"_L1, "usa"_L1,       "canada"_L1,    "mexico"_L1,
    "austria"_L1,  "switzerland"_L1, "france"_L1,        "italy"_L1,     "spain"_L1,     "netherlands"_L1,
    "belgium"_L1,  "poland"_L1,      "portugal"_L1,      "greece"_L1,    "ireland"_L1,   "sweden"_L1,
    "denmark"_L1,  "finland"_L1,     "czech republic"_L1, "hungary"_L1,  "romania"_L1,   "bulgaria"_L1,
    "croatia"_L1,  "slovakia"_L1,    "slovenia"_L1,      "estonia"_L1,   "latvia"_L1,    "lithuania"_L1,
    "malta"_L1,    "cyprus"_L1,      "luxembourg"_L1,    "russia"_L1,    "uk"_L1,        "united kingdom"_L1,
};

// The word is lowered before the comparison, so entries of `countryWords` must be written in lower
// case.
bool isCountryWord(const QString &word)
{
    const QString lower = word.toLower();
    return std::any_of(countryWords.begin(), countryWords.end(), [&](QLatin1StringView entry) { return entry == lower; });
}

QStringList wordsOf(const QString &text, const QRegularExpression &separators)
{
    return text.split(separators, Qt::SkipEmptyParts);
}

const QRegularExpression &whiteSpace()
{
    static const QRegularExpression runs(u"\\s+"_s);
    return runs;
}

// The segments of an address: split at ",", trimmed, empty ones dropped.
QStringList segmentsOf(const QString &address)
{
    QStringList segments;
    for (const QString &piece : address.split(u',')) {
        if (!piece.trimmed().isEmpty())
            segments << piece.trimmed();
    }
    return segments;
}

// A part that joins two values with a space, leaving out the empty ones.
QString spaced(const QString &first, const QString &second)
{
    // Keeps the values that hold a non-space character, so an empty zip code with "Berlin" gives
    // "Berlin" without a leading space.
    return QStringList{first, second}.filter(QRegularExpression(u"\\S"_s)).join(u' ');
}

// The stored address wrote its house number before the street ("12 Main Street").
bool numberFirst(const QStringList &segments, const AddressParts &split)
{
    // "12 Main Street" has "12" as both first word and house number, so it counts; "Main Street
    // 12" starts with "Main" and does not.
    return !segments.isEmpty() && !split.houseNumber.isEmpty()
        && segments.first().section(QRegularExpression(u"\\s+"_s), 0, 0) == split.houseNumber;
}

QString withoutSpaces(QString text)
{
    text.remove(whiteSpace());
    return text;
}

} // namespace

std::span<const DialCode> dialCodes()
{
    return dialCodeTable;
}

// Shifts each letter into the Unicode regional indicators, a pair of which is shown as a flag:
// "DE" has offsets 3 and 4 and gives U+1F1E9 U+1F1EA. Lower case is accepted; another length or a
// character outside A to Z gives an empty string.
QString flagOf(QStringView countryCode)
{
    if (countryCode.size() != 2)
        return {};
    QString flag;
    for (QChar letter : countryCode) {
        const char16_t upper = letter.toUpper().unicode();
        if (upper < u'A' || upper > u'Z')
            return {};
        const char32_t indicator = 0x1F1E6 + (upper - u'A');
        flag += QString::fromUcs4(&indicator, 1);
    }
    return flag;
}

// The first row with the code decides, so "+1" gives the US flag. An unknown code gives an empty
// string.
QString flagForDialCode(QStringView dialCode)
{
    for (const DialCode &row : dialCodeTable) {
        if (row.code == dialCode)
            return flagOf(QString(row.country));
    }
    return {};
}

std::span<const Country> countries()
{
    return countryTable;
}

std::span<const QLatin1StringView> businessSizes()
{
    return sizeTable;
}

bool containsDigit(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Tries the known codes first, then an unknown code set apart by a space, and last treats the text
// as a number without a usable code. "(+49) 170 123" loses its brackets and splits into "+49" and
// "170 123". Empty input returns the default parts.
PhoneParts splitPhoneNumber(const QString &stored)
{
    PhoneParts parts;
    if (stored.isEmpty())
        return parts;
    QString trimmed = stored;
    trimmed.remove(u'(').remove(u')');
    trimmed = trimmed.trimmed();

    // Longest codes first; rows of equal length keep their order.
    std::array<DialCode, dialCodeTable.size()> byLength = dialCodeTable;
    // A shorter code that begins a longer one would otherwise match first and leave the rest of
    // the code in the number. No row begins a different code at present, but a new one might.
    std::stable_sort(byLength.begin(), byLength.end(),
                     [](const DialCode &a, const DialCode &b) { return a.code.size() > b.code.size(); });
    for (const DialCode &row : byLength) {
        if (trimmed.startsWith(row.code)) {
            parts.dialCode = row.code;
            parts.number = trimmed.mid(row.code.size()).trimmed();
            return parts;
        }
    }
    // A code the table does not know keeps its place when a space sets it apart.
    static const QRegularExpression unknownCode(u"^(\\+\\d{1,4})\\s+(\\S.*)$"_s);
    // "+41 44 668" is not covered by the table and splits here into "+41" and "44 668". Without
    // the first space the end of the code could not be told.
    if (const QRegularExpressionMatch match = unknownCode.match(trimmed); match.hasMatch()) {
        parts.dialCode = match.captured(1);
        parts.number = match.captured(2).trimmed();
        return parts;
    }
    static const QRegularExpression leadingCode(u"^\\+\\d*"_s);
    parts.number = QString(trimmed).remove(leadingCode).trimmed();
    // For "+4144668" the pattern removes everything, so the whole stored text becomes the number,
    // plus sign included. `joinPhoneNumber` then adds no second code to it.
    if (parts.number.isEmpty())
        parts.number = stored;
    return parts;
}

QString joinPhoneNumber(const QString &stored, const PhoneParts &edited)
{
    const PhoneParts before = splitPhoneNumber(stored);
    // Untouched parts return the stored text with its own spacing and brackets. An edit drops the
    // spacing: "+49" with "170 124" becomes "+49170124".
    if (edited.dialCode == before.dialCode && edited.number == before.number)
        return stored;
    const QString number = withoutSpaces(edited.number);
    // An emptied number clears the phone altogether, so a dial code is not saved alone.
    if (number.isEmpty())
        return {};
    // A number that brings its own plus sign overrides the chosen dial code.
    if (number.startsWith(u'+'))
        return number;
    return edited.dialCode + number;
}

// The first comma segment gives street and house number, the others give the rest. "Main Street
// 12, 10115 Berlin, Germany" splits into "Main Street", "12", "10115", "Berlin" and "Germany",
// with an empty state.
AddressParts splitRavevidiAddress(const QString &stored)
{
    AddressParts parts;
    const QStringList segments = segmentsOf(stored);
    if (segments.isEmpty())
        return parts;

    const QStringList words = wordsOf(segments.first(), whiteSpace());
    const auto digitAt = std::find_if(words.begin(), words.end(), [](const QString &w) { return containsDigit(w); });
    auto streetWithout = [&words](qsizetype skip) {
        QStringList rest = words;
        rest.removeAt(skip);
        return rest.join(u' ');
    };
    // A last word with a digit goes before an earlier one, so "5th Avenue 12" gives house number
    // "12" and not "5th".
    if (!words.isEmpty() && containsDigit(words.last())) {
        parts.houseNumber = words.last();
        parts.street = streetWithout(words.size() - 1);
    } else if (digitAt != words.end()) {
        // The first word, else the first other word that holds a digit.
        const qsizetype at = digitAt - words.begin();
        parts.houseNumber = words.at(at);
        parts.street = streetWithout(at);
    } else {
        parts.street = segments.first();
    }
    if (segments.size() < 2)
        return parts;

    QString rest = segments.mid(1).join(u", "_s);
    // Takes the first run of 3 to 6 digits that stands alone; the lookarounds keep it from cutting
    // digits out of a longer number or a word such as "D10115".
    static const QRegularExpression zip(u"(?<![\\p{L}\\p{N}_])\\d{3,6}(?![\\p{L}\\p{N}_])"_s,
                                        QRegularExpression::UseUnicodePropertiesOption);
    if (const QRegularExpressionMatch match = zip.match(rest); match.hasMatch()) {
        parts.zipCode = match.captured();
        rest.remove(match.capturedStart(), match.capturedLength());
        rest.replace(u',', u' ');
        rest = rest.trimmed();
    }
    static const QRegularExpression separators(u"[\\s,]+"_s);
    QStringList remaining = wordsOf(rest, separators);
    // The country must come off before the state is read, or "Berlin, Germany" would make
    // "Germany" the state.
    if (!remaining.isEmpty() && isCountryWord(remaining.last()))
        parts.country = remaining.takeLast();
    if (remaining.size() == 1) {
        parts.city = remaining.first();
    } else if (remaining.size() > 1) {
        // With two or more words left the last is the state: "New York, NY 10001" gives city "New
        // York" and state "NY".
        parts.state = remaining.takeLast();
        parts.city = remaining.join(u' ');
    }
    // An address that names its country twice would otherwise show it as the state as well.
    if (!parts.country.isEmpty() && parts.state.compare(parts.country, Qt::CaseInsensitive) == 0)
        parts.state.clear();
    return parts;
}

QString joinRavevidiAddress(const QString &stored, const QString &initialCountry, const AddressParts &edited,
                            const QString &country)
{
    // The values are given by position, so they must follow the member order of `AddressParts`.
    // The country stays empty because it is passed separately.
    AddressParts trimmed{edited.street.trimmed(), edited.houseNumber.trimmed(), edited.zipCode.trimmed(),
                         edited.city.trimmed(),   edited.state.trimmed(),       QString()};
    // With all five parts empty the address is cleared, even if a country is chosen.
    if (trimmed.street.isEmpty() && trimmed.houseNumber.isEmpty() && trimmed.zipCode.isEmpty()
        && trimmed.city.isEmpty() && trimmed.state.isEmpty())
        return {};

    AddressParts before = splitRavevidiAddress(stored);
    // `trimmed` has no country, so a country found in the stored text would make the comparison
    // below fail each time.
    before.country.clear();
    const bool countryKept = country == initialCountry;
    if (trimmed == before && countryKept)
        return stored;

    const QStringList segments = segmentsOf(stored);
    QStringList groups;
    // An unchanged street and number reuse the stored first segment as written. Otherwise the new
    // one keeps the stored order, number first or last.
    if (trimmed.street == before.street && trimmed.houseNumber == before.houseNumber && !segments.isEmpty())
        groups << segments.first();
    else if (const QString first = numberFirst(segments, before) ? spaced(trimmed.houseNumber, trimmed.street)
                                                                  : spaced(trimmed.street, trimmed.houseNumber);
             !first.isEmpty())
        groups << first;

    // The end of the address is kept or rebuilt as a whole. Changing Berlin to Potsdam in "Main
    // Street 12, 10115 Berlin, Germany" rebuilds it as "10115 Potsdam", followed by the chosen
    // country.
    const bool endKept = trimmed.zipCode == before.zipCode && trimmed.city == before.city
        && trimmed.state == before.state && countryKept;
    // A stored address of one segment has no end to reuse, so editing its street also appends the
    // chosen country.
    if (endKept && segments.size() > 1) {
        groups << segments.mid(1);
    } else {
        if (const QString place = spaced(trimmed.zipCode, trimmed.city); !place.isEmpty())
            groups << place;
        if (!trimmed.state.isEmpty())
            groups << trimmed.state;
        if (!country.trimmed().isEmpty())
            groups << country.trimmed();
    }
    return groups.join(u", "_s);
}

// A field that is not a valid ISO date, an empty one included, starts the picker on 1 January 25
// years back: in 2025 that is 2000-01-01.
QDate birthdatePickerStart(const QString &field, QDate today)
{
    const QDate parsed = QDate::fromString(field.trimmed(), Qt::ISODate);
    return parsed.isValid() ? parsed : QDate(today.year() - 25, 1, 1);
}

QString birthdateText(QDate date)
{
    // Pads with zeros, so 2 April 1990 gives "1990-04-02", a form `birthdatePickerStart` can read
    // back.
    return u"%1-%2-%3"_s.arg(date.year(), 4, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'));
}

QDate earliestBirthdate()
{
    return QDate(1900, 1, 1);
}

} // namespace PersonalInfo
