// The carrier and company page of the driver sign-up (step 8): the driver-type cards, and for a
// company driver the carrier numbers (US residents only), the legal structure, names, address
// with country and state, e-mail and phone. The state (driver_step8_company_state.h) holds
// everything; this view shows it, forwards typing and choices, and opens the four pickers.
#pragma once

#include "auth/pages/driver_registration/driver_registration_record.h"
#include "auth/pages/driver_registration/driver_step8_company_state.h"
#include "shared/appearance/app_view.h"
#include "shared/widgets/text_input_formatter.h"
#include "shared/widgets/velkaro_icons.h"

#include <QList>
#include <functional>

class DriverStepCard;
class VelkaroText;
class VelkaroTextField;

class DriverStep8Company final : public AppView {
    Q_OBJECT

public:
    DriverStep8Company(DriverRegistrationRecord record, std::function<void()> next, std::function<void()> back,
                       QWidget *parent = nullptr);

    DriverRegistrationRecord initialData;
    std::function<void()> onNext;
    std::function<void()> onBack;

    DriverStep8CompanyState *state() const { return m_state; }
    VelkaroTextField *field(DriverStep8CompanyState::Field field) const { return m_fields[field]; }

    void _showCountryBottomSheet();
    void _showStateBottomSheet();
    void _showLegalStructureBottomSheet();
    void _showPhoneCountryCodeBottomSheet();

protected:
    void retranslate() override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct LabelKey {
        VelkaroText *text;
        const char16_t *key;
        QString english;
    };
    VelkaroText *keyedText(const char16_t *key, const QString &english, qreal size, int weight, QWidget *parent);
    QWidget *_buildDriverTypeSelector();
    QWidget *_buildModernTextField(DriverStep8CompanyState::Field field, VelkaroIcon icon, const char16_t *labelKey,
                                   const QString &english, const QString &hint, TextInputFormatters formatters,
                                   int keyboard);
    QWidget *_buildPhoneField();
    QWidget *selectorCard(const QString &name, VelkaroIcon icon, VelkaroText **label, VelkaroText **value,
                          std::function<void()> open);
    void refresh();

    DriverStep8CompanyState *m_state;
    QList<LabelKey> m_keyed;
    VelkaroTextField *m_fields[DriverStep8CompanyState::fieldCount] = {};
    DriverStepCard *m_cards[DriverStep8CompanyState::fieldCount] = {};
    DriverStepCard *m_singleCard = nullptr;
    DriverStepCard *m_companyCard = nullptr;
    QWidget *m_companySections = nullptr;
    QWidget *m_carrierSection = nullptr;
    VelkaroText *m_subtitle = nullptr;
    VelkaroText *m_countryValue = nullptr;
    VelkaroText *m_stateLabel = nullptr;
    VelkaroText *m_stateValue = nullptr;
    VelkaroText *m_legalValue = nullptr;
    VelkaroText *m_dialValue = nullptr;
    class VelkaroButton *m_continueButton = nullptr;
};
