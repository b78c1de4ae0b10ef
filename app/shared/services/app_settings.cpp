#include "shared/services/app_settings.h"

#include "platform/clock.h"
#include "platform/device_locale.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "shared/console.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QStringDecoder>
#include <QWidget>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

bool useGermanNumberFormat = false;

namespace {

// Preference keys shared with other parts of the application, which read several of them
// directly from the store.
namespace Key {
const QString isLoggedIn = QStringLiteral("is_logged_in");
const QString userType = QStringLiteral("user_type");
const QString userId = QStringLiteral("user_id");
const QString userName = QStringLiteral("user_name");
const QString userEmail = QStringLiteral("user_email");
const QString authToken = QStringLiteral("auth_token");   // secure store
const QString authMethod = QStringLiteral("auth_method");
const QString lastApp = QStringLiteral("last_app");
const QString lastUsedAccount = QStringLiteral("last_used_account");
const QString username = QStringLiteral("username");
const QString onboardingCompleted = QStringLiteral("onboarding_completed");
const QString motionDockEnabled = QStringLiteral("motion_dock_enabled");
const QString selectedTheme = QStringLiteral("selected_theme");
const QString selectedTextSize = QStringLiteral("selected_text_size");
const QString selectedLanguage = QStringLiteral("selected_language");
const QString selectedDateFormat = QStringLiteral("selected_date_format");
const QString distanceUnit = QStringLiteral("rovento_distance_unit");
const QString weightUnit = QStringLiteral("rovento_weight_unit");
const QString currency = QStringLiteral("rovento_currency");
const QString temperatureUnit = QStringLiteral("rovento_temperature_unit");
const QString numberFormat = QStringLiteral("rovento_number_format");
const QString textSize = QStringLiteral("rovento_text_size");
const QString lastMileEnabled = QStringLiteral("last_mile_enabled");
const QString aiSuggestionRadiusKm = QStringLiteral("ai_suggestion_radius_km");
const QString storedAccounts = QStringLiteral("stored_accounts");
} // namespace Key

const QString systemChoice = QStringLiteral("System");
const QString germanNumberFormat = QStringLiteral("1.234,56");
const QString usNumberFormat = QStringLiteral("1,234.56");
constexpr qsizetype maxStoredAccounts = 5;

PreferenceStore &store() { return Platform::preferences(); }

QString orNull(const std::optional<QString> &value) { return value.value_or(QStringLiteral("null")); }

// ---------------------------------------------------------------------------------------------
// Remembered accounts: each one a URL query string.

// Letters, digits and - _ . ! ~ * ' ( ) stay; everything else is percent-encoded from UTF-8.
QString encodeAccount(const AccountMap &account)
{
    QStringList pairs;
    for (const auto &[key, value] : account)
        pairs << key + u'=' + QString::fromLatin1(value.toUtf8().toPercentEncoding("!~*'()"));
    return pairs.join(u'&');
}

std::optional<QString> percentDecoded(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    const QByteArray raw = text.toUtf8();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            bytes += raw[i];
            continue;
        }
        if (i + 2 >= raw.size() || !std::isxdigit(uchar(raw[i + 1])) || !std::isxdigit(uchar(raw[i + 2])))
            return std::nullopt;
        bytes += char(QByteArray(raw.constData() + i + 1, 2).toInt(nullptr, 16));
        i += 2;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return decoded;
}

// A text that does not decode (a broken escape, bytes that are not UTF-8) gives an empty map.
AccountMap decodeAccount(QStringView text)
{
    AccountMap account;
    for (QStringView pair : text.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        const auto key = percentDecoded(equals < 0 ? pair : pair.left(equals));
        const auto value = percentDecoded(equals < 0 ? QStringView() : pair.mid(equals + 1));
        if (!key || !value)
            return {};
        auto existing = std::find_if(account.begin(), account.end(),
                                     [&](const auto &entry) { return entry.first == *key; });
        if (existing != account.end())
            existing->second = *value;
        else
            account.append({*key, *value});
    }
    return account;
}

