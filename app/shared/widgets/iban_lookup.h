// The online IBAN look-up: asks the IBAN validation service (a deployment setting) for the
// name and BIC of an IBAN's bank, once per IBAN per process, after a pause in typing.
//
// One process-wide instance holds the answers, the IBAN asked last and the one pending
// request: typing on within 450 ms replaces the pending request, so only the IBAN present
// after the pause is sent. Answers run their callbacks only while the asking form (the
// `context`) exists; a request whose form is gone before it was sent is dropped. Failures
// (no connection, 4 s time limit, status, malformed answer) are silent. Nothing of an IBAN
// is ever written to the console.
//
// The service's texts are outside input: show them as plain text.
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QTimer;

struct IbanBankData {
    QString name;
    QString bic;

    bool operator==(const IbanBankData &) const = default;
};

// The service's answer: `bankData`'s `name` and `bic` as trimmed text (missing: empty);
// nothing when the body is no JSON object or `bankData` is no object.
std::optional<IbanBankData> readIbanServiceAnswer(const QByteArray &body);

class IbanLookup final : public QObject {
    Q_OBJECT

public:
    using Callback = std::function<void(const QString &)>;

    static IbanLookup &instance();

    // `iban` cleaned (upper case, letters and digits). Answers from the cache at once, else
    // (re)starts the 450 ms wait; nothing when `iban` is the one asked last.
    void _scheduleOpenIbanLookup(const QString &iban, QObject *context, Callback onBankDetected,
                                 Callback onBicDetected);

    // Forgets the answers, the IBAN asked last and the request waiting for the pause; an answer
    // still under way is dropped. Called at sign-out: the account numbers typed belong to the
    // session, not to the next account to sign in.
    void forgetSession();

    // The service's origin when the build allows it (HTTPS; plain HTTP to this machine only in
    // development builds); empty otherwise, and then nothing is ever sent.
    static QString serviceOrigin();
    static bool isAllowedServiceOrigin(const QString &origin, bool developmentBuild);

    // Tests: another origin (still subject to the rule above) and a fresh, empty state.
    static void setServiceOriginForTesting(QString origin);
    static void resetForTesting();
    static bool isWaitingForTesting();                       // a request waits for the pause to end
    static bool isCachedForTesting(const QString &iban);

private:
    struct Pending {
        QString iban;
        QPointer<QObject> context;
        Callback onBankDetected;
        Callback onBicDetected;
    };

    IbanLookup();
    void sendPending();
    QCoro::Task<void> request(Pending pending);
    static void deliver(const Pending &to, const IbanBankData &data);

    QHash<QString, IbanBankData> _ibanCache;
    std::optional<QString> _lastLookupIban;
    QTimer *_lookupDebounce = nullptr;
    Pending m_pending;
    quint64 m_generation = 0;
};
