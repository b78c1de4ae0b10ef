/*
 * Keeps the user's session, display preferences and remembered accounts in one process-wide object
 * backed by two stores. Plain values go to the preference store, the session token to the secure
 * store, whose calls are awaited. loadUserData fills the fields from both; after that the setters
 * write the store, update the field and emit changed, so listeners read current values.
 * setUserData and logout open and close a session, and setUserData also records the account in a
 * short list saved as query strings. User type and user name can be recovered from the token's
 * payload when the preferences lack them.
 */
#include "shared/services/app_settings.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "platform/app_directories.h"
#include "platform/clock.h"
#include "platform/device_locale.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "shared/widgets/iban_lookup.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QStringDecoder>
#include <QWidget>

#include <algorithm>
#include <cctype>

// Follows roventoNumberFormat: loadUserData and setRoventoNumberFormat call
// recomputeGermanNumberFormat right after setting that field, and resetForTesting puts the flag
// back to false.
bool useGermanNumberFormat = false;

namespace {

// Preference keys shared with other parts of the application, which read several of them
// directly from the store.
namespace Key {
// These texts are the names under which values already lie in users' stores. Changing one makes
// the saved value invisible, and loadUserData then takes the default instead.
const QString isLoggedIn = QStringLiteral("is_logged_in");
const QString userType = QStringLiteral("user_type");
const QString userId = QStringLiteral("user_id");
const QString userName = QStringLiteral("user_name");
const QString userEmail = QStringLiteral("user_email");
const QString authToken = QStringLiteral("auth_token");   // secure store
const QString authMethod = QStringLiteral("auth_method");
const QString lastApp = QStringLiteral("last_app");
const QString lastUsedAccount = QStringLiteral("last_used_account");
// The handle taken from the token or the user id, written only after sanitizeUsername has accepted
// it.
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

// Applied by _saveLastUsedAccount when it adds an account; loading does not shorten the list.
constexpr qsizetype maxStoredAccounts = 5;

PreferenceStore &store() { return Platform::preferences(); }

// The overload picks the store's typed writer, so changePreference can serve texts, switches and
// numbers alike. Pass a QString, not a bare string literal: a literal's pointer converts to bool
// before it converts to QString, and the boolean writer would be chosen.
void writePreference(const QString &key, const QString &value) { store().setString(key, value); }
void writePreference(const QString &key, bool value) { store().setBoolean(key, value); }
void writePreference(const QString &key, double value) { store().setReal(key, value); }

// For the console lines only; the word "null" is not meant to be stored.
QString orNull(const std::optional<QString> &value) { return value.value_or(QStringLiteral("null")); }

// ---------------------------------------------------------------------------------------------
// Remembered accounts: each one a URL query string.

// Letters, digits and - _ . ! ~ * ' ( ) stay; everything else is percent-encoded from UTF-8.
// Keys as well as values: decodeAccount decodes both, so an "&", "=" or "%" in a key must not
// reach the text as itself.
QString encodedPart(const QString &text)
{
    // The result is plain ASCII, which is why Latin-1 is enough to read it back. The text "a&b=ü"
    // becomes "a%26b%3D%C3%BC".
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("!~*'()"));
}

// The pairs keep the map's order. An account with userId "7" and userName "Ann B" becomes
// "userId=7&userName=Ann%20B", and an empty map becomes an empty text.
QString encodeAccount(const AccountMap &account)
{
    QStringList pairs;
    for (const auto &[key, value] : account)
        pairs << encodedPart(key) + u'=' + encodedPart(value);
    return pairs.join(u'&');
}

// Works on bytes, not characters, because one character may be spread over several escapes:
// "%C3%A9" gives the bytes C3 and A9, which only together decode to "é". A "+" stays a plus and is
// not read as a space.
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
        // Both digits must lie inside the text, so "%4" at the very end is refused rather than
        // read past. The cast to uchar is needed because std::isxdigit is undefined for negative
        // values, which bytes from 0x80 up are where char is signed.
        if (i + 2 >= raw.size() || !std::isxdigit(uchar(raw[i + 1])) || !std::isxdigit(uchar(raw[i + 2])))
            return std::nullopt;
        bytes += char(QByteArray(raw.constData() + i + 1, 2).toInt(nullptr, 16));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for more input. The conversion runs when the result is turned into a QString, so hasError
    // has to be asked after that line.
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
        // Only the first "=" separates: "a=b=c" is the key "a" with the value "b=c", and a lone
        // "a" is a key with an empty value.
        const qsizetype equals = pair.indexOf(u'=');
        const auto key = percentDecoded(equals < 0 ? pair : pair.left(equals));
        const auto value = percentDecoded(equals < 0 ? QStringView() : pair.mid(equals + 1));
        if (!key || !value)
            return {};
        // A repeated key keeps its first position and takes the last value, so the map has no
        // duplicates: "a=1&b=2&a=3" gives a=3, b=2.
        auto existing = std::find_if(account.begin(), account.end(),
                                     [&](const auto &entry) { return entry.first == *key; });
        if (existing != account.end())
            existing->second = *value;
        else
            account.append({*key, *value});
    }
    return account;
}