QDateTime lastLoginTimeOf(const AccountMap &account)
{
    const QString text = accountValue(account, u"lastLoginTime").value_or(QString());
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

// ---------------------------------------------------------------------------------------------
// User name from a token.

std::optional<QByteArray> base64UrlDecoded(QByteArray text)
{
    // Both alphabets are accepted, and padding may be missing.
    text.replace('-', '+').replace('_', '/');
    qsizetype padding = 0;
    while (padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    text.chop(padding);
    if (text.size() % 4 == 1 || text.contains('='))
        return std::nullopt;
    const qsizetype needed = (4 - text.size() % 4) % 4;
    if (padding > needed)
        return std::nullopt;
    text.append(needed, '=');
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}

std::optional<QString> jsonText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::trunc(number) == number && std::fabs(number) < 9007199254740992.0)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return std::nullopt;   // objects and arrays are no handle
    }
}

// ---------------------------------------------------------------------------------------------
// Country rules of the "System" choices.

bool isOneOf(const QString &country, std::initializer_list<QStringView> countries)
{
    return std::find(countries.begin(), countries.end(), country) != countries.end();
}

// The device's country, canonical; empty when the device names none.
QString deviceCountry()
{
    return AppLocales::canonicalCountryCode(Platform::deviceLocale().codes().country);
}

enum class SignPlacement { Before, AfterSpaced, AfterTight };

struct Currency {
    QStringView name;
    QStringView symbol;
    SignPlacement placement;
    double ratePerDollar;
    QList<QStringView> countries;   // where "System" chooses it
};

// The first entry is the dollar: the currency of every country not listed and of unknown names.
const QList<Currency> &currencies()
{
    static const QList<Currency> table{
        {u"Dollar", u"$", SignPlacement::Before, 1, {u"US"}},
        {u"CanadianDollar", u"CA$", SignPlacement::Before, 1.36, {u"CA"}},
        {u"MexicanPeso", u"MX$", SignPlacement::Before, 17.15, {u"MX"}},
        {u"Pound", u"£", SignPlacement::Before, 0.79, {u"GB"}},
        {u"Euro", u"€", SignPlacement::Before, 0.92,
         {u"DE", u"FR", u"IT", u"ES", u"NL", u"BE", u"AT", u"PT", u"IE", u"FI", u"GR", u"LU", u"SK", u"SI",
          u"EE", u"LV", u"LT", u"CY", u"MT", u"HR"}},
        {u"Ruble", u"₽", SignPlacement::Before, 90, {u"RU"}},
        {u"Zloty", u"zł", SignPlacement::AfterSpaced, 4.05, {u"PL"}},
        {u"Koruna", u"Kč", SignPlacement::AfterSpaced, 23.2, {u"CZ"}},
        {u"Forint", u"Ft", SignPlacement::AfterSpaced, 360, {u"HU"}},
        {u"SwedishKrona", u"kr", SignPlacement::AfterTight, 10.5, {u"SE"}},
        {u"DanishKrone", u"kr", SignPlacement::AfterTight, 6.9, {u"DK"}},
        {u"NorwegianKrone", u"kr", SignPlacement::AfterTight, 10.8, {u"NO"}},
        {u"Franc", u"Fr.", SignPlacement::Before, 0.91, {u"CH", u"LI"}},
        {u"Lev", u"лв", SignPlacement::AfterSpaced, 1.8, {u"BG"}},
        {u"Leu", u"lei", SignPlacement::AfterSpaced, 4.58, {u"RO"}},
    };
    return table;
}

const Currency &dollar() { return currencies().first(); }

const Currency *currencyNamed(QStringView name)
{
    for (const Currency &currency : currencies()) {
        if (currency.name == name)
            return &currency;
    }
    return nullptr;
}

