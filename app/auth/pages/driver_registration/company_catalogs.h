// The fixed catalogs of the carrier and company step: the 32 company countries with their flags,
// each country's states or regions and the word that names them, the dial codes of the company
// phone, the legal structures by country, and the defaults a country brings. Country names are
// compared exactly (case-sensitive); a name outside the list gets the documented fallbacks, so a
// stray record value never leaves the page without a state, a structure or a dial code.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace CompanyCatalogs {

struct CompanyCountry {
    QString name;    // also the value stored as `companyCountry`
    QString emoji;   // the flag
};

struct DialCodeRow {
    QString code;      // "+49"
    QString country;   // a display text ("USA / Canada"), not a country name of the list
    QString emoji;
};

// The flag of an ISO 3166-1 alpha-2 code: its two regional-indicator letters.
QString flagOf(QStringView isoCode);

// In picker order.
const QList<CompanyCountry> &countries();
const QList<DialCodeRow> &dialCodes();

QStringList statesOf(const QString &country);
// The word for the country's states or regions, translated where the catalog names a key.
QString stateLabel(const QString &country);
QString defaultPhoneCode(const QString &country);
QString defaultState(const QString &country);
QString defaultLegalStructure(const QString &country);
// Built anew at each call: translated entries come in the language on screen, so a stored entry
// chosen in another language no longer matches one of them.
QStringList legalStructures(const QString &country);

// The flag of the first country row of that name, else of the first row.
QString countryFlag(const QString &country);
// The flag of the first dial-code row with that code, else of the first row.
QString dialCodeFlag(const QString &code);

} // namespace CompanyCatalogs
