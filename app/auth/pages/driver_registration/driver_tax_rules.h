// The rules of the tax page that need no screen: the United States test, the local tax table
// of nine countries and its general entry, the currency by country, which tax form address may
// be opened, and how the two tax answers read.
#pragma once

#include "auth/pages/driver_registration/driver_registration_answers.h"

#include <QString>
#include <QUrl>

#include <array>
#include <optional>

// A text of the tax table: the translation of `key` when it has one, else `english` as is.
struct DriverTaxText {
    QString key;       // empty: fixed English
    QString english;   // may hold {currencySymbol}
    QString resolved(const QString &currencySymbol) const;
};

struct DriverCountryTaxInfo {
    QString emoji;
    DriverTaxText authority;
    DriverTaxText taxId;
    DriverTaxText vatId;
    std::array<DriverTaxText, 5> requirements;
    DriverTaxText note;
};

namespace DriverTaxRules {

// The record's country, exactly "United States" or "USA".
bool isUSCountry(const std::optional<QString> &country);
// The entry for a country name (exact match), else the general entry.
const DriverCountryTaxInfo &countryTaxInfo(const QString &countryName);
// "USD", "EUR", "CHF", "PLN", "GBP"; "EUR" for any name the table does not hold.
QString countryCurrency(const QString &countryName);
// "€", "CHF", "£", "$", "zł".
QString currencySymbol(const QString &currencyCode);

// Whether the tax form may be opened at `url`: https with a host, or plain http to this machine
// in a development build (the development server's own form page). Nothing else, whatever the
// session answer says.
bool isOpenableTaxFormUrl(const QUrl &url);

struct TaxSessionAnswer {
    QString url;
    QString accountId;
    std::optional<DriverRequestError> error;   // set: nothing else counts
};
// Status 200, `success` true and `data.url`, `data.accountId` both texts.
TaxSessionAnswer readTaxSession(const HttpResponse &response);

struct TaxCompletionAnswer {
    enum class Outcome {
        Completed,      // status 200, `success` true, `data.isCompleted` true
        NotCompleted,   // the same with `isCompleted` false or missing
        Ignored,        // another status, or `success` not true: nothing changes
        Failed,         // no answer, no JSON object, or an `isCompleted` that is no boolean
    };
    Outcome outcome = Outcome::Failed;
    QString errorText;
};
TaxCompletionAnswer readTaxCompletion(const HttpResponse &response);

} // namespace DriverTaxRules
