// The process-wide session, display preferences and remembered accounts, kept in the
// preference store (the token in the secure credential store), and the display formats
// (numbers, money, distances, dates, language) that follow them.
#pragma once

#include "shared/services/app_locales.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// True while the effective number format is "1.234,56". Recomputed when the settings load
// and when the number format changes; false until the first load.
extern bool useGermanNumberFormat;

// `value` rounded to `decimals` places (the exact binary value, halves away from zero), digit
// groups of three. German: "1.234,56", otherwise "1,234.56". A negative value keeps its minus
// sign even when it rounds to zero; negative zero has none.
QString formatGroupedNumber(double value, int decimals, bool german);

// One remembered account; every value is text. Keys, in stored order:
// userId, userName, userEmail, userType, lastApp, lastLoginTime.
using AccountMap = QList<QPair<QString, QString>>;

// The value of `key` in `account`, nothing when the account has no such key.
std::optional<QString> accountValue(const AccountMap &account, QStringView key);

// The text a remembered account is kept as: a URL query string, keys and values
// percent-encoded from UTF-8. A text that does not decode (a broken escape, bytes that are not
// UTF-8) gives an empty map; a key given twice keeps its last value.
QString encodeStoredAccount(const AccountMap &account);
AccountMap decodeStoredAccount(QStringView text);

// Outcome of an operation that reaches the secure credential store. On failure a session
// operation stopped at that step (what it changed before stays changed, listeners were not
// notified); `loadUserData` reads every preference all the same and notifies.
struct SessionResult {
    bool ok = true;
    QString error;   // why the secure store failed; never contains a secret
};

class AppSettings final : public QObject {
    Q_OBJECT

public:
    // The process-wide instance: created on first use, never released.
    static AppSettings &instance();
    // The stored value of every choice that follows the device.
    static inline const QString systemChoice = QStringLiteral("System");

    // --- stored state; the preference key of each field is its name in snake case ---
    bool motionDockEnabled = true;
    QString selectedTheme = QStringLiteral("System");          // "System", "Light", "Dark"
    QString selectedTextSize = QStringLiteral("Medium");        // merchant settings only
    QString selectedLanguage = QStringLiteral("System");        // "System" or a SupportedLocale code
    QString selectedDateFormat = QStringLiteral("System");
    bool onboardingCompleted = false;
    bool isLoggedIn = false;
    QString userType = QStringLiteral("Ravevidi");              // "Driver", else a merchant
    std::optional<QString> userId;
    std::optional<QString> userName;
    std::optional<QString> userEmail;
    std::optional<QString> authToken;                           // kept in the secure store
    std::optional<QString> authMethod;                          // "email" or "google"
    std::optional<QString> lastApp;                             // "rovento" once the driver shell opened
    QString roventoDistanceUnit = QStringLiteral("System");
    QString roventoWeightUnit = QStringLiteral("System");
    QString roventoCurrency = QStringLiteral("System");
    QString roventoTemperatureUnit = QStringLiteral("System");
    QString roventoNumberFormat = QStringLiteral("System");
    QString roventoTextSize = QStringLiteral("Medium");        // scales all text
    bool lastMileEnabled = true;
    double aiSuggestionRadiusKm = 10;

    // --- loading and session ---
    // Reads the store into the fields, then notifies. A secure store that cannot be read
    // leaves the token unset and fails the result; everything else is read regardless.
    QCoro::Task<SessionResult> loadUserData();
    // `userId` "" when the caller has none. A token of none keeps the stored one.
    QCoro::Task<SessionResult> setUserData(QString email, QString name, std::optional<QString> token,
                                           QString userId, QString userType,
                                           std::optional<QString> authMethod = std::nullopt);
    void setIsLoggedIn();
    // Removes the session keys, the messenger's message cache and the IBAN look-up's answers;
    // the sign-in method, remembered accounts and display preferences stay.
    QCoro::Task<SessionResult> logout();
    void setLastApp();
    // Not stored: a start without a later sign-in shows the onboarding again.
    void setOnboardingCompleted();
    // A copy: callers cannot change the remembered list.
    QList<AccountMap> storedAccounts() const { return m_storedAccounts; }

    // The `username` of the token's payload (or of its `user`), sanitised; the signature is
    // not checked, the name only serves as the user's handle.
    static std::optional<QString> extractUsernameFromToken(const std::optional<QString> &token);
    // The user type ("Driver" or "Ravevidi") the token's payload names (`userType` or
    // `user_type`, or the same in its `user`); nothing for any other value. Unchecked like the
    // name: it only chooses which side opens, every request is still judged by the backend.
    static std::optional<QString> extractUserTypeFromToken(const std::optional<QString> &token);
    // Trimmed; nothing when empty or when it contains a space.
    static std::optional<QString> sanitizeUsername(const std::optional<QString> &name);

    // --- preference setters: write the key, set the field, notify ---
    void setSelectedTheme(const QString &value);
    void setSelectedTextSize(const QString &value);
    void setSelectedLanguage(const QString &value);
    void setSelectedDateFormat(const QString &value);
    void setMotionDockEnabled(bool value);
    void setRoventoDistanceUnit(const QString &value);
    void setRoventoWeightUnit(const QString &value);
    void setRoventoCurrency(const QString &value);
    void setRoventoTemperatureUnit(const QString &value);
    void setRoventoNumberFormat(const QString &value);
    void setRoventoTextSize(const QString &value);
    void setLastMileEnabled(bool value);
    void setAiSuggestionRadius(double km);

    // "Light" true, "Dark" false, otherwise whether the theme in force at `context` is light
    // (the system's appearance when there is no context).
    bool isLightMode(const QWidget *context) const;

    // --- display formats, units and locales ("System" reads the device at each call) ---
    QString formatNumber(int decimals, double value) const;
    // Converted from US dollars, two decimals, with the currency's sign.
    QString formatCurrency(double usd) const;
    double convertCurrency(double usd) const;
    QString currencySymbol() const;
    QString formatDistance(double km) const;
    QString formatDate(const QDateTime &dateTime) const;
    QString effectiveCurrency() const;
    QString effectiveNumberFormat() const;
    QString effectiveDistanceUnit() const;
    QString effectiveWeightUnit() const;
    QString effectiveTemperatureUnit() const;
    QString effectiveDateFormat() const;
    // "Deutsch (Deutschland)" for the language in effect.
    QString effectiveLanguage() const;
    // The label of the stored choice: "System", "🇩🇪 Deutsch (Deutschland)" or the code.
    QString selectedLanguageDisplayName() const;
    // The locale the application shows; nothing to follow the device.
    std::optional<QLocale> appLocale() const;

    // Tests: back to the construction values.
    void resetForTesting();

signals:
    // Any field changed: the listeners of the settings object.
    void changed();

private:
    AppSettings() = default;

    void _saveLastUsedAccount();
    void _loadStoredAccounts();
    void _saveStoredAccounts();
    void recomputeGermanNumberFormat();
    // Writes the key, sets the field, notifies: the order every preference setter keeps.
    template<typename T>
    void changePreference(const QString &key, T &field, const T &value);

    QList<AccountMap> m_storedAccounts;
};
