// The working values of the personal and business editor, from the moment its sheet opens until
// it closes: three steps (personal details, business details, privacy and visibility), taken
// from the page's profile when it opens and saved through the page's one profile change.
//
// Nothing of it reaches the profile before "Save Changes" succeeds; closing the sheet drops it.
// A failed save keeps the sheet open with the update's message in `saveError`.
#pragma once

#include "modules/ravevidi/account/personal_info_rules.h"
#include "modules/ravevidi/records/ravevidi_account_data_record.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

class RavevidiAccountPageState;

struct PersonalEditorValues {
    QString firstName;
    QString lastName;
    QString email;
    QString birthdate;
    QString ravevidiName;
    QString ravevidiDescription;
    QString ravevidiWebsite;
    PersonalInfo::AddressParts address;   // its `country` is unused: `country` below is the choice
    QString country;
    QString size;
    PersonalInfo::PhoneParts phone;
    bool showPhone = false;
    bool showRavevidiEmail = false;
    bool showRavevidiCompany = false;
    bool showRavevidiSize = false;
    bool showRavevidiCountry = false;

    // The values the editor opens with for `profile`.
    static PersonalEditorValues from(const RavevidiAccountDataRecord &profile);
    bool operator==(const PersonalEditorValues &) const = default;
};

class PersonalEditorState final : public QObject {
    Q_OBJECT

public:
    static constexpr int stepCount = 3;

    // The editor of the page's profile as it stands now; the page must hold one.
    explicit PersonalEditorState(RavevidiAccountPageState *page, QObject *parent = nullptr);

    PersonalEditorValues values;
    // The profile supports the five visibility switches (and the save sends them).
    bool supportsVisibilityPrefs() const { return m_supportsVisibility; }
    int step() const { return m_step; }
    bool isSaving() const { return m_saving; }
    QString saveError() const { return m_saveError; }

    // The step follows the page the pager shows (clamped to 0 … 2).
    void setStep(int step);
    // "Next" on steps 0 and 1, "Back" on steps 1 and 2.
    void next();
    void back();
    // Whether "Save Changes" may run now: on the last step, with the page's profile loaded and
    // no save under way.
    bool canSave() const;
    // The change the save sends, keys in the order they go out.
    ProfileFields changeFields() const;
    // Sends the change and reloads the profile. True when the update succeeded: then the
    // editor is done (`saved`); otherwise `saveError` holds the update's message.
    QCoro::Task<bool> save();
    // A value changed: redraws the sheet (and clears a stale save error).
    void touch();

signals:
    void changed();
    // The update succeeded and the profile was reloaded: the sheet closes.
    void saved();

private:
    QPointer<RavevidiAccountPageState> m_page;
    QString m_storedPhone;
    QString m_storedAddress;
    QString m_initialCountry;
    bool m_supportsVisibility = false;
    int m_step = 0;
    bool m_saving = false;
    QString m_saveError;
};
