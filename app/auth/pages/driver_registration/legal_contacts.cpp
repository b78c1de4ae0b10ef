#include "auth/pages/driver_registration/legal_contacts.h"

namespace LegalContacts {

QString driverSupportEmail() { return QStringLiteral("drivers@penvira.com"); }
QString emergencyHotline() { return QStringLiteral("+1 (800) 555-0199"); }
QString technicalSupportEmail() { return QStringLiteral("support@penvira.com"); }
QString privacyEmail() { return QStringLiteral("privacy@penvira.com"); }
QString dataProtectionEmail() { return QStringLiteral("dpo@penvira.com"); }
QString contractsEmail() { return QStringLiteral("contracts@penvira.com"); }
QString legalEmail() { return QStringLiteral("legal@penvira.com"); }

QStringList officeAddress()
{
    return {QStringLiteral("Penvira Inc."), QStringLiteral("100 Market Street"),
            QStringLiteral("San Francisco, CA 94105"), QStringLiteral("United States")};
}

} // namespace LegalContacts
