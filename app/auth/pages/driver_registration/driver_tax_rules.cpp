/*
 * Holds the tax texts per country and reads the two answers of the online tax form. A country name
 * leads to an entry of the table, and its currency code and symbol fill the amounts when a text is
 * resolved. The table is built on first use and never changed, so entries are handed out by
 * reference. The two readers turn an HTTP response into a plain result: the session reader needs
 * both an address and an account, while the completion reader sorts every answer into one of four
 * outcomes.
 */
#include "auth/pages/driver_registration/driver_tax_rules.h"

#include "config/api_config.h"
#include "core/json/json_fields.h"

#include <QHash>

// The symbol goes in after the translation, so a translated text may place {currencySymbol} where
// its language wants it. With "€", the German line becomes "VAT required if revenue exceeds
// 22,000€/year"; a text without the placeholder stays as it is.
QString DriverTaxText::resolved(const QString &currencySymbol) const
{
    QString text = key.isEmpty() ? english : DriverRegistration::tr(key, english);
    return text.replace(QLatin1String("{currencySymbol}"), currencySymbol);
}

namespace DriverTaxRules {

namespace {

// The empty key is what makes resolved() skip the translation and use the English. The literals
// are read as UTF-8 because some hold signs such as § or ą.
DriverTaxText fixedText(const char *english)
{
    return {QString(), QString::fromUtf8(english)};
}

// The key must be plain Latin-1; the English goes along to tr() as its second argument.
DriverTaxText keyedText(const char *key, const char *english)
{
    return {QString::fromLatin1(key), QString::fromUtf8(english)};
}

struct TaxTable {
    QHash<QString, DriverCountryTaxInfo> byCountry;
    DriverCountryTaxInfo general;
};

// The static local is filled by the first call, and C++ guarantees that this happens once even
// when threads race for it. Later calls return the same object.
const TaxTable &taxTable()
{
    static const TaxTable table = [] {
        TaxTable t;
        // These four lines serve several entries, so a change here shows in each country that uses
        // them.
        const DriverTaxText applyForTaxNumber = keyedText("applyForTaxNumber", "Apply for tax number");
        const DriverTaxText reportIncome = keyedText("reportIncomeInTaxReturn", "Report income in annual tax return");
        const DriverTaxText annualIncomeTax = keyedText("annualIncomeTax", "Annual income tax declaration");
        const DriverTaxText vatNumber = keyedText("vatNumber", "Vat Number");
        // The values are positional: flag, tax office, tax number, VAT number, the list of steps,
        // and the advice. The key has to match the country name passed to countryTaxInfo letter
        // for letter, as the lookup neither trims nor ignores case.
        t.byCountry.insert(QStringLiteral("Germany"),
            {QStringLiteral("🇩🇪"), fixedText("Tax Office (Finanzamt)"), fixedText("Tax Number (Steuernummer)"),
             fixedText("VAT ID (USt-IdNr)"),
             {fixedText("Register with tax office as self-employed"), applyForTaxNumber, reportIncome,
              fixedText("VAT required if revenue exceeds 22,000{currencySymbol}/year"),
              fixedText("Small business exemption (§19 UStG) available")},
             fixedText("We recommend a tax advisor for small business regulations and VAT.")});
        t.byCountry.insert(QStringLiteral("Austria"),
            {QStringLiteral("🇦🇹"), fixedText("Tax Office Austria (Finanzamt)"), fixedText("Tax Number (Steuernummer)"),
             fixedText("VAT ID (UID-Nummer)"),
             {fixedText("Register with tax office as self-employed"), applyForTaxNumber, reportIncome,
              fixedText("VAT required if revenue exceeds 35,000{currencySymbol}/year"),
              keyedText("smallRavevidiExemption", "Small business exemption available")},
             fixedText("We recommend a tax advisor for Austrian tax regulations.")});
        // Here the placeholder stands before the amount, which with the symbol from currencySymbol
        // reads "CHF 100,000/year".
        t.byCountry.insert(QStringLiteral("Switzerland"),
            {QStringLiteral("🇨🇭"), fixedText("Cantonal Tax Administration"), fixedText("AHV Number (Social Security)"),
             fixedText("VAT Number (MWST)"),
             {keyedText("registerWithCantonalTax", "Register with cantonal tax administration"),
              fixedText("Pay AHV contributions as self-employed"),
              fixedText("VAT required if revenue exceeds {currencySymbol} 100,000/year"), reportIncome,
              fixedText("Consider occupational pension (BVG)")},
             fixedText("We recommend a fiduciary for cantonal tax regulations.")});
        t.byCountry.insert(QStringLiteral("France"),
            {QStringLiteral("🇫🇷"), fixedText("Tax Authority (DGFIP)"), fixedText("SIRET Number"), fixedText("EU VAT Number"),
             {fixedText("Register as auto-entrepreneur or micro-entrepreneur"),
              keyedText("quarterlyUrssaf", "Quarterly or monthly URSSAF declaration"), annualIncomeTax,
              fixedText("VAT exempt up to 34,400{currencySymbol}/year (services)"),
              fixedText("Social contributions at 22% of revenue")},
             fixedText("We recommend an accountant for micro-entrepreneur regulations.")});
        t.byCountry.insert(QStringLiteral("Italy"),
            {QStringLiteral("🇮🇹"), fixedText("Revenue Agency (Agenzia delle Entrate)"), fixedText("Tax Code (Codice Fiscale)"),
             fixedText("VAT Number (Partita IVA)"),
             {keyedText("openVatNumber", "Open VAT number at Revenue Agency"),
              keyedText("registerInps", "Register with INPS social security"),
              fixedText("Flat-rate regime available up to 85,000{currencySymbol}/year"),
              keyedText("electronicInvoicing", "Electronic invoicing mandatory"), annualIncomeTax},
             fixedText("We recommend an accountant for flat-rate regime and invoicing.")});
        // No text of this entry has a placeholder, so the symbol passed to resolved() makes no
        // difference.
        t.byCountry.insert(QStringLiteral("Spain"),
            {QStringLiteral("🇪🇸"), fixedText("Tax Agency (Agencia Tributaria)"), fixedText("Tax ID (NIF)"), vatNumber,
             {fixedText("Register as self-employed (Form 036/037)"), fixedText("Register with Social Security (RETA)"),
              fixedText("Quarterly VAT declaration (Form 303)"), fixedText("Quarterly income tax declaration (Form 130)"),
              fixedText("Monthly self-employed contribution")},
             fixedText("We recommend a tax advisor for quarterly declarations.")});
        t.byCountry.insert(QStringLiteral("Netherlands"),
            {QStringLiteral("🇳🇱"), fixedText("Tax Authority (Belastingdienst)"), fixedText("Citizen Service Number (BSN)"),
             fixedText("VAT Number (BTW)"),
             {fixedText("Register with Chamber of Commerce (KvK)"),
              keyedText("applyForVatNumber", "Apply for VAT number at Tax Authority"),
              fixedText("Small business scheme (KOR) available"), annualIncomeTax,
              keyedText("quarterlyVatDeclaration", "Quarterly VAT declaration")},
             fixedText("We recommend a bookkeeper for small business regulations.")});
        // The amount names PLN itself instead of using the placeholder, so it reads the same
        // whatever symbol is passed.
        t.byCountry.insert(QStringLiteral("Poland"),
            {QStringLiteral("🇵🇱"), fixedText("Tax Office (Urząd Skarbowy)"), fixedText("Tax ID (NIP)"), vatNumber,
             {keyedText("registerRavevidiCeidg", "Register business in CEIDG"),
              keyedText("obtainNipTaxNumber", "Obtain NIP tax number"),
              keyedText("payZusSocialSecurity", "Pay ZUS social security contributions"),
              fixedText("VAT exempt up to PLN 200,000/year"), keyedText("annualPitReturn", "Annual PIT tax return")},
             fixedText("We recommend consulting an accountant for flat-rate taxation.")});
        t.byCountry.insert(QStringLiteral("United Kingdom"),
            {QStringLiteral("🇬🇧"), fixedText("HMRC (Her Majesty's Revenue and Customs)"),
             fixedText("UTR (Unique Taxpayer Reference)"), fixedText("VAT Registration Number"),
             {fixedText("Register as self-employed with HMRC"), keyedText("getUtrNumber", "Get a UTR number"),
              keyedText("fileSelfAssessment", "File Self Assessment tax return annually"),
              fixedText("Pay Class 2 and Class 4 National Insurance"),
              fixedText("VAT registration required over 85,000{currencySymbol}/year")},
             fixedText("We recommend an accountant for Self Assessment and Making Tax Digital.")});
        // Kept outside the hash, since it belongs to no name: countryTaxInfo falls back to it for
        // every country not inserted above, the United States among them.
        t.general = {QStringLiteral("🌍"), fixedText("Local Tax Authority"), keyedText("taxId", "Tax ID"), vatNumber,
                     {fixedText("Register as self-employed with local tax authority"),
                      keyedText("reportEarningsForTax", "Report your earnings for income tax"),
                      keyedText("maintainAccountingRecords", "Maintain proper accounting records"),
                      keyedText("payApplicableTaxes", "Pay applicable taxes in your country"),
                      keyedText("provideValidInvoices", "Provide valid invoices when required")},
                     fixedText("We recommend consulting a local tax advisor for specific requirements.")};
        return t;
    }();
    return table;
}

} // namespace

// No country counts as not the US. The comparison is exact, so "usa" or an empty string gives
// false.
bool isUSCountry(const std::optional<QString> &country)
{
    return country && (*country == QLatin1String("United States") || *country == QLatin1String("USA"));
}

// The reference points into the static table and stays valid after the call, so callers need no
// copy. constFind looks the name up without adding an entry for an unknown one.
const DriverCountryTaxInfo &countryTaxInfo(const QString &countryName)
{
    const TaxTable &table = taxTable();
    const auto it = table.byCountry.constFind(countryName);
    return it == table.byCountry.cend() ? table.general : *it;
}

// Any name other than the four tested, the empty one included, gives EUR.
QString countryCurrency(const QString &countryName)
{
    if (countryName == QLatin1String("United States"))
        return QStringLiteral("USD");
    if (countryName == QLatin1String("Switzerland"))
        return QStringLiteral("CHF");
    if (countryName == QLatin1String("Poland"))
        return QStringLiteral("PLN");
    if (countryName == QLatin1String("United Kingdom"))
        return QStringLiteral("GBP");
    return QStringLiteral("EUR");
}

// Takes the codes countryCurrency returns: "Poland" gives "PLN" and from there "zł". EUR has no
// test of its own and reaches the last line, as does any unknown code.
QString currencySymbol(const QString &currencyCode)
{
    if (currencyCode == QLatin1String("USD"))
        return QStringLiteral("$");
    if (currencyCode == QLatin1String("CHF"))
        return QStringLiteral("CHF");
    if (currencyCode == QLatin1String("GBP"))
        return QStringLiteral("£");
    if (currencyCode == QLatin1String("PLN"))
        return QStringLiteral("zł");
    return QStringLiteral("€");
}

// Checks an address before it is opened. It must be valid, have a host and carry no user name or
// password, since text in front of the host can be mistaken for the host itself. What remains is
// judged by its origin alone: path, query and fragment are cut off first, as the backend rule
// compares origins, while the port stays in.
bool isOpenableTaxFormUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    // Leaves out other schemes that can also carry a host, such as ftp. QUrl keeps the scheme in
    // lower case, so an address typed in capitals passes as well.
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        return false;
    // The rule of the backend's own origin: https anywhere, http only to this machine in a
    // development build.
    return ApiConfig::isAllowedBackendOrigin(url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                                                 .toString(QUrl::FullyEncoded));
}

