// What the payment suites share: a fake backend with a signed-in merchant, an account page
// state whose profile has loaded, the page's banners, and a way to wait for a coroutine.
#pragma once

#include "config/api_config.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

struct Notice {
    NotificationType type;
    QString message;
};

// Tests inherit this and call setUp before each case. The page from loadedPage appends to notices
// through a captured this, so the fixture must outlive the page.
class PaymentsFixture {
public:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    QList<Notice> notices;

    // The server must exist before its origin can become the base URL, and the token is stored
    // before a page starts loading. Tests register some of these routes again afterwards and rely
    // on the later answer being used.
    void setUp(const QJsonObject &profile)
    {
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(QStringLiteral("auth_token"), QStringLiteral("tok-123"));
        fakes.clock->scale = 1.0;
        backend->on("GET", "/api/users/profile").reply(200, QJsonObject{{"success", true}, {"user", profile}});
        backend->on("GET", "/api/ravevidi/payment-methods").reply(200, QJsonObject{{"success", true}, {"methods", QJsonArray{}}});
        notices.clear();
    }

    // A page state without loaders whose profile has loaded.
    std::unique_ptr<RavevidiAccountPageState> loadedPage()
    {
        auto page = std::make_unique<RavevidiAccountPageState>(QList<AccountLoader>{}, nullptr);
        QObject::connect(page.get(), &RavevidiAccountPageState::notice, page.get(),
                         [this](NotificationType type, const QString &message) { notices.append({type, message}); });
        // QVERIFY leaves its function with a bare return, which a function returning a value
        // cannot contain; the lambda gives it a void one. After a timeout the test is marked as
        // failed, but the page is still returned.
        [&] { QVERIFY(waitUntil([&] { return !page->isProfileLoadRunning(); })); }();
        return page;
    }

    QStringList noticeTexts() const
    {
        QStringList texts;
        for (const Notice &notice : notices)
            texts.append(notice.message);
        return texts;
    }

    // Waits up to ten seconds for the task's result. On a timeout the caller gets T{}, so T must
    // be default-constructible.
    template<typename T>
    static T run(QCoro::Task<T> task)
    {
        std::optional<T> result;
        auto waiter = [&]() -> QCoro::Task<void> { result = co_await task; };
        auto running = waiter();
        [&] { QVERIFY(waitUntil([&] { return result.has_value(); }, std::chrono::seconds(10))); }();
        return result.value_or(T{});
    }
    // std::optional<void> does not exist, so a flag marks completion here.
    static void run(QCoro::Task<void> task)
    {
        bool done = false;
        auto waiter = [&]() -> QCoro::Task<void> {
            co_await task;
            done = true;
        };
        auto running = waiter();
        [&] { QVERIFY(waitUntil([&] { return done; }, std::chrono::seconds(10))); }();
    }
};

// Malformed JSON gives an empty object without an error.
inline QJsonObject parseObject(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}
