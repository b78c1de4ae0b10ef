// What the suites of the driver's pages backed by the fake server share: the platform fakes at
// full speed, English texts, a fake backend the client is pointed at with a stored token, and
// the banners a state emitted.
#pragma once

#include "config/api_config.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/top_notification_state.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QSignalSpy>

#include <memory>

class DriverBackendFixture {
protected:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;

    struct Banner {
        NotificationType type;
        QString text;
    };
    static QList<Banner> bannersOf(QSignalSpy &spy)
    {
        QList<Banner> banners;
        for (const QList<QVariant> &args : std::as_const(spy))
            banners << Banner{args.at(0).value<NotificationType>(), args.at(1).toString()};
        return banners;
    }

    // The set-up before a page's own start-up answers: fresh fakes and settings, the client
    // pointed at a new fake backend, the driver's token stored.
    void startSignedInBackend()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 1.0;
        AppSettings::instance().resetForTesting();
        AppLocalizationsDelegate::load(QLocale(QLocale::English));
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(QStringLiteral("auth_token"), QStringLiteral("tok-drv"));
    }
};
