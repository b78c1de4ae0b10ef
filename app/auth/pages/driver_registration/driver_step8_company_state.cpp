/*
 * Holds the answers of the company step between the driver's record and the page that edits them.
 * The constructor fills each field from the record, or from the company country's catalog
 * defaults; the setters and pickers then change the fields, and apart from setText they emit
 * changed so that the page can redraw. Continue writes back to the record and calls onNext, with a
 * short path for a single driver and a checked one for a company. The company country drives the
 * catalog lookups, so it has to be settled before state, legal structure or dial code.
 */
#include "auth/pages/driver_registration/driver_step8_company_state.h"

#include "auth/pages/driver_registration/company_catalogs.h"
#include "shared/services/app_localizations.h"

#include <QDebug>

namespace Keys = DriverRegistrationKeys;

namespace {

// The order must match the Field enum, because load and save pair key and text by index: Usdot = 0
// is usdotNumber, CompanyPhone = 9 is companyPhone. A key out of place would store one field's
// text under another's name. The table is built on the first call, so it does not depend on this
// file's globals being initialised after the keys.
const QString *companyFieldKeys()
{
    static const QString keys[DriverStep8CompanyState::fieldCount] = {
        Keys::usdotNumber, Keys::mcNumber,    Keys::companyName, Keys::dbaName,      Keys::companyStreet,
        Keys::companyStreetNumber, Keys::companyCity, Keys::companyZip, Keys::companyEmail, Keys::companyPhone};
    return keys;
}

// A stored value as text, whatever its type: restoring must not lose a boolean or a number.
QString companyStoredText(const DriverRegistrationRecord &record, const QString &key)
{
    const QJsonValue value = record.toJson().value(key);
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble())
        return QString::number(value.toDouble());
    // A missing key, a null, an array or an object ends here and shows as an empty field.
    return {};
}

} // namespace

DriverStep8CompanyState::DriverStep8CompanyState(DriverRegistrationRecord record, std::function<void()> onNext,
                                                 QObject *parent)
    : QObject(parent), m_record(std::move(record)), m_onNext(std::move(onNext))
{
    _loadInitialData();
    didChangeDependencies();
}

void DriverStep8CompanyState::_loadInitialData()
{
    _isSingleDriver = m_record.isTrue(Keys::isSingleDriver);
    for (int field = 0; field < fieldCount; ++field)
        m_texts[field] = companyStoredText(m_record, companyFieldKeys()[field]);
    // The company's own country wins, then the applicant's, then "United States". This comes first
    // because the defaults below are looked up by it.
    _companyCountry = m_record.companyCountry().value_or(m_record.country().value_or(QStringLiteral("United States")));
    _legalStructure = m_record.optionalText(Keys::legalStructure).value_or(_getDefaultLegalStructure(_companyCountry));
    _companyState = m_record.optionalText(Keys::companyState).value_or(_getDefaultState(_companyCountry));
    // A stored state can belong to another country; one that is not in this country's list is
    // replaced, so the picker never starts on an entry it does not offer.
    if (!_statesList().contains(_companyState))
        _companyState = _getDefaultState(_companyCountry);
    // A stored empty code counts as chosen: a single driver's save leaves it empty.
    _phoneCountryCode = m_record.optionalText(Keys::phoneCountryCode).value_or(_getDefaultPhoneCode(_companyCountry));
}

void DriverStep8CompanyState::didChangeDependencies()
{
    // The constructor runs this right after loading, when nothing can be connected yet, so a
    // changed from that first run reaches nobody; only later runs redraw the page.
    if (!_legalStructures().contains(_legalStructure)) {
        _legalStructure = _getDefaultLegalStructure(_companyCountry);
        emit changed();
    }
}

void DriverStep8CompanyState::setText(Field field, const QString &text)
{
    // Emits nothing, and a mark on the field stays until the next Continue clears them all.
    m_texts[field] = text;
}

void DriverStep8CompanyState::setSingleDriver(bool single)
{
    _isSingleDriver = single;
    emit changed();
}

void DriverStep8CompanyState::chooseCountry(const QString &country)
{
    // Picking the same country again must not reset the state, structure and dial code already
    // chosen under it.
    if (country == _companyCountry)
        return;
    _companyCountry = country;
    _companyState = _getDefaultState(country);
    _legalStructure = _getDefaultLegalStructure(country);
    _phoneCountryCode = _getDefaultPhoneCode(country);
    emit changed();
}

void DriverStep8CompanyState::chooseState(const QString &state)
{
    _companyState = state;
    emit changed();
}

void DriverStep8CompanyState::chooseLegalStructure(const QString &structure)
{
    _legalStructure = structure;
    emit changed();
}

void DriverStep8CompanyState::chooseDialCode(const QString &code)
{
    _phoneCountryCode = code;
    // Emptied before the signals go out, so a slot that reads text(CompanyPhone) already gets the
    // empty text.
    m_texts[CompanyPhone].clear();
    emit phoneCleared();
    emit changed();
}

void DriverStep8CompanyState::clearErrors()
{
    m_errors.fill(false);
    emit changed();
}

