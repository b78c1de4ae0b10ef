// What the page benchmarks share: timing helpers, a small HTTP answerer on 127.0.0.1 that
// gives fixed JSON answers, and preference and secret stores that stay in memory.
#pragma once

#include "platform/platform.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "shared/services/app_settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

namespace Bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double percentile(QList<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(p * double(values.size()))));
}

// Runs the event loop until `done` or `limitMs` have passed.
inline void waitFor(const std::function<bool()> &done, int limitMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Answers each request whose method and target (as in "GET /api/users/profile") it knows with
// that JSON, any other with 404, and closes the connection.
class Answerer final : public QTcpServer {
public:
    explicit Answerer(QHash<QByteArray, QByteArray> answers) : m_answers(std::move(answers))
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

private:
    void answer(QTcpSocket *socket)
    {
        m_buffers[socket] += socket->readAll();
        const QByteArray &request = m_buffers[socket];
        if (!request.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        const auto known = m_answers.constFind(words.value(0) + ' ' + words.value(1));
        const bool found = known != m_answers.cend();
        const QByteArray body = found ? *known : QByteArray("{\"success\":false}");
        socket->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                      + QByteArray("Content-Type: application/json\r\nConnection: close\r\nContent-Length: ")
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
        m_buffers.remove(socket);
    }

    QHash<QByteArray, QByteArray> m_answers;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

class MemoryPreferences final : public PreferenceStore {
public:
    std::optional<QString> string(const QString &key) const override { return get<QString>(key); }
    std::optional<bool> boolean(const QString &key) const override { return get<bool>(key); }
    std::optional<qint64> integer(const QString &key) const override { return get<qint64>(key); }
    std::optional<double> real(const QString &key) const override { return get<double>(key); }
    std::optional<QStringList> stringList(const QString &key) const override { return get<QStringList>(key); }
    bool contains(const QString &key) const override { return m_values.contains(key); }
    QStringList keys() const override { return m_values.keys(); }
    void setString(const QString &key, const QString &value) override { m_values.insert(key, value); }
    void setBoolean(const QString &key, bool value) override { m_values.insert(key, value); }
    void setInteger(const QString &key, qint64 value) override { m_values.insert(key, value); }
    void setReal(const QString &key, double value) override { m_values.insert(key, value); }
    void setStringList(const QString &key, const QStringList &value) override { m_values.insert(key, value); }
    void remove(const QString &key) override { m_values.remove(key); }
    void clear() override { m_values.clear(); }

private:
    template<typename T>
    std::optional<T> get(const QString &key) const
    {
        const auto it = m_values.find(key);
        return it == m_values.end() ? std::nullopt : std::optional(it->value<T>());
    }
    QHash<QString, QVariant> m_values;
};

class MemorySecrets final : public SecureStore {
public:
    QCoro::Task<SecretResult> read(QString key) override { co_return SecretResult{true, m_values.value(key), {}}; }
    QCoro::Task<SecretResult> write(QString key, QString value) override
    {
        m_values.insert(key, value);
        co_return SecretResult{true, {}, {}};
    }
    QCoro::Task<SecretResult> remove(QString key) override
    {
        m_values.remove(key);
        co_return SecretResult{true, {}, {}};
    }
    QCoro::Task<SecretResult> clear() override
    {
        m_values.clear();
        co_return SecretResult{true, {}, {}};
    }

private:
    QHash<QString, QString> m_values;
};

// Only warnings and errors reach the terminal: the application's console lines are not what
// is measured.
inline void quietConsole()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtInfoMsg && type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
}

// Preferences and secrets in memory, the light look.
inline void useMemoryStores()
{
    Platform::setPreferences(std::make_unique<MemoryPreferences>());
    Platform::setSecureStore(std::make_unique<MemorySecrets>());
    AppSettings::instance().selectedTheme = QStringLiteral("Light");
}

} // namespace Bench
