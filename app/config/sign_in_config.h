// Deployment settings of the sign-in screens: the web sign-in's client id, authorization
// endpoint and redirect page, and the registration's legal pages.
#pragma once

#include <QString>
#include <QUrl>

class SignInConfig {
public:
    SignInConfig() = delete;

    static QString oauthClientId();
    static QUrl oauthAuthorizationEndpoint();
    static QString oauthRedirectUri();
    static QUrl termsUrl();
    static QUrl privacyUrl();

    // Tests: other values (an empty text keeps the deployment's); reset restores them all.
    struct Values {
        QString clientId;
        QString authorizationEndpoint;
        QString redirectUri;
        QString termsUrl;
        QString privacyUrl;
    };
    static void setForTesting(const Values &values);
    static void resetForTesting();
};
