// In-memory stand-ins for the machine, installed by `FakePlatform::install()`.
#pragma once

#include "platform/clock.h"
#include "platform/device_locale.h"
#include "platform/file_opener.h"
#include "platform/haptics.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "platform/url_opener.h"
#include "platform/web_authentication.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <functional>
#include <QStringList>

class FakeCamera;
class FakeShareService;

class FakePreferenceStore final : public PreferenceStore {
public:
    std::optional<QString> string(const QString &key) const override;
    std::optional<bool> boolean(const QString &key) const override;
    std::optional<qint64> integer(const QString &key) const override;
    std::optional<double> real(const QString &key) const override;
    std::optional<QStringList> stringList(const QString &key) const override;
    bool contains(const QString &key) const override { return values.contains(key); }
    QStringList keys() const override { return values.keys(); }

    void setString(const QString &key, const QString &value) override { values.insert(key, value); }
    void setBoolean(const QString &key, bool value) override { values.insert(key, value); }
    void setInteger(const QString &key, qint64 value) override { values.insert(key, value); }
    void setReal(const QString &key, double value) override { values.insert(key, value); }
    void setStringList(const QString &key, const QStringList &value) override { values.insert(key, value); }
    void remove(const QString &key) override { values.remove(key); }
    void clear() override { values.clear(); }

    // Values keep the type they were written with, so tests can check it.
    QHash<QString, QVariant> values;
};

class FakeSecureStore final : public SecureStore {
public:
    QCoro::Task<SecretResult> read(QString key) override;
    QCoro::Task<SecretResult> write(QString key, QString value) override;
    QCoro::Task<SecretResult> remove(QString key) override;
    QCoro::Task<SecretResult> clear() override;

    QHash<QString, QString> secrets;
    bool unreachable = false;   // every operation fails, as with a locked or absent keyring
};

class FakeClock final : public Clock {
public:
    QDateTime now() const override { return current.isValid() ? current : QDateTime::currentDateTime(); }
    double timeScale() const override { return scale; }

    QDateTime current;
    double scale = 0.001;
};

class FakeHaptics final : public Haptics {
public:
    void lightImpact() override { events << QStringLiteral("light"); }
    void mediumImpact() override { events << QStringLiteral("medium"); }
    void heavyImpact() override { events << QStringLiteral("heavy"); }
    void selectionClick() override { events << QStringLiteral("selection"); }
    QStringList events;
};

class FakeDeviceLocale final : public DeviceLocale {
public:
    QLocale primary() const override { return locale; }
    Codes codes() const override;
    bool prefersDark() const override { return dark; }

    // Sets both the locale and the raw codes the system reports (which may be deprecated
    // codes, or no country at all).
    void report(const QString &language, const QString &country);

    QLocale locale{QLocale::English, QLocale::UnitedStates};
    std::optional<Codes> reported;   // unset: the codes of `locale`
    bool dark = false;
};

// Records every address the application opens or asks about; opens nothing.
class FakeUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        opened << url;
        return succeeds && !refusedSchemes.contains(url.scheme());
    }
    QCoro::Task<bool> canOpen(QUrl url) override
    {
        asked << url;
        co_return !refusedSchemes.contains(url.scheme());
    }
    QList<QUrl> opened;
    QList<QUrl> asked;
    bool succeeds = true;
    // Schemes the desktop has no application for: not openable, and opening them fails.
    QStringList refusedSchemes;
};

// Records every file the application opens; opens nothing.
class FakeFileOpener final : public FileOpener {
public:
    bool openFile(const QString &path) override
    {
        opened << path;
        return succeeds;
    }
    QStringList opened;
    bool succeeds = true;
};

// A browser sign-in that answers at once with a canned callback, or waits until the test ends
// it. The default answer carries `code` "fake-code" and the `state` of the opened address.
class FakeWebAuthentication final : public QObject, public WebAuthentication {
    Q_OBJECT

public:
    QCoro::Task<WebAuthenticationResult> authenticate(QUrl url, QString callbackScheme,
                                                      std::chrono::milliseconds timeout) override;
    void cancel() override { finish({std::nullopt, QStringLiteral("The sign-in was cancelled")}); }
    bool isWaiting() const override { return m_waiting; }

    // Ends a waiting session with `result`.
    void finish(WebAuthenticationResult result);
    // The callback URL that echoes the opened address's state, with these extra query items.
    static QUrl echo(const QUrl &opened, const QString &extraQuery = QStringLiteral("code=fake-code"));

    QList<QUrl> opened;
    QStringList schemes;
    QList<std::chrono::milliseconds> timeouts;
    // Unset: the default answer. Set: what the session answers for the opened address.
    std::function<WebAuthenticationResult(const QUrl &opened)> answer;
    bool holdOpen = false;   // wait for finish() or cancel() instead of answering

signals:
    void finished(const WebAuthenticationResult &result);

private:
    bool m_waiting = false;
};

// Installs a fresh set of fakes and hands out pointers to them (owned by the platform seam).
struct FakePlatform {
    FakePreferenceStore *preferences = nullptr;
    FakeSecureStore *secureStore = nullptr;
    FakeClock *clock = nullptr;
    FakeHaptics *haptics = nullptr;
    FakeDeviceLocale *deviceLocale = nullptr;
    FakeUrlOpener *urlOpener = nullptr;
    FakeWebAuthentication *webAuthentication = nullptr;
    FakeFileOpener *fileOpener = nullptr;
    FakeCamera *camera = nullptr;   // a back and a front camera that start at once
    FakeShareService *shareService = nullptr;   // keeps what it is handed

    static FakePlatform install();
};