// A missing or malformed time gives an invalid QDateTime, which callers must test for. The saved
// text carries no offset, so it is read as local time, the way _saveLastUsedAccount writes it.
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
    // Counts the "=" signs at the end so that they can be cut off and the right number put back
    // below.
    qsizetype padding = 0;
    while (padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    text.chop(padding);
    // Four characters carry three bytes, so a remainder of one character holds only six bits and
    // cannot be a byte. An "=" still present after the cut stands in the middle of the text and is
    // refused as well.
    if (text.size() % 4 == 1 || text.contains('='))
        return std::nullopt;
    // Fills the last group up to four: "YWI" has 3 characters, needs 1 and becomes "YWI=", which
    // decodes to "ab". The outer % 4 turns the 4 of an already full length into 0. Fewer signs
    // than needed are accepted, more are not.
    const qsizetype needed = (4 - text.size() % 4) % 4;
    if (padding > needed)
        return std::nullopt;
    text.append(needed, '=');
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}

} // namespace

// Gives code outside this file the same text form that the remembered accounts are saved in.
QString encodeStoredAccount(const AccountMap &account)
{
    return encodeAccount(account);
}

AccountMap decodeStoredAccount(QStringView text)
{
    return decodeAccount(text);
}

// Tells an absent key (no value) from a key with an empty value (an empty string).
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
    // Held through a pointer that is not deleted, so no destructor runs at program exit while
    // other static objects may still use the settings.
    static AppSettings *settings = new AppSettings;
    return *settings;
}

// ---------------------------------------------------------------------------------------------
// Loading and the session.
//
// The instance is never released, so the coroutines below need no guard after their awaits.

QCoro::Task<SessionResult> AppSettings::loadUserData()
{
    // Each value missing from the store gets its default here. resetForTesting repeats these
    // defaults, so the two must be changed together.
    isLoggedIn = store().boolean(Key::isLoggedIn).value_or(false);
    userType = store().string(Key::userType).value_or(QStringLiteral("Ravevidi"));
    userId = store().string(Key::userId);
    userName = store().string(Key::userName);
    userEmail = store().string(Key::userEmail);
    // The secure store may be locked or absent: every other preference is read all the same,
    // so a returning user keeps the theme, language, units and remembered accounts, and the
    // store's failure is reported on its own.
    const SecretResult token = co_await Platform::secureStore().read(Key::authToken);
    if (!token.ok)
        consoleLine(QStringLiteral("⚠️ AppSettings.loadUserData() - Secure store unavailable: ") + token.error);
    // With a failed read the token is empty, so the two look-ups in the token below find nothing
    // and leave the stored values alone.
    authToken = token.ok ? token.value : std::nullopt;
    // Preferences written afresh (a new profile, a cleared store) next to a keyring that still
    // holds a session: the session says which side it belongs to, so a driver is not taken to
    // the merchant side.
    if (!store().string(Key::userType)) {
        if (const std::optional<QString> type = extractUserTypeFromToken(authToken)) {
            userType = *type;
            store().setString(Key::userType, *type);
            consoleLine(QStringLiteral("✅ AppSettings.loadUserData() - User type taken from the stored session: ") + *type);
        }
    }
    authMethod = store().string(Key::authMethod);
    lastApp = store().string(Key::lastApp);

    // A stored name that is absent, blank or contains a space counts as missing and is replaced
    // from the token; a usable one is kept even if the token names another.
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
    // Must come after roventoNumberFormat has been read, since the flag is derived from it.
    recomputeGermanNumberFormat();

    roventoTextSize = store().string(Key::textSize).value_or(QStringLiteral("Medium"));
    lastMileEnabled = store().boolean(Key::lastMileEnabled).value_or(true);
    aiSuggestionRadiusKm = store().real(Key::aiSuggestionRadiusKm).value_or(10);

    _loadStoredAccounts();
    // A remembered account shows that somebody has signed in here before, so onboarding is marked
    // as done. This depends on the list having been loaded just above.
    if (!m_storedAccounts.isEmpty() && !onboardingCompleted) {
        store().setBoolean(Key::onboardingCompleted, true);
        onboardingCompleted = true;
    }
    // Sent once, after all fields are set, so no listener sees a half-loaded state. It is sent as
    // well when the secure store failed; only the returned result tells the two cases apart.
    emit changed();
    co_return token.ok ? SessionResult{} : SessionResult{false, token.error};
}