QString currencyForCountry(const QString &country)
{
    for (const Currency &currency : currencies()) {
        if (currency.countries.contains(country))
            return currency.name.toString();
    }
    return dollar().name.toString();
}

QString numberFormatForCountry(const QString &country)
{
    const bool grouped = isOneOf(country, {u"DE", u"FR", u"IT", u"ES", u"NL", u"BE", u"AT", u"PT", u"GR",
                                           u"LU", u"SK", u"SI", u"EE", u"LV", u"LT", u"CY", u"MT", u"HR",
                                           u"PL", u"CZ", u"HU", u"RO", u"BG", u"DK", u"SE", u"NO", u"FI",
                                           u"CH", u"BR", u"TR"});
    return grouped ? germanNumberFormat : usNumberFormat;
}

bool usesImperialUnits(const QString &country) { return isOneOf(country, {u"US", u"GB", u"MM", u"LR"}); }

QString dateFormatForCountry(const QString &country)
{
    if (country == u"US")
        return QStringLiteral("MM/dd/yyyy");
    if (isOneOf(country, {u"JP", u"CN", u"KR"}))
        return QStringLiteral("yyyy-MM-dd");
    if (isOneOf(country, {u"GB", u"AU", u"NZ"}))
        return QStringLiteral("dd/MM/yyyy");
    return QStringLiteral("dd.MM.yyyy");
}

// How the console lines show an amount: the shortest text that reads back as the same double.
QString amountText(double value)
{
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 1e21)
        return QString::number(value, 'f', 0) + QStringLiteral(".0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// ---------------------------------------------------------------------------------------------

QString formatGroupedNumber(double value, int decimals, bool german)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    decimals = std::clamp(decimals, 0, 20);
    const double magnitude = std::fabs(value);

    // The decimal expansion of a double ends as many digits after the point as its lowest set
    // bit lies below it; printing that many digits gives the exact value, which is then rounded
    // by hand (printf and to_chars would round exact ties to even: 0.125 -> 0.12).
    int exactDigits = 0;
    if (magnitude != 0) {
        int exponent = 0;
        const double fraction = std::frexp(magnitude, &exponent);
        const auto mantissa = std::uint64_t(std::ldexp(fraction, 53));
        exactDigits = std::max(0, 53 - exponent - std::countr_zero(mantissa));
    }
    char buffer[1500];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed,
                                            std::max(decimals + 1, exactDigits));
    if (error != std::errc())
        return {};
    const std::string_view text(buffer, end);
    const size_t point = text.find('.');
    std::string digits(text.substr(0, point));
    digits += text.substr(point + 1, decimals);
    if (text[point + 1 + decimals] >= '5') {
        qsizetype i = qsizetype(digits.size()) - 1;
        for (; i >= 0 && digits[i] == '9'; --i)
            digits[i] = '0';
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i];
    }

    const std::string_view integer(digits.data(), digits.size() - decimals);
    const QChar groupSeparator = german ? u'.' : u',';
    QString result;
    if (value < 0)
        result += u'-';
    for (size_t i = 0; i < integer.size(); ++i) {
        result += QChar(integer[i]);
        const size_t following = integer.size() - 1 - i;
        if (following > 0 && following % 3 == 0)
            result += groupSeparator;
    }
    if (decimals > 0) {
        result += german ? u',' : u'.';
        result += QLatin1StringView(digits.data() + integer.size(), decimals);
    }
    return result;
}

