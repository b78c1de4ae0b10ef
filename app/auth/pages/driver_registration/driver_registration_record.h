// What the driver sign-up collects, held in memory only until the submission: one map from
// text keys to a text, a boolean or nothing, shared by the wizard frame, every page and the
// e-mail verification page that replaces the wizard after the submission. Copies of a
// `DriverRegistrationRecord` are handles on the same map (reference-counted), so the map lives
// as long as the last page that holds it. Keys are merged in and never removed: a value written
// on an earlier visit stays until a page writes that key again. A missing key and a key that
// holds nothing read alike ("no value").
//
// The record holds the chosen password: nothing here prints a value, and `clearPassword`
// drops it once the sign-in no longer needs it.
//
// The rules every page of the sign-up shares live beside it: the 32 countries of residence with
// their dial and ISO codes, the United States test, and the e-mail pattern.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QString>

#include <memory>
#include <optional>
#include <span>

namespace DriverRegistrationKeys {
// Step 1: personal data.
inline const QString firstName = QStringLiteral("firstName");
inline const QString lastName = QStringLiteral("lastName");
inline const QString birthdate = QStringLiteral("birthdate");   // MM/DD/YYYY
inline const QString email = QStringLiteral("email");
inline const QString username = QStringLiteral("username");
inline const QString password = QStringLiteral("password");
inline const QString phone = QStringLiteral("phone");           // dial code, a blank, the number
inline const QString country = QStringLiteral("country");
inline const QString street = QStringLiteral("street");
inline const QString streetNumber = QStringLiteral("streetNumber");
inline const QString zipCode = QStringLiteral("zipCode");
inline const QString city = QStringLiteral("city");
// Steps 2-6: documents and the selfie.
inline const QString documentType = QStringLiteral("documentType");
inline const QString frontImagePath = QStringLiteral("frontImagePath");
inline const QString frontImageUrl = QStringLiteral("frontImageUrl");
inline const QString backImagePath = QStringLiteral("backImagePath");
inline const QString backImageUrl = QStringLiteral("backImageUrl");
inline const QString licenseFrontImagePath = QStringLiteral("licenseFrontImagePath");
inline const QString licenseFrontImageUrl = QStringLiteral("licenseFrontImageUrl");
inline const QString licenseBackImagePath = QStringLiteral("licenseBackImagePath");
inline const QString licenseBackImageUrl = QStringLiteral("licenseBackImageUrl");
inline const QString selfieImagePath = QStringLiteral("selfieImagePath");
inline const QString faceVerified = QStringLiteral("faceVerified");
// Step 7: tax.
inline const QString stripeAccountId = QStringLiteral("stripeAccountId");
inline const QString taxFormUrl = QStringLiteral("taxFormUrl");
inline const QString taxFormStatus = QStringLiteral("taxFormStatus");
inline const QString taxFormType = QStringLiteral("taxFormType");
inline const QString taxCountry = QStringLiteral("taxCountry");
inline const QString taxCurrency = QStringLiteral("taxCurrency");
inline const QString taxAuthority = QStringLiteral("taxAuthority");
inline const QString taxIdType = QStringLiteral("taxIdType");
inline const QString vatIdType = QStringLiteral("vatIdType");
inline const QString agreeTerms = QStringLiteral("agreeTerms");
// Step 8: carrier and company.
inline const QString isSingleDriver = QStringLiteral("isSingleDriver");
inline const QString usdotNumber = QStringLiteral("usdotNumber");
inline const QString mcNumber = QStringLiteral("mcNumber");
inline const QString legalStructure = QStringLiteral("legalStructure");
inline const QString companyName = QStringLiteral("companyName");
inline const QString dbaName = QStringLiteral("dbaName");
inline const QString companyStreet = QStringLiteral("companyStreet");
inline const QString companyStreetNumber = QStringLiteral("companyStreetNumber");
inline const QString companyCity = QStringLiteral("companyCity");
inline const QString companyState = QStringLiteral("companyState");
inline const QString companyZip = QStringLiteral("companyZip");
inline const QString companyEmail = QStringLiteral("companyEmail");
inline const QString companyPhone = QStringLiteral("companyPhone");
inline const QString phoneCountryCode = QStringLiteral("phoneCountryCode");
inline const QString companyCountry = QStringLiteral("companyCountry");
// Step 9: signature and agreements.
inline const QString signatureName = QStringLiteral("signatureName");
inline const QString signatureDate = QStringLiteral("signatureDate");
inline const QString signatureTime = QStringLiteral("signatureTime");
inline const QString signatureDateTime = QStringLiteral("signatureDateTime");
inline const QString agreeTermsConditions = QStringLiteral("agreeTermsConditions");
inline const QString agreePrivacyPolicy = QStringLiteral("agreePrivacyPolicy");
inline const QString agreedAt = QStringLiteral("agreedAt");
} // namespace DriverRegistrationKeys