// Stores a fresh sign-in. The token is written before the user name is resolved and the account
// remembered, and a token that cannot be saved ends the call there, without a changed signal.
// isLoggedIn is not touched: setIsLoggedIn is a separate step for the caller.
QCoro::Task<SessionResult> AppSettings::setUserData(QString email, QString name, std::optional<QString> token,
                                                    QString id, QString type, std::optional<QString> method)
{
    store().setString(Key::userId, id);
    store().setString(Key::userName, name);
    store().setString(Key::userEmail, email);
    store().setString(Key::userType, type);
    userType = type;
    consoleLine(QStringLiteral("✅ AppSettings.setUserData() - UserType set to: ") + type);

    // Without a method the one already stored stays in force.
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

    // The token's own user name comes first. The id is the substitute only if it passes as a user
    // name, meaning that it is neither blank nor has a space inside.
    std::optional<QString> handle = extractUsernameFromToken(token);
    if (!handle)
        handle = sanitizeUsername(id);
    if (handle) {
        store().setString(Key::username, *handle);
        consoleLine(QStringLiteral("✅ AppSettings.setUserData() - Username saved: ") + *handle);
    } else {
        consoleLine(QStringLiteral("⚠️ AppSettings.setUserData() - No valid username resolved"));
    }

    // These fields, like userType above, must be set before _saveLastUsedAccount, which takes no
    // arguments and builds its entry from them.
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

// Can only switch the flag on; logout switches it off.
void AppSettings::setIsLoggedIn()
{
    changePreference(Key::isLoggedIn, isLoggedIn, true);
}

// Ends the session but keeps what belongs to the device: theme, units, language, the sign-in
// method and the remembered accounts are left in place. The fields in memory are cleared only once
// the token is gone from the secure store, so after a failure the caller gets the error, changed
// is not emitted and the fields still hold the session.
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
    // The messenger's local copy of the user's conversations belongs to the session too.
    store().remove(QStringLiteral("cached_messages"));
    store().remove(QStringLiteral("messages_cache_time"));
    // So are the bank look-ups of the IBANs typed, held in memory for the process.
    IbanLookup::instance().forgetSession();
    const SecretResult removed = co_await Platform::secureStore().remove(Key::authToken);
    if (!removed.ok) {
        consoleLine(QStringLiteral("⚠️ AppSettings.logout() - Token could not be removed: ") + removed.error);
        co_return SessionResult{false, removed.error};
    }
    store().remove(Key::lastApp);

    isLoggedIn = false;
    // The same default that loadUserData uses when no user type is stored.
    userType = QStringLiteral("Ravevidi");
    userId.reset();
    userName.reset();
    userEmail.reset();
    authToken.reset();
    lastApp.reset();
    // Downloaded documents (invoices, receipts, attachments) belong to the session.
    AppDirectories::emptyTemporary();
    emit changed();
    co_return SessionResult{};
}

void AppSettings::setLastApp()
{
    // Takes effect on the remembered account at the next _saveLastUsedAccount, which copies
    // lastApp into the entry and writes "ravevidi" when there is none.
    store().setString(Key::lastApp, QStringLiteral("rovento"));
    lastApp = QStringLiteral("rovento");
    emit changed();
}