void DriverStep8CompanyState::_validateAndContinue()
{
    // Needed in both branches: it removes the marks of the last try, and outside the United States
    // nothing below sets the two carrier number marks again.
    clearErrors();
    if (_isSingleDriver) {
        // A single driver is not checked. The ten texts, the state and the dial code are saved
        // empty so that answers from an earlier company choice do not stay in the record; m_texts
        // itself keeps what was typed.
        DriverRegistrationRecord::Entries entries{{Keys::isSingleDriver, true}};
        for (int field = 0; field < fieldCount; ++field)
            entries.append({companyFieldKeys()[field], QString()});
        entries.append({Keys::companyState, QString()});
        entries.append({Keys::phoneCountryCode, QString()});
        entries.append({Keys::legalStructure, QStringLiteral("Individual")});
        entries.append({Keys::companyCountry, _companyCountry});
        m_record.merge(entries);
        qInfo().noquote() << "✅ Company step saved: single driver";
        if (m_onNext)
            m_onNext();
        return;
    }

    if (_isUSCountry()) {
        // Only the length counts: a USDOT number of 7 characters is marked, and an MC number
        // passes with 6 or 7 but not with 5.
        m_errors[Usdot] = m_texts[Usdot].size() != 8;
        m_errors[Mc] = m_texts[Mc].size() != 6 && m_texts[Mc].size() != 7;
    }
    // A text of blanks counts as filled and is saved with its blanks.
    for (Field field : {CompanyName, Street, StreetNumber, City, Zip, CompanyPhone})
        m_errors[field] = m_texts[field].isEmpty();
    m_errors[CompanyEmail] = !DriverRegistration::isValidEmail(m_texts[CompanyEmail]);
    // One mark is enough to stop before the record is touched. DbaName is never marked, so an
    // empty DBA name does not block.
    if (std::find(m_errors.begin(), m_errors.end(), true) != m_errors.end()) {
        emit changed();
        return;
    }

    DriverRegistrationRecord::Entries entries{{Keys::isSingleDriver, false}};
    for (int field = 0; field < fieldCount; ++field)
        entries.append({companyFieldKeys()[field], m_texts[field]});
    entries.append({Keys::legalStructure, _legalStructure});
    entries.append({Keys::companyState, _companyState});
    entries.append({Keys::phoneCountryCode, _phoneCountryCode});
    entries.append({Keys::companyCountry, _companyCountry});
    m_record.merge(entries);
    qInfo().noquote() << "✅ Company step saved: company driver";
    // The merge comes first, so a callback that reads record() finds the new answers. An empty
    // std::function would throw when called, hence the test.
    if (m_onNext)
        m_onNext();
}

bool DriverStep8CompanyState::_isUSCountry() const
{
    // Goes by the applicant's country in the record, not by _companyCountry, so the company
    // country picker changes neither the carrier number check nor the subtitle.
    return DriverRegistration::isUnitedStates(m_record.country().value_or(QString()));
}

QString DriverStep8CompanyState::_personalCountry() const
{
    if (const std::optional<QString> country = m_record.country())
        return *country;
    return AppLocalizations::of() ? AppLocalizations::of()->tr(u"unitedStates") : QString();
}

QStringList DriverStep8CompanyState::_statesList() const
{
    return CompanyCatalogs::statesOf(_companyCountry);
}

QStringList DriverStep8CompanyState::_legalStructures() const
{
    return CompanyCatalogs::legalStructures(_companyCountry);
}

QString DriverStep8CompanyState::_getStateLabel(const QString &country) const
{
    return CompanyCatalogs::stateLabel(country);
}

QString DriverStep8CompanyState::_getDefaultPhoneCode(const QString &country) const
{
    return CompanyCatalogs::defaultPhoneCode(country);
}

QString DriverStep8CompanyState::_getDefaultState(const QString &country) const
{
    return CompanyCatalogs::defaultState(country);
}

QString DriverStep8CompanyState::_getDefaultLegalStructure(const QString &country) const
{
    return CompanyCatalogs::defaultLegalStructure(country);
}

QString DriverStep8CompanyState::subtitle() const
{
    const QString base =
        localizedText(u"stepSevenCarrierDetails", QStringLiteral("Step 8 of 10 – Carrier registration details"));
    // With "Canada" in the record the subtitle ends in " (Canada)"; for the United States nothing
    // is added.
    return _isUSCountry() ? base : base + QStringLiteral(" (") + _personalCountry() + u')';
}

QString DriverStep8CompanyState::usdotHint() const
{
    QString hint = localizedText(u"pleaseEnter8DigitCode", QStringLiteral("Please enter the 8-digit code"));
    // Shortens the sentence to a hint: "Please enter the 8-digit code" becomes "8-digit code",
    // then "8 digits". A translation without these English phrases passes through unchanged.
    hint.remove(QStringLiteral("Please enter the "));
    hint.replace(QStringLiteral("-digit code"), QStringLiteral(" digits"));
    return hint;
}

QString DriverStep8CompanyState::phoneHint() const
{
    return usesUsPhoneFormat() ? QStringLiteral("(555) 123-4567") : QStringLiteral("1234 5678901");
}
