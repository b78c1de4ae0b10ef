// The contact details the legal sheets show. They are the deployment's: one place to change
// them for another operator. Plain texts, shown without a tap action.
#pragma once

#include <QString>
#include <QStringList>

namespace LegalContacts {
QString driverSupportEmail();
QString emergencyHotline();
QString technicalSupportEmail();
QString privacyEmail();
QString dataProtectionEmail();
QString contractsEmail();
QString legalEmail();
// Company name, street with number, city with state and ZIP, country.
QStringList officeAddress();
} // namespace LegalContacts