std::optional<QString> accountValue(const AccountMap &account, QStringView key)
{
    for (const auto &[name, value] : account) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

AppSettings &AppSettings::instance()
{
    static AppSettings *settings = new AppSettings;
    return *settings;
}

// ---------------------------------------------------------------------------------------------
// Loading and the session.
//
// The instance is never released, so the coroutines below need no guard after their awaits.

QCoro::Task<SessionResult> AppSettings::loadUserData()
{
    isLoggedIn = store().boolean(Key::isLoggedIn).value_or(false);
    userType = store().string(Key::userType).value_or(QStringLiteral("Ravevidi"));
    userId = store().string(Key::userId);
    userName = store().string(Key::userName);
    userEmail = store().string(Key::userEmail);
    const SecretResult token = co_await Platform::secureStore().read(Key::authToken);
    if (!token.ok) {
        consoleLine(QStringLiteral("⚠️ AppSettings.loadUserData() - Secure store unavailable: ") + token.error);
        co_return SessionResult{false, token.error};
    }
    authToken = token.value;
    authMethod = store().string(Key::authMethod);
    lastApp = store().string(Key::lastApp);

    if (!sanitizeUsername(store().string(Key::username))) {
        if (const auto name = extractUsernameFromToken(authToken)) {
            store().setString(Key::username, *name);
            consoleLine(QStringLiteral("✅ AppSettings.loadUserData() - Restored username from token: ") + *name);
        }
    }

    consoleLine(QStringLiteral("📱 AppSettings.loadUserData():"));
    consoleLine(QStringLiteral("  - isLoggedIn: ") + (isLoggedIn ? QStringLiteral("true") : QStringLiteral("false")));
    consoleLine(QStringLiteral("  - userId: ") + orNull(userId));
    consoleLine(QStringLiteral("  - userName: ") + orNull(userName));
    consoleLine(QStringLiteral("  - userEmail: ") + orNull(userEmail));
    consoleLine(QStringLiteral("  - authMethod: ") + orNull(authMethod));

    onboardingCompleted = store().boolean(Key::onboardingCompleted).value_or(false);
    motionDockEnabled = store().boolean(Key::motionDockEnabled).value_or(true);
    selectedTheme = store().string(Key::selectedTheme).value_or(systemChoice);
    selectedTextSize = store().string(Key::selectedTextSize).value_or(QStringLiteral("Medium"));
    selectedLanguage = store().string(Key::selectedLanguage).value_or(systemChoice);
    selectedDateFormat = store().string(Key::selectedDateFormat).value_or(systemChoice);
    roventoDistanceUnit = store().string(Key::distanceUnit).value_or(systemChoice);
    roventoWeightUnit = store().string(Key::weightUnit).value_or(systemChoice);
    roventoCurrency = store().string(Key::currency).value_or(systemChoice);
    roventoTemperatureUnit = store().string(Key::temperatureUnit).value_or(systemChoice);
    roventoNumberFormat = store().string(Key::numberFormat).value_or(systemChoice);
    recomputeGermanNumberFormat();

    roventoTextSize = store().string(Key::textSize).value_or(QStringLiteral("Medium"));
    lastMileEnabled = store().boolean(Key::lastMileEnabled).value_or(true);
    aiSuggestionRadiusKm = store().real(Key::aiSuggestionRadiusKm).value_or(10);

    _loadStoredAccounts();
    if (!m_storedAccounts.isEmpty() && !onboardingCompleted) {
        store().setBoolean(Key::onboardingCompleted, true);
        onboardingCompleted = true;
    }
    emit changed();
    co_return SessionResult{};
}

QCoro::Task<SessionResult> AppSettings::setUserData(QString email, QString name, std::optional<QString> token,
                                                    QString id, QString type, std::optional<QString> method)
{
    store().setString(Key::userId, id);
    store().setString(Key::userName, name);
    store().setString(Key::userEmail, email);
    store().setString(Key::userType, type);
    userType = type;
    consoleLine(QStringLiteral("✅ AppSettings.setUserData() - UserType set to: ") + type);

    if (method) {
        store().setString(Key::authMethod, *method);
        authMethod = method;
        consoleLine(QStringLiteral("✅ AppSettings.setUserData() - AuthMethod set to: ") + *method);
    }

    if (!token) {
        consoleLine(QStringLiteral("⚠️ AppSettings.setUserData() - No token provided!"));
    } else {
        const SecretResult saved = co_await Platform::secureStore().write(Key::authToken, *token);
        if (!saved.ok) {
            consoleLine(QStringLiteral("⚠️ AppSettings.setUserData() - Token could not be saved: ") + saved.error);
            co_return SessionResult{false, saved.error};
        }
        authToken = token;
        consoleLine(QStringLiteral("✅ AppSettings.setUserData() - Token saved"));
    }

    std::optional<QString> handle = extractUsernameFromToken(token);
    if (!handle)
        handle = sanitizeUsername(id);
    if (handle) {
        store().setString(Key::username, *handle);
        consoleLine(QStringLiteral("✅ AppSettings.setUserData() - Username saved: ") + *handle);
    } else {
        consoleLine(QStringLiteral("⚠️ AppSettings.setUserData() - No valid username resolved"));
    }

    userId = id;
    userName = name;
    userEmail = email;
    _saveLastUsedAccount();

    if (!onboardingCompleted) {
        store().setBoolean(Key::onboardingCompleted, true);
        onboardingCompleted = true;
    }
    emit changed();
    co_return SessionResult{};
}

void AppSettings::setIsLoggedIn()
{
    store().setBoolean(Key::isLoggedIn, true);
    isLoggedIn = true;
    emit changed();
}

QCoro::Task<SessionResult> AppSettings::logout()
{
    store().remove(Key::isLoggedIn);
    store().remove(Key::userType);
    store().remove(Key::userId);
    store().remove(Key::userName);
    store().remove(Key::userEmail);
    // The handle belongs to the session: left behind, the next account to sign in would
    // be shown under it until its own name is resolved.
    store().remove(Key::username);
    const SecretResult removed = co_await Platform::secureStore().remove(Key::authToken);
    if (!removed.ok) {
        consoleLine(QStringLiteral("⚠️ AppSettings.logout() - Token could not be removed: ") + removed.error);
        co_return SessionResult{false, removed.error};
    }
    store().remove(Key::lastApp);

    isLoggedIn = false;
    userType = QStringLiteral("Ravevidi");
    userId.reset();
    userName.reset();
    userEmail.reset();
    authToken.reset();
    lastApp.reset();
    emit changed();
    co_return SessionResult{};
}

void AppSettings::setLastApp()
{
    store().setString(Key::lastApp, QStringLiteral("rovento"));
    lastApp = QStringLiteral("rovento");
    emit changed();
}

void AppSettings::setOnboardingCompleted()
{
    onboardingCompleted = true;
    emit changed();
}

std::optional<QString> AppSettings::sanitizeUsername(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    QString trimmed = name->trimmed();
    if (trimmed.isEmpty() || trimmed.contains(u' '))
        return std::nullopt;
    return trimmed;
}

std::optional<QString> AppSettings::extractUsernameFromToken(const std::optional<QString> &token)
{
    if (!token || token->isEmpty())
        return std::nullopt;
    const QStringList parts = token->split(u'.');
    if (parts.size() < 2)
        return std::nullopt;
    const auto payload = base64UrlDecoded(parts[1].toLatin1());
    if (!payload)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString json = utf8(*payload);
    if (utf8.hasError())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isObject())
        return std::nullopt;

    const QJsonObject object = document.object();
    QJsonValue username = object.value(u"username");
    if (username.isUndefined() || username.isNull()) {
        const QJsonValue user = object.value(u"user");
        if (!user.isObject())
            return std::nullopt;
        username = user.toObject().value(u"username");
    }
    return sanitizeUsername(jsonText(username));
}