void AppSettings::setOnboardingCompleted()
{
    onboardingCompleted = true;
    emit changed();
}

// Trims the name and refuses it when nothing is left or a space remains inside: " anna " gives
// "anna", while "Anna Berg", a display name rather than a handle, gives nothing.
std::optional<QString> AppSettings::sanitizeUsername(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    QString trimmed = name->trimmed();
    if (trimmed.isEmpty() || trimmed.contains(u' '))
        return std::nullopt;
    return trimmed;
}

namespace {

// The payload of a JWT-shaped token, unchecked; nothing when it is not a JSON object.
std::optional<QJsonObject> tokenPayloadOf(const std::optional<QString> &token)
{
    if (!token || token->isEmpty())
        return std::nullopt;
    // A JWT is header, payload and signature joined by dots, so the payload is the second part.
    // Two parts are enough here, because the signature is not looked at; what comes out may fill
    // in preferences but proves nothing about the user.
    const QStringList parts = token->split(u'.');
    if (parts.size() < 2)
        return std::nullopt;
    const auto payload = base64UrlDecoded(parts[1].toLatin1());
    if (!payload)
        return std::nullopt;
    // Bytes that are not valid UTF-8 are refused here, before parsing, so that no replacement
    // characters end up in a name.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString json = utf8(*payload);
    if (utf8.hasError())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

// Looks at the top level of the payload first, then inside its "user" object, under two spellings
// of the field.
std::optional<QString> AppSettings::extractUserTypeFromToken(const std::optional<QString> &token)
{
    const std::optional<QJsonObject> payload = tokenPayloadOf(token);
    if (!payload)
        return std::nullopt;
    std::optional<QString> type = Json::string(*payload, {u"userType", u"user_type"});
    if (!type)
        type = Json::string(Json::object(*payload, {u"user"}).value_or(QJsonObject()), {u"userType", u"user_type"});
    // Only the two known types are let through, since loadUserData writes the result to the store.
    // An empty optional equals neither text and so ends as nothing too.
    if (type == QLatin1String("Driver") || type == QLatin1String("Ravevidi"))
        return type;
    return std::nullopt;
}

std::optional<QString> AppSettings::extractUsernameFromToken(const std::optional<QString> &token)
{
    const std::optional<QJsonObject> payload = tokenPayloadOf(token);
    if (!payload)
        return std::nullopt;
    const QJsonObject &object = *payload;
    QJsonValue username = object.value(u"username");
    // A null name counts as absent and leads on to user.username. Any other value at the top level
    // is final: if it does not pass sanitizeUsername, the nested name is not tried.
    if (username.isUndefined() || username.isNull()) {
        const QJsonValue user = object.value(u"user");
        if (!user.isObject())
            return std::nullopt;
        username = user.toObject().value(u"username");
    }
    return sanitizeUsername(Json::asText(username));
}

// ---------------------------------------------------------------------------------------------
// Remembered accounts.

void AppSettings::_saveLastUsedAccount()
{
    // An empty id is what the callers pass when they have none: no account to remember.
    if (!userId || userId->isEmpty() || !userName || !userEmail)
        return;
    // _loadStoredAccounts reads these entries back by key, and userId with userType identifies the
    // account. The time has milliseconds and no offset, the form lastLoginTimeOf parses.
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

    // Starts from the list in the store rather than the copy in memory, because the whole list is
    // written back at the end.
    _loadStoredAccounts();
    // An account is the pair of user id and user type, so one person who uses both sides has two
    // entries. A stored entry that lacks either key does not match, as both are set here.
    auto known = std::find_if(m_storedAccounts.begin(), m_storedAccounts.end(), [&](const AccountMap &stored) {
        return accountValue(stored, u"userId") == userId && accountValue(stored, u"userType") == userType;
    });
    // A known account is overwritten where it stands, which refreshes its login time without
    // moving it.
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
                             // Two unreadable times compare as equal in both directions, which
                             // keeps this a valid ordering for the sort and leaves such entries in
                             // their previous order.
                             if (!second.isValid())
                                 return first.isValid();
                             return first.isValid() && first > second;
                         });
        // With a sixth account the one with the oldest login falls out. The sort runs only in this
        // case, so a shorter list keeps the order in which accounts were added.
        m_storedAccounts.resize(maxStoredAccounts);
    }
    _saveStoredAccounts();
}

