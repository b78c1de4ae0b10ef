/*
 * Puts together the contact texts from the deployment settings at each call. The mailboxes differ
 * only in the part before the at sign, so a new domain in the settings moves all of them at once.
 */
#include "auth/pages/driver_registration/legal_contacts.h"

#include "deploy_settings.h"

namespace LegalContacts {

namespace {

QString contactMailbox(QLatin1String name)
{
    return name + u'@' + deploy::text(deploy::contactEmailDomain);
}

} // namespace

QString driverSupportEmail() { return contactMailbox(QLatin1String("drivers")); }
QString emergencyHotline() { return deploy::text(deploy::emergencyHotline); }
QString technicalSupportEmail() { return contactMailbox(QLatin1String("support")); }
QString privacyEmail() { return contactMailbox(QLatin1String("privacy")); }
QString dataProtectionEmail() { return contactMailbox(QLatin1String("dpo")); }
QString contractsEmail() { return contactMailbox(QLatin1String("contracts")); }
QString legalEmail() { return contactMailbox(QLatin1String("legal")); }

QStringList officeAddress()
{
    QStringList lines;
    // One list item for each settings entry, in the same order.
    for (const std::string_view line : deploy::officeAddress)
        lines << deploy::text(line);
    return lines;
}

} // namespace LegalContacts