// ---------------------------------------------------------------------------------------------
// Remembered accounts.

void AppSettings::_saveLastUsedAccount()
{
    // An empty id is what the callers pass when they have none: no account to remember.
    if (!userId || userId->isEmpty() || !userName || !userEmail)
        return;
    const AccountMap account{
        {QStringLiteral("userId"), *userId},
        {QStringLiteral("userName"), *userName},
        {QStringLiteral("userEmail"), *userEmail},
        {QStringLiteral("userType"), userType},
        {QStringLiteral("lastApp"), lastApp.value_or(QStringLiteral("ravevidi"))},
        {QStringLiteral("lastLoginTime"),
         Platform::clock().now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))},
    };
    store().setString(Key::lastUsedAccount, *userEmail + u'_' + userType);

    _loadStoredAccounts();
    auto known = std::find_if(m_storedAccounts.begin(), m_storedAccounts.end(), [&](const AccountMap &stored) {
        return accountValue(stored, u"userId") == userId && accountValue(stored, u"userType") == userType;
    });
    if (known != m_storedAccounts.end())
        *known = account;
    else
        m_storedAccounts.append(account);

    if (m_storedAccounts.size() > maxStoredAccounts) {
        // Newest first; a time that does not parse counts as the oldest.
        std::stable_sort(m_storedAccounts.begin(), m_storedAccounts.end(),
                         [](const AccountMap &a, const AccountMap &b) {
                             const QDateTime first = lastLoginTimeOf(a);
                             const QDateTime second = lastLoginTimeOf(b);
                             if (!second.isValid())
                                 return first.isValid();
                             return first.isValid() && first > second;
                         });
        m_storedAccounts.resize(maxStoredAccounts);
    }
    _saveStoredAccounts();
}

