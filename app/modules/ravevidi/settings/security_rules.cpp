/*
 * Checks the second-factor set-up entries in a fixed order, length, password, then digits, and
 * returns the first failure as localized text.
 */
#include "modules/ravevidi/settings/security_rules.h"

#include "shared/services/app_localizations.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace SecurityRules {

std::optional<QString> secondFactorSetupError(const QString &code, const QString &password)
{
    if (code.size() != secondFactorCodeLength)
        return localizedText(u"enter2FACode", u"Please enter a valid 8-digit 2FA code"_s);
    if (password.isEmpty())
        return localizedText(u"pleaseEnterYourPassword", u"Please enter your password"_s);
    // Compares with '0' to '9' because `QChar::isDigit` would also accept digits of other scripts.
    if (!std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return localizedText(u"enter2FACodeNumbers", u"2FA code must contain only numbers"_s);
    return std::nullopt;
}

} // namespace SecurityRules
