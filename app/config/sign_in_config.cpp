/*
 * Serves each sign-in setting from one shared set of overrides, falling back to the deployment's
 * value field by field. The getters read that set on each call, so test values last until they are
 * replaced or reset.
 */
#include "config/sign_in_config.h"

#include "deploy_settings.h"

namespace {

SignInConfig::Values &overrides()
{
    static SignInConfig::Values values;
    return values;
}

QString pick(const QString &override, std::string_view deployed)
{
    // The size is passed because a string_view need not end in a null.
    return override.isEmpty() ? QString::fromUtf8(deployed.data(), qsizetype(deployed.size())) : override;
}

} // namespace

QString SignInConfig::oauthClientId() { return pick(overrides().clientId, deploy::oauthClientId); }

QUrl SignInConfig::oauthAuthorizationEndpoint()
{
    return QUrl(pick(overrides().authorizationEndpoint, deploy::oauthAuthorizationEndpoint));
}

QString SignInConfig::oauthRedirectUri() { return pick(overrides().redirectUri, deploy::oauthRedirectUri); }
QUrl SignInConfig::termsUrl() { return QUrl(pick(overrides().termsUrl, deploy::termsUrl)); }
QUrl SignInConfig::privacyUrl() { return QUrl(pick(overrides().privacyUrl, deploy::privacyUrl)); }

// The whole set is replaced, so a field left empty drops its earlier override.
void SignInConfig::setForTesting(const Values &values) { overrides() = values; }
void SignInConfig::resetForTesting() { overrides() = {}; }