void AppSettings::_loadStoredAccounts()
{
    m_storedAccounts.clear();
    for (const QString &text : store().stringList(Key::storedAccounts).value_or(QStringList())) {
        AccountMap account = decodeAccount(text);
        if (!account.isEmpty())
            m_storedAccounts.append(std::move(account));
    }
}

void AppSettings::_saveStoredAccounts()
{
    QStringList texts;
    for (const AccountMap &account : std::as_const(m_storedAccounts))
        texts << encodeAccount(account);
    store().setStringList(Key::storedAccounts, texts);
}

// ---------------------------------------------------------------------------------------------
// Preference setters.

void AppSettings::setSelectedTheme(const QString &value)
{
    store().setString(Key::selectedTheme, value);
    selectedTheme = value;
    emit changed();
}

void AppSettings::setSelectedTextSize(const QString &value)
{
    store().setString(Key::selectedTextSize, value);
    selectedTextSize = value;
    emit changed();
}

void AppSettings::setSelectedLanguage(const QString &value)
{
    store().setString(Key::selectedLanguage, value);
    selectedLanguage = value;
    emit changed();
}

void AppSettings::setSelectedDateFormat(const QString &value)
{
    store().setString(Key::selectedDateFormat, value);
    selectedDateFormat = value;
    emit changed();
}

void AppSettings::setMotionDockEnabled(bool value)
{
    store().setBoolean(Key::motionDockEnabled, value);
    motionDockEnabled = value;
    emit changed();
}

void AppSettings::setRoventoDistanceUnit(const QString &value)
{
    store().setString(Key::distanceUnit, value);
    roventoDistanceUnit = value;
    emit changed();
}

void AppSettings::setRoventoWeightUnit(const QString &value)
{
    store().setString(Key::weightUnit, value);
    roventoWeightUnit = value;
    emit changed();
}

void AppSettings::setRoventoCurrency(const QString &value)
{
    store().setString(Key::currency, value);
    roventoCurrency = value;
    emit changed();
}

void AppSettings::setRoventoTemperatureUnit(const QString &value)
{
    store().setString(Key::temperatureUnit, value);
    roventoTemperatureUnit = value;
    emit changed();
}

void AppSettings::setRoventoNumberFormat(const QString &value)
{
    store().setString(Key::numberFormat, value);
    roventoNumberFormat = value;
    recomputeGermanNumberFormat();
    emit changed();
}

