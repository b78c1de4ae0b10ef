/*
 * Copies a profile record into editable values, walks three steps over them and sends them back as
 * one list of fields. The constructor also keeps the stored phone, address and starting country
 * aside, because `changeFields` needs them to tell an edited value from an untouched one. Saving
 * is open on the last step, and it hands the update and the reload to the page. `changed` tells
 * listeners to read the state again, and `saved` follows it after a successful update.
 */
#include "modules/ravevidi/account/personal_editor_state.h"

#include "modules/ravevidi/account/ravevidi_account_page_state.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The flags go out as the JSON numbers 1 and 0, not as true and false.
QJsonValue visibility(bool shown)
{
    return shown ? 1 : 0;
}

} // namespace

PersonalEditorValues PersonalEditorValues::from(const RavevidiAccountDataRecord &profile)
{
    PersonalEditorValues values;
    values.firstName = profile.textOr(u"firstname");
    values.lastName = profile.textOr(u"lastname");
    values.email = profile.textOr(u"email");
    // Keeps the part before the "T" of a timestamp: "1990-04-12T00:00:00Z" becomes "1990-04-12",
    // and a plain date stays whole.
    values.birthdate = profile.textOr(u"birthdate").section(u'T', 0, 0);
    values.ravevidiName = profile.textEither(u"ravevidiName", u"ravevidi_company").value_or(QString());
    values.ravevidiDescription = profile.textOr(u"ravevidiDescription");
    values.ravevidiWebsite = profile.textOr(u"ravevidiWebsite");
    values.address = PersonalInfo::splitRavevidiAddress(profile.textOr(u"ravevidiAddress"));
    // A country field of the profile wins, then the country word found in the address, then the
    // default. The address must therefore be split before this line.
    values.country = profile.textEither(u"ravevidi_country", u"country")
                         .value_or(values.address.country.isEmpty() ? QString(PersonalInfo::defaultCountry)
                                                                    : values.address.country);
    values.size = profile.textEither(u"ravevidi_size", u"ravevidiSize").value_or(QString(PersonalInfo::defaultBusinessSize));
    values.phone = PersonalInfo::splitPhoneNumber(profile.textOr(u"phone"));
    values.showPhone = profile.flagOn(u"showPhone");
    values.showRavevidiEmail = profile.flagOn(u"showRavevidiEmail");
    values.showRavevidiCompany = profile.flagOn(u"showRavevidiCompany");
    values.showRavevidiSize = profile.flagOn(u"showRavevidiSize");
    values.showRavevidiCountry = profile.flagOn(u"showRavevidiCountry");
    return values;
}

PersonalEditorState::PersonalEditorState(RavevidiAccountPageState *page, QObject *parent)
    : QObject(parent), m_page(page)
{
    if (!page || !page->_userData)
        return;
    const RavevidiAccountDataRecord &profile = *page->_userData;
    values = PersonalEditorValues::from(profile);
    // The raw strings are kept since splitting loses their spacing and punctuation; the join
    // functions return them as they were if nothing was edited.
    m_storedPhone = profile.textOr(u"phone");
    m_storedAddress = profile.textOr(u"ravevidiAddress");
    // Taken after the fallbacks have run, so a country that was merely filled in does not count as
    // a change of address.
    m_initialCountry = values.country;
    m_supportsVisibility = profile.isTrue(u"supportsVisibilityPrefs");
}

void PersonalEditorState::setStep(int step)
{
    step = std::clamp(step, 0, stepCount - 1);
    // Clamping comes first, so `next` on the last step and `back` on the first end here without a
    // signal.
    if (step == m_step)
        return;
    m_step = step;
    emit changed();
}

void PersonalEditorState::next()
{
    setStep(m_step + 1);
}

void PersonalEditorState::back()
{
    setStep(m_step - 1);
}

void PersonalEditorState::touch()
{
    m_saveError.clear();
    emit changed();
}

bool PersonalEditorState::canSave() const
{
    return m_step == stepCount - 1 && !m_saving && m_page && m_page->_userData;
}

ProfileFields PersonalEditorState::changeFields() const
{
    ProfileFields fields{
        {u"firstname"_s, values.firstName.trimmed()},
        {u"lastname"_s, values.lastName.trimmed()},
        {u"email"_s, values.email.trimmed()},
        {u"phone"_s, PersonalInfo::joinPhoneNumber(m_storedPhone, values.phone)},
        {u"birthdate"_s, values.birthdate.trimmed()},
        {u"ravevidiName"_s, values.ravevidiName.trimmed()},
        {u"ravevidiDescription"_s, values.ravevidiDescription.trimmed()},
        {u"ravevidiWebsite"_s, values.ravevidiWebsite.trimmed()},
        {u"ravevidiAddress"_s,
         PersonalInfo::joinRavevidiAddress(m_storedAddress, m_initialCountry, values.address, values.country)},
        {u"ravevidi_country"_s, values.country},
        {u"ravevidi_size"_s, values.size},
    };
    if (m_supportsVisibility) {
        fields += ProfileFields{{u"showPhone"_s, visibility(values.showPhone)},
                                {u"showRavevidiEmail"_s, visibility(values.showRavevidiEmail)},
                                {u"showRavevidiCompany"_s, visibility(values.showRavevidiCompany)},
                                {u"showRavevidiSize"_s, visibility(values.showRavevidiSize)},
                                {u"showRavevidiCountry"_s, visibility(values.showRavevidiCountry)}};
    }
    return fields;
}

QCoro::Task<bool> PersonalEditorState::save()
{
    if (!canSave())
        co_return false;
    // The editor or the page may be destroyed while the coroutine is suspended, so both are
    // watched by pointers that live in its own frame.
    QPointer<PersonalEditorState> self(this);
    QPointer<RavevidiAccountPageState> page = m_page;
    m_saving = true;
    m_saveError.clear();
    emit changed();
    // The page's banner says "Personal information updated!" for a success; a failure keeps
    // its own message on screen.
    const ProfileUpdateOutcome outcome = co_await page->_updateUserData(changeFields(), false);
    // The profile is reloaded after a failed update too. `m_saving` stays set meanwhile, so
    // `canSave` refuses a second save until the reload ends.
    if (page)
        co_await page->_loadUserData();
    // With the editor gone no member may be touched; the caller still gets the result from the
    // local copy.
    if (!self)
        co_return outcome.ok;
    m_saving = false;
    if (!outcome.ok)
        m_saveError = outcome.message;
    emit changed();
    if (outcome.ok)
        emit saved();
    co_return outcome.ok;
}
