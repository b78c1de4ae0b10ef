// The legal texts a prospective driver can read before signing: a main sheet with four entries
// (terms, privacy policy, contractor agreement, contact) and one sheet per entry, opened above
// it. The three documents are English in every language; titles and labels are translated.
// Nothing here is accepted, stored or sent.
#pragma once

#include "shared/widgets/velkaro_icons.h"

#include <QString>

#include <functional>

class QWidget;

class LegalInfoBottomSheet {
public:
    LegalInfoBottomSheet() = delete;

    // Opens the main sheet and returns at once. `isLightMode` picks the sheets' colours (they
    // follow the caller's theme).
    static void show(const QWidget *context, bool isLightMode);

    // The documents as shown: first line in capitals, "Last Updated: ...", numbered sections.
    static QString termsText();
    static QString privacyText();
    static QString contractorAgreementText();

    static void _showTermsAndConditions(const QWidget *context, bool isLightMode);
    static void _showPrivacyPolicy(const QWidget *context, bool isLightMode);
    static void _showIndependentContractorAgreement(const QWidget *context, bool isLightMode);
    static void _showContactInfo(const QWidget *context, bool isLightMode);

private:
    static QWidget *_buildLegalSection(VelkaroIcon icon, bool isLightMode, std::function<void()> action,
                                       const QString &subtitle, const QString &title, QWidget *parent);
    static QWidget *_buildContactCard(const QString &contact, VelkaroIcon icon, bool isLightMode,
                                      const QString &subtitle, const QString &title, QWidget *parent);
    static QWidget *_buildInfoCard(VelkaroIcon icon, const QString &text, bool isLightMode, const QString &title,
                                   QWidget *parent);
};