void AppSettings::setRoventoTextSize(const QString &value)
{
    store().setString(Key::textSize, value);
    roventoTextSize = value;
    emit changed();
}

void AppSettings::setLastMileEnabled(bool value)
{
    store().setBoolean(Key::lastMileEnabled, value);
    lastMileEnabled = value;
    emit changed();
}

void AppSettings::setAiSuggestionRadius(double km)
{
    store().setReal(Key::aiSuggestionRadiusKm, km);
    aiSuggestionRadiusKm = km;
    emit changed();
}

void AppSettings::recomputeGermanNumberFormat()
{
    useGermanNumberFormat = effectiveNumberFormat() == germanNumberFormat;
}

bool AppSettings::isLightMode(const QWidget *context) const
{
    if (selectedTheme == u"Light")
        return true;
    if (selectedTheme == u"Dark")
        return false;
    if (context == nullptr)
        return !Platform::deviceLocale().prefersDark();
    return context->palette().color(QPalette::Window).lightness() >= 128;
}

void AppSettings::resetForTesting()
{
    motionDockEnabled = true;
    selectedTheme = systemChoice;
    selectedTextSize = QStringLiteral("Medium");
    selectedLanguage = systemChoice;
    selectedDateFormat = systemChoice;
    onboardingCompleted = false;
    isLoggedIn = false;
    userType = QStringLiteral("Ravevidi");
    userId.reset();
    userName.reset();
    userEmail.reset();
    authToken.reset();
    authMethod.reset();
    lastApp.reset();
    roventoDistanceUnit = systemChoice;
    roventoWeightUnit = systemChoice;
    roventoCurrency = systemChoice;
    roventoTemperatureUnit = systemChoice;
    roventoNumberFormat = systemChoice;
    roventoTextSize = QStringLiteral("Medium");
    lastMileEnabled = true;
    aiSuggestionRadiusKm = 10;
    m_storedAccounts.clear();
    useGermanNumberFormat = false;
}

// ---------------------------------------------------------------------------------------------
// Display formats, units and locales.

QString AppSettings::formatNumber(int decimals, double value) const
{
    return formatGroupedNumber(value, decimals, effectiveNumberFormat() == germanNumberFormat);
}

QString AppSettings::formatCurrency(double usd) const
{
    const QString amount = formatNumber(2, convertCurrency(usd));
    const Currency *currency = currencyNamed(effectiveCurrency());
    if (currency == nullptr)
        currency = &dollar();
    const QString symbol = currency->symbol.toString();
    switch (currency->placement) {
    case SignPlacement::Before:
        return symbol + amount;
    case SignPlacement::AfterSpaced:
        return amount + u' ' + symbol;
    case SignPlacement::AfterTight:
        break;
    }
    return amount + symbol;
}

double AppSettings::convertCurrency(double usd) const
{
    const QString name = effectiveCurrency();
    consoleLine(QStringLiteral("💰 convertCurrency called: input=") + amountText(usd) + QStringLiteral(", currency=")
                + name);
    double result = usd;
    if (const Currency *currency = currencyNamed(name))
        result = usd * currency->ratePerDollar;
    else
        consoleLine(QStringLiteral("⚠️ Unknown currency: ") + roventoCurrency
                    + QStringLiteral(", using dollar amount as-is"));
    consoleLine(QStringLiteral("💰 convertCurrency result: ") + amountText(result));
    return result;
}

QString AppSettings::currencySymbol() const
{
    const Currency *currency = currencyNamed(effectiveCurrency());
    return (currency != nullptr ? currency->symbol : dollar().symbol).toString();
}

QString AppSettings::formatDistance(double km) const
{
    if (effectiveDistanceUnit() == u"Miles") {
        const double miles = km * 0.621371;
        if (miles >= 1)
            return formatNumber(1, miles) + QStringLiteral(" mi");
        return formatNumber(0, miles * 5280) + QStringLiteral(" ft");
    }
    if (km >= 1)
        return formatNumber(1, km) + QStringLiteral(" km");
    return formatNumber(0, km * 1000) + QStringLiteral(" m");
}