class DriverRegistrationRecord {
public:
    // A text, a boolean, or nothing (QJsonValue::Null).
    using Value = QJsonValue;
    using Entries = QList<QPair<QString, Value>>;

    DriverRegistrationRecord();

    // --- generic access ---------------------------------------------------------------------
    // The text of `key`; "" when it is missing, holds nothing or holds a boolean.
    QString text(const QString &key) const;
    // The text of `key`, or nothing when it is missing, holds nothing or holds a boolean.
    std::optional<QString> optionalText(const QString &key) const;
    // True only when `key` holds the boolean true.
    bool isTrue(const QString &key) const;
    // The boolean of `key`, or nothing when it holds no boolean.
    std::optional<bool> boolean(const QString &key) const;
    // Whether `key` holds a text or a boolean.
    bool hasValue(const QString &key) const;

    void setText(const QString &key, const QString &value);
    void setBoolean(const QString &key, bool value);
    // Writes "nothing": the key stays, without a value.
    void setNone(const QString &key);
    // Nothing when `value` is nothing, else the text.
    void setOptionalText(const QString &key, const std::optional<QString> &value);
    // Each pair written in turn; a value other than a text or a boolean is written as nothing.
    void merge(const Entries &entries);

    // A copy of the whole map as one JSON object (a text stays a string, a boolean a boolean,
    // nothing becomes null). Changing the copy leaves the record as it was.
    QJsonObject toJson() const;
    int keyCount() const;
    // Two handles on the same map.
    bool sharesWith(const DriverRegistrationRecord &other) const { return m_map == other.m_map; }
    long holders() const { return m_map.use_count(); }

    // The password is needed up to the automatic sign-in, and no longer.
    void clearPassword() { setNone(DriverRegistrationKeys::password); }

    // --- typed readers, one per key ---------------------------------------------------------
    QString firstName() const { return text(DriverRegistrationKeys::firstName); }
    QString lastName() const { return text(DriverRegistrationKeys::lastName); }
    QString birthdate() const { return text(DriverRegistrationKeys::birthdate); }
    QString email() const { return text(DriverRegistrationKeys::email); }
    QString username() const { return text(DriverRegistrationKeys::username); }
    QString password() const { return text(DriverRegistrationKeys::password); }
    QString phone() const { return text(DriverRegistrationKeys::phone); }
    std::optional<QString> country() const { return optionalText(DriverRegistrationKeys::country); }
    QString street() const { return text(DriverRegistrationKeys::street); }
    QString streetNumber() const { return text(DriverRegistrationKeys::streetNumber); }
    QString zipCode() const { return text(DriverRegistrationKeys::zipCode); }
    QString city() const { return text(DriverRegistrationKeys::city); }

    QString documentType() const { return text(DriverRegistrationKeys::documentType); }
    std::optional<QString> frontImagePath() const { return optionalText(DriverRegistrationKeys::frontImagePath); }
    std::optional<QString> frontImageUrl() const { return optionalText(DriverRegistrationKeys::frontImageUrl); }
    std::optional<QString> backImagePath() const { return optionalText(DriverRegistrationKeys::backImagePath); }
    std::optional<QString> backImageUrl() const { return optionalText(DriverRegistrationKeys::backImageUrl); }
    std::optional<QString> licenseFrontImagePath() const { return optionalText(DriverRegistrationKeys::licenseFrontImagePath); }
    std::optional<QString> licenseFrontImageUrl() const { return optionalText(DriverRegistrationKeys::licenseFrontImageUrl); }
    std::optional<QString> licenseBackImagePath() const { return optionalText(DriverRegistrationKeys::licenseBackImagePath); }
    std::optional<QString> licenseBackImageUrl() const { return optionalText(DriverRegistrationKeys::licenseBackImageUrl); }
    std::optional<QString> selfieImagePath() const { return optionalText(DriverRegistrationKeys::selfieImagePath); }
    bool faceVerified() const { return isTrue(DriverRegistrationKeys::faceVerified); }

