// The process-wide session, display preferences and remembered accounts, kept in the
// preference store (the token in the secure credential store).
#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QLocale>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// True while the effective number format is "1.234,56".
extern bool useGermanNumberFormat;

// One remembered account; every value is text. Keys, in stored order:
// userId, userName, userEmail, userType, lastApp, lastLoginTime.
using AccountMap = QList<QPair<QString, QString>>;

class AppSettings final : public QObject {
    Q_OBJECT

public:
    // The process-wide instance: created on first use, never released.
    static AppSettings &instance();

    // --- stored state (see the key of each in the .cpp) ---
    bool motionDockEnabled = true;
    QString selectedTheme = QStringLiteral("System");
    QString selectedTextSize = QStringLiteral("Medium");
    QString selectedLanguage = QStringLiteral("System");
    QString selectedDateFormat = QStringLiteral("System");
    bool onboardingCompleted = false;
    bool isLoggedIn = false;
    QString userType = QStringLiteral("Ravevidi");
    std::optional<QString> userId;
    std::optional<QString> userName;
    std::optional<QString> userEmail;
    std::optional<QString> authToken;
    std::optional<QString> authMethod;
    std::optional<QString> lastApp;
    QString roventoDistanceUnit = QStringLiteral("System");
    QString roventoWeightUnit = QStringLiteral("System");
    QString roventoCurrency = QStringLiteral("System");
    QString roventoTemperatureUnit = QStringLiteral("System");
    QString roventoNumberFormat = QStringLiteral("System");
    QString roventoTextSize = QStringLiteral("Medium");
    bool lastMileEnabled = true;
    double aiSuggestionRadiusKm = 10;

    // --- loading and session ---
    QCoro::Task<void> loadUserData();
    QCoro::Task<void> setUserData(QString email, QString name, std::optional<QString> token, QString userId,
                                  QString userType, std::optional<QString> authMethod = std::nullopt);
    void setIsLoggedIn();
    QCoro::Task<void> logout();
    void setLastApp();
    void setOnboardingCompleted();
    QList<AccountMap> storedAccounts() const { return m_storedAccounts; }

    static std::optional<QString> extractUsernameFromToken(const std::optional<QString> &token);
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

    // "Light" true, "Dark" false, otherwise whether the theme in force at `context` is light.
    bool isLightMode(const QWidget *context) const;

    // --- display formats, units and locales ---
    QString formatNumber(int decimals, double value) const;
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
    QString effectiveLanguage() const;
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
    QList<AccountMap> m_storedAccounts;
};