QString AppSettings::formatDate(const QDateTime &dateTime) const
{
    const QDate date = dateTime.date();
    if (!date.isValid())
        return {};
    const QString day = QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
    const QString month = QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
    const QString year = QString::number(date.year());
    const QString format = effectiveDateFormat();
    if (format == u"MM/dd/yyyy")
        return month + u'/' + day + u'/' + year;
    if (format == u"yyyy-MM-dd")
        return year + u'-' + month + u'-' + day;
    if (format == u"dd/MM/yyyy")
        return day + u'/' + month + u'/' + year;
    return day + u'.' + month + u'.' + year;
}

QString AppSettings::effectiveCurrency() const
{
    return roventoCurrency == systemChoice ? currencyForCountry(deviceCountry()) : roventoCurrency;
}

QString AppSettings::effectiveNumberFormat() const
{
    return roventoNumberFormat == systemChoice ? numberFormatForCountry(deviceCountry()) : roventoNumberFormat;
}

QString AppSettings::effectiveDistanceUnit() const
{
    if (roventoDistanceUnit != systemChoice)
        return roventoDistanceUnit;
    return usesImperialUnits(deviceCountry()) ? QStringLiteral("Miles") : QStringLiteral("Kilometers");
}

QString AppSettings::effectiveWeightUnit() const
{
    if (roventoWeightUnit != systemChoice)
        return roventoWeightUnit;
    return usesImperialUnits(deviceCountry()) ? QStringLiteral("Pounds") : QStringLiteral("Kilograms");
}

QString AppSettings::effectiveTemperatureUnit() const
{
    if (roventoTemperatureUnit != systemChoice)
        return roventoTemperatureUnit;
    return isOneOf(deviceCountry(), {u"US", u"BS", u"KY", u"LR", u"PW"}) ? QStringLiteral("Fahrenheit")
                                                                        : QStringLiteral("Celsius");
}

QString AppSettings::effectiveDateFormat() const
{
    return selectedDateFormat == systemChoice ? dateFormatForCountry(deviceCountry()) : selectedDateFormat;
}

QString AppSettings::effectiveLanguage() const
{
    if (selectedLanguage != systemChoice) {
        const auto chosen = AppLocales::findByCode(selectedLanguage);
        return chosen ? chosen->label() : selectedLanguage;
    }
    const DeviceLocale::Codes device = Platform::deviceLocale().codes();
    const QString language = AppLocales::canonicalLanguageCode(device.language);
    const QString country = AppLocales::canonicalCountryCode(device.country);
    const QString exact = country.isEmpty() ? language : language + u'_' + country;
    const QList<SupportedLocale> &entries = AppLocales::entries();
    auto match = std::find_if(entries.begin(), entries.end(),
                              [&](const SupportedLocale &entry) { return entry.code() == exact; });
    if (match == entries.end()) {
        match = std::find_if(entries.begin(), entries.end(), [&](const SupportedLocale &entry) {
            return entry.code().section(u'_', 0, 0) == language;
        });
    }
    return match != entries.end() ? match->label() : QStringLiteral("English (USA)");
}

QString AppSettings::selectedLanguageDisplayName() const
{
    if (selectedLanguage == systemChoice)
        return systemChoice;
    const auto chosen = AppLocales::findByCode(selectedLanguage);
    return chosen ? chosen->flag + u' ' + chosen->label() : selectedLanguage;
}

std::optional<QLocale> AppSettings::appLocale() const
{
    if (selectedLanguage == systemChoice)
        return std::nullopt;
    if (const auto chosen = AppLocales::findByCode(selectedLanguage))
        return chosen->locale;
    const QStringList parts = selectedLanguage.split(u'_');
    if (parts.size() == 2)
        return QLocale(parts[0] + u'_' + parts[1]);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}
