// The personal information page of the driver sign-up (step 1): name, date of birth, e-mail
// and phone, user name and password, home address and country, with live availability marks
// under e-mail and user name. The view draws the state and forwards typing, the pickers and
// Continue; the back button closes the wizard.
#pragma once

#include "auth/pages/driver_registration/driver_step1_personal_info_state.h"
#include "shared/appearance/app_view.h"
#include "shared/widgets/velkaro_icons.h"

#include <QHash>
#include <QPointer>

class AvailabilityMark;
class QHBoxLayout;
class QVBoxLayout;
class VelkaroButton;
class VelkaroSurface;
class VelkaroText;
class VelkaroTextField;

class DriverStep1PersonalInfo final : public AppView {
    Q_OBJECT

public:
    using Field = DriverStep1PersonalInfoState::Field;

    DriverStep1PersonalInfo(DriverRegistrationRecord initialData, std::function<void()> onNext, QWidget *parent = nullptr);
    DriverStep1PersonalInfoState *state() const { return m_state; }
    VelkaroTextField *field(Field field) const { return m_fields.value(field); }

    void _selectDate();
    void _showCountryBottomSheet();
    void _showPhoneCodeBottomSheet();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    VelkaroText *_buildSectionHeader(const QString &title);
    QWidget *_buildModernTextField(Field field, const QString &labelKey, const QString &english, VelkaroIcon icon,
                                   int mark, bool password = false, bool digits = false);
    QWidget *_buildDateField();
    QWidget *_buildEmailFieldWithLiveCheck();
    QWidget *_buildUsernameFieldWithLiveCheck();
    QWidget *_buildPhoneFieldWithCode();
    QWidget *_buildCountryField();
    QWidget *liveCheckBox(Field field, VelkaroIcon icon, const QString &hint, int mark, AvailabilityMark **markOut,
                          VelkaroText **statusOut);
    void refresh();
    void applyPhoneRules();
    void closeLoadingSheet();

    DriverStep1PersonalInfoState *m_state;
    QHash<Field, VelkaroTextField *> m_fields;
    QHash<int, VelkaroSurface *> m_cards;     // by mark
    QHash<QObject *, std::function<void()>> m_clickable;
    AvailabilityMark *m_emailMark = nullptr;
    VelkaroText *m_emailStatus = nullptr;
    AvailabilityMark *m_usernameMark = nullptr;
    VelkaroText *m_usernameStatus = nullptr;
    VelkaroText *m_dialCode = nullptr;
    VelkaroText *m_countryText = nullptr;
    QPointer<QWidget> m_loadingSheet;
    QString m_phoneRulesFor;
};