    std::optional<QString> stripeAccountId() const { return optionalText(DriverRegistrationKeys::stripeAccountId); }
    std::optional<QString> taxFormUrl() const { return optionalText(DriverRegistrationKeys::taxFormUrl); }
    // "pending" when missing.
    QString taxFormStatus() const;
    QString taxFormType() const { return text(DriverRegistrationKeys::taxFormType); }
    QString taxCountry() const { return text(DriverRegistrationKeys::taxCountry); }
    QString taxCurrency() const { return text(DriverRegistrationKeys::taxCurrency); }
    QString taxAuthority() const { return text(DriverRegistrationKeys::taxAuthority); }
    QString taxIdType() const { return text(DriverRegistrationKeys::taxIdType); }
    QString vatIdType() const { return text(DriverRegistrationKeys::vatIdType); }
    bool agreeTerms() const { return isTrue(DriverRegistrationKeys::agreeTerms); }

    std::optional<bool> isSingleDriver() const { return boolean(DriverRegistrationKeys::isSingleDriver); }
    QString usdotNumber() const { return text(DriverRegistrationKeys::usdotNumber); }
    QString mcNumber() const { return text(DriverRegistrationKeys::mcNumber); }
    QString legalStructure() const { return text(DriverRegistrationKeys::legalStructure); }
    QString companyName() const { return text(DriverRegistrationKeys::companyName); }
    QString dbaName() const { return text(DriverRegistrationKeys::dbaName); }
    QString companyStreet() const { return text(DriverRegistrationKeys::companyStreet); }
    QString companyStreetNumber() const { return text(DriverRegistrationKeys::companyStreetNumber); }
    QString companyCity() const { return text(DriverRegistrationKeys::companyCity); }
    QString companyState() const { return text(DriverRegistrationKeys::companyState); }
    QString companyZip() const { return text(DriverRegistrationKeys::companyZip); }
    QString companyEmail() const { return text(DriverRegistrationKeys::companyEmail); }
    QString companyPhone() const { return text(DriverRegistrationKeys::companyPhone); }
    QString phoneCountryCode() const { return text(DriverRegistrationKeys::phoneCountryCode); }
    std::optional<QString> companyCountry() const { return optionalText(DriverRegistrationKeys::companyCountry); }

    QString signatureName() const { return text(DriverRegistrationKeys::signatureName); }
    QString signatureDate() const { return text(DriverRegistrationKeys::signatureDate); }
    QString signatureTime() const { return text(DriverRegistrationKeys::signatureTime); }
    QString signatureDateTime() const { return text(DriverRegistrationKeys::signatureDateTime); }
    bool agreeTermsConditions() const { return isTrue(DriverRegistrationKeys::agreeTermsConditions); }
    bool agreePrivacyPolicy() const { return isTrue(DriverRegistrationKeys::agreePrivacyPolicy); }
    QString agreedAt() const { return text(DriverRegistrationKeys::agreedAt); }

private:
    std::shared_ptr<QJsonObject> m_map;
};

// A country of residence: English name (what `country` stores), dial code, ISO code.
struct DriverCountry {
    QString name;
    QString dialCode;
    QString isoCode;
};

namespace DriverRegistration {

// The 32 countries, in the order every list and look-up uses; the first is the United States.
std::span<const DriverCountry> countries();
// The first country of that exact name, or nullptr.
const DriverCountry *countryNamed(const QString &name);
// The first country (in table order) with that dial code, or nullptr: "+1" gives the US.
const DriverCountry *countryWithDialCode(const QString &dialCode);
// The tax and company steps take both "United States" and "USA", exactly, for the US.
bool isUnitedStates(const QString &countryName);

// The e-mail rule of the personal and the company step: the whole text must match.
bool isValidEmail(const QString &text);
// The pattern itself, anchored at both ends.
const QRegularExpression &emailPattern();

} // namespace DriverRegistration