void AppSettings::_loadStoredAccounts()
{
    // Cleared first, so that repeated loading does not double the list. Texts that do not decode
    // are left out, and the next _saveStoredAccounts therefore drops them from the store as well.
    m_storedAccounts.clear();
    for (const QString &text : store().stringList(Key::storedAccounts).value_or(QStringList())) {
        AccountMap account = decodeAccount(text);
        if (!account.isEmpty())
            m_storedAccounts.append(std::move(account));
    }
}

// Replaces the whole stored list, so m_storedAccounts must be complete when this is called.
void AppSettings::_saveStoredAccounts()
{
    QStringList texts;
    for (const AccountMap &account : std::as_const(m_storedAccounts))
        texts << encodeAccount(account);
    store().setStringList(Key::storedAccounts, texts);
}

// ---------------------------------------------------------------------------------------------
// Preference setters.

template<typename T>
void AppSettings::changePreference(const QString &key, T &field, const T &value)
{
    // Store and field are both updated before the signal, so a listener may read either. There is
    // no comparison with the old value: setting the same value again is written and signalled too.
    writePreference(key, value);
    field = value;
    emit changed();
}

// The text is stored as given. isLightMode recognises exactly "Light" and "Dark" and treats any
// other value as following the system.
void AppSettings::setSelectedTheme(const QString &value)
{
    changePreference(Key::selectedTheme, selectedTheme, value);
}

void AppSettings::setSelectedTextSize(const QString &value)
{
    changePreference(Key::selectedTextSize, selectedTextSize, value);
}

void AppSettings::setSelectedLanguage(const QString &value)
{
    changePreference(Key::selectedLanguage, selectedLanguage, value);
}

void AppSettings::setSelectedDateFormat(const QString &value)
{
    changePreference(Key::selectedDateFormat, selectedDateFormat, value);
}

void AppSettings::setMotionDockEnabled(bool value)
{
    changePreference(Key::motionDockEnabled, motionDockEnabled, value);
}

void AppSettings::setRoventoDistanceUnit(const QString &value)
{
    changePreference(Key::distanceUnit, roventoDistanceUnit, value);
}

void AppSettings::setRoventoWeightUnit(const QString &value)
{
    changePreference(Key::weightUnit, roventoWeightUnit, value);
}

void AppSettings::setRoventoCurrency(const QString &value)
{
    changePreference(Key::currency, roventoCurrency, value);
}

void AppSettings::setRoventoTemperatureUnit(const QString &value)
{
    changePreference(Key::temperatureUnit, roventoTemperatureUnit, value);
}

void AppSettings::setRoventoTextSize(const QString &value)
{
    changePreference(Key::textSize, roventoTextSize, value);
}

void AppSettings::setLastMileEnabled(bool value)
{
    changePreference(Key::lastMileEnabled, lastMileEnabled, value);
}

// The radius is in kilometres and is not limited here.
void AppSettings::setAiSuggestionRadius(double km)
{
    changePreference(Key::aiSuggestionRadiusKm, aiSuggestionRadiusKm, km);
}

// Written out instead of calling changePreference, which emits changed before the flag could be
// recomputed.
void AppSettings::setRoventoNumberFormat(const QString &value)
{
    // Listeners (and formatNumberUS) must see the new flag when they are told.
    store().setString(Key::numberFormat, value);
    roventoNumberFormat = value;
    recomputeGermanNumberFormat();
    emit changed();
}

// An explicit choice wins. Otherwise the widget's palette decides, or the device's setting when
// there is no widget to ask.
bool AppSettings::isLightMode(const QWidget *context) const
{
    if (selectedTheme == u"Light")
        return true;
    if (selectedTheme == u"Dark")
        return false;
    if (context == nullptr)
        return !Platform::deviceLocale().prefersDark();
    // Lightness runs from 0 to 255, so 128 splits it in the middle: a white window (255) is light,
    // a dark grey of 48 is not.
    return context->palette().color(QPalette::Window).lightness() >= 128;
}

// Puts the fields of the one shared instance back to their defaults, so that one test does not see
// another's values. The stores are not touched and changed is not emitted. A new field needs a
// line here, because the instance is not built again.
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