// On failure only `error` is set, so a caller has to look at it before using the address or the
// account. The address is not put through isOpenableTaxFormUrl here; that is a separate call.
TaxSessionAnswer readTaxSession(const HttpResponse &response)
{
    TaxSessionAnswer session;
    const DriverAnswer answer = DriverRegistration::readSuccessAnswer(
        response, DriverRegistration::tr(QStringLiteral("failedToCreateSession"), QStringLiteral("Failed to create session")));
    if (!answer.ok()) {
        session.error = answer.error;
        return session;
    }
    // Without a `data` object an empty one stands in, so both lookups below find nothing and end
    // in the same format error as a missing field.
    const QJsonObject data = Json::object(*answer.body, {u"data"}).value_or(QJsonObject());
    const std::optional<QString> url = Json::string(data, {u"url"});
    const std::optional<QString> accountId = Json::string(data, {u"accountId"});
    if (!url || !accountId) {
        // The request itself succeeded but its answer cannot be used, hence the Format kind. The
        // 200 is written out here, not read from the response.
        session.error = DriverRequestError{DriverRequestError::Kind::Format,
                                           QStringLiteral("The session answer has no form address or account"), 200};
        return session;
    }
    session.url = *url;
    session.accountId = *accountId;
    return session;
}

// Uses readAnswer rather than readSuccessAnswer, because an answer without success has its own
// outcome here, Ignored, and is not an error.
TaxCompletionAnswer readTaxCompletion(const HttpResponse &response)
{
    TaxCompletionAnswer completion;
    const DriverAnswer answer = DriverRegistration::readAnswer(response);
    if (!answer.ok()) {
        // A Status error is ignored, while any other kind counts as failed. The error's text is
        // passed on in both cases, so `outcome` and not `errorText` tells them apart.
        const auto kind = answer.error->kind;
        completion.outcome = kind == DriverRequestError::Kind::Status ? TaxCompletionAnswer::Outcome::Ignored
                                                                      : TaxCompletionAnswer::Outcome::Failed;
        completion.errorText = answer.error->text;
        return completion;
    }
    // Only the JSON boolean true passes: a missing field, the string "true" or the number 1 all
    // end as Ignored.
    if (answer.body->value(QLatin1String("success")) != QJsonValue(true)) {
        completion.outcome = TaxCompletionAnswer::Outcome::Ignored;
        return completion;
    }
    const QJsonValue data = answer.body->value(QLatin1String("data"));
    // When `data` is not an object the value is null, whereas an object without the field gives
    // undefined. The test below therefore has to cover both, and either one means the form is not
    // completed yet.
    const QJsonValue isCompleted = data.isObject() ? data.toObject().value(QLatin1String("isCompleted")) : QJsonValue();
    if (isCompleted.isUndefined() || isCompleted.isNull()) {
        completion.outcome = TaxCompletionAnswer::Outcome::NotCompleted;
    } else if (!isCompleted.isBool()) {
        // A value of the wrong type, such as the string "true", is reported as a failure instead
        // of being read as yes or no.
        completion.outcome = TaxCompletionAnswer::Outcome::Failed;
        completion.errorText = QStringLiteral("isCompleted is not a boolean");
    } else {
        completion.outcome = isCompleted.toBool() ? TaxCompletionAnswer::Outcome::Completed
                                                  : TaxCompletionAnswer::Outcome::NotCompleted;
    }
    return completion;
}

} // namespace DriverTaxRules
