// The merchant registration: account, company, review and e-mail verification, one page after
// the other under a header with the back button and the page dots.
#pragma once

#include "auth/pages/register_page_state.h"
#include "shared/appearance/app_view.h"
#include "shared/widgets/velkaro_text_field.h"

#include <QHash>
#include <QList>

class AvailabilityMark;
class PageIndicator;
class QLineEdit;
class RegisterPageStrip;
class RegisterCodeBox;
class RegisterStepPage;
class RegisterSummaryRow;
class TermsCheckBox;
class VelkaroButton;
class VelkaroTap;
class VelkaroText;

class RegisterPage final : public AppView {
    Q_OBJECT

public:
    explicit RegisterPage(QWidget *parent = nullptr);
    RegisterPageState *state() const { return m_state; }
    VelkaroTextField *field(RegisterPageState::Field field) const { return m_fields.value(field); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using Field = RegisterPageState::Field;

    QWidget *buildAccountPage();
    QWidget *buildCompanyPage();
    QWidget *buildReviewPage();
    QWidget *buildVerificationPage();
    // `options` gives the keyboard, the formatters and the like; hint, icon and wiring are added.
    VelkaroTextField *makeField(Field field, const QString &hint, VelkaroIcon icon, VelkaroTextField::Options options = {});
    // A field that shows a value chosen in a picker; a click on it runs `onClick`.
    VelkaroTextField *pickerField(const QString &name, const QString &hint, VelkaroIcon icon, std::function<void()> onClick);
    void refresh();
    void pickBirthdate();
    void pickPhoneCountry();
    void pickRavevidiCountry();
    void pickRavevidiSize();
    void rebuildCountryButton();

    RegisterPageState *m_state;
    RegisterPageStrip *m_pages;
    VelkaroButton *m_back;
    PageIndicator *m_indicator;
    VelkaroButton *m_bottom;
    QHash<Field, VelkaroTextField *> m_fields;
    QHash<QObject *, std::function<void()>> m_clickable;
    AvailabilityMark *m_usernameMark = nullptr;
    AvailabilityMark *m_emailMark = nullptr;
    VelkaroTextField *m_birthdate = nullptr;
    VelkaroTextField *m_ravevidiCountry = nullptr;
    VelkaroTextField *m_ravevidiSize = nullptr;
    QWidget *m_countryButtonBox = nullptr;
    QList<RegisterSummaryRow *> m_summary;
    RegisterSummaryRow *m_websiteRow = nullptr;
    TermsCheckBox *m_terms = nullptr;
    RegisterStepPage *m_verificationPage = nullptr;
    QLineEdit *m_code = nullptr;
    QList<RegisterCodeBox *> m_codeBoxes;
    VelkaroTap *m_resend = nullptr;
    QWidget *m_resendSpinner = nullptr;
};
