// The secure store that remembers which keys the keyring does not hold: a remembered absence
// spares the keyring, and no remembered absence may ever hide a secret the keyring holds.
#include "platform/absence_aware_secure_store.h"

#include "support/fake_platform.h"
#include "support/task_result.h"

#include <QCoroSignal>
#include <QTest>

namespace {

// A keyring whose answers the test can hold back, counting what it is asked.
class ScriptedKeyring final : public QObject, public SecureStore {
    Q_OBJECT

public:
    QCoro::Task<SecretResult> read(QString key) override
    {
        ++reads;
        // The answer is the keyring's state when the read reaches it, even if it arrives late.
        const SecretResult answer = unreachable ? failure()
                                                : SecretResult{true, secrets.contains(key) ? std::optional(secrets.value(key))
                                                                                           : std::nullopt,
                                                               {}};
        if (holdReads)
            co_await qCoro(this, &ScriptedKeyring::released);
        co_return answer;
    }

    QCoro::Task<SecretResult> write(QString key, QString value) override
    {
        ++writes;
        if (onWrite)
            onWrite(key);
        if (unreachable)
            co_return failure();
        secrets.insert(key, value);
        co_return SecretResult{true, std::nullopt, {}};
    }

    QCoro::Task<SecretResult> remove(QString key) override
    {
        if (unreachable)
            co_return failure();
        secrets.remove(key);
        co_return SecretResult{true, std::nullopt, {}};
    }

    QCoro::Task<SecretResult> clear() override
    {
        secrets.clear();
        co_return SecretResult{true, std::nullopt, {}};
    }

    void release() { emit released(); }

    QHash<QString, QString> secrets;
    bool unreachable = false;
    bool holdReads = false;
    int reads = 0;
    int writes = 0;
    std::function<void(const QString &key)> onWrite;

signals:
    void released();

private:
    static SecretResult failure() { return {false, std::nullopt, QStringLiteral("The keyring is locked")}; }
};

const QString token = QStringLiteral("auth_token");

} // namespace

class TstAbsenceAwareSecureStore : public QObject {
    Q_OBJECT

private:
    // A store as a start makes it: over the keyring, with the preferences kept between starts.
    std::unique_ptr<AbsenceAwareSecureStore> started()
    {
        auto keyring = std::make_unique<ScriptedKeyring>();
        keyring->secrets = m_secrets;
        m_keyring = keyring.get();
        return std::make_unique<AbsenceAwareSecureStore>(std::move(keyring),
                                                         [this]() -> PreferenceStore & { return m_preferences; });
    }

    QStringList rememberedAbsent() const
    {
        return m_preferences.stringList(AbsenceAwareSecureStore::absentKeysPreference).value_or(QStringList());
    }

    FakePreferenceStore m_preferences;
    QHash<QString, QString> m_secrets;
    ScriptedKeyring *m_keyring = nullptr;

private slots:
    void init()
    {
        m_preferences.clear();
        m_secrets.clear();
    }

    // A user who has not signed in: the first start asks the keyring, the next ones do not,
    // and only for the key found absent.
    void absenceFoundOnceIsRememberedAcrossStarts()
    {
        m_secrets.insert(QStringLiteral("refresh_token"), QStringLiteral("r-1"));
        {
            auto store = started();
            const SecretResult first = resultOf(store->read(token));
            QVERIFY(first.ok);
            QVERIFY(!first.value);
            QCOMPARE(m_keyring->reads, 1);
        }
        auto store = started();
        const SecretResult again = resultOf(store->read(token));
        QVERIFY(again.ok);
        QVERIFY(!again.value);
        QCOMPARE(m_keyring->reads, 0);
        QCOMPARE(resultOf(store->read(QStringLiteral("refresh_token"))).value, std::optional(QStringLiteral("r-1")));
        QCOMPARE(m_keyring->reads, 1);
    }

    // Only an answer that says "none" is remembered: a secret, or a keyring that cannot be
    // reached, is asked again every time.
    void otherAnswersAreAskedAgain_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("unreachable");
        QTest::newRow("the keyring holds the session") << true << false;
        QTest::newRow("the keyring is locked") << false << true;
    }

    void otherAnswersAreAskedAgain()
    {
        QFETCH(bool, stored);
        QFETCH(bool, unreachable);
        if (stored)
            m_secrets.insert(token, QStringLiteral("t-1"));
        auto store = started();
        m_keyring->unreachable = unreachable;
        for (int start = 1; start <= 2; ++start) {
            const SecretResult read = resultOf(store->read(token));
            QCOMPARE(read.ok, !unreachable);
            QCOMPARE(read.value.has_value(), stored);
            QCOMPARE(m_keyring->reads, start);
        }
        QVERIFY(rememberedAbsent().isEmpty());
    }

    // A sign-in after the absence was remembered: the mark is gone before the keyring is asked
    // to keep the session (a write cut short must not leave it hidden), the next read finds the
    // session, and no secret reaches the preferences.
    void writeForgetsTheAbsenceFirst()
    {
        auto store = started();
        QVERIFY(!resultOf(store->read(token)).value);
        QCOMPARE(rememberedAbsent(), QStringList{token});
        QStringList absentWhenWritten{QStringLiteral("not asked")};
        m_keyring->onWrite = [&](const QString &) { absentWhenWritten = rememberedAbsent(); };

        QVERIFY(resultOf(store->write(token, QStringLiteral("s3cret"))).ok);
        QVERIFY(absentWhenWritten.isEmpty());
        QCOMPARE(resultOf(store->read(token)).value, std::optional(QStringLiteral("s3cret")));
        for (const QVariant &value : std::as_const(m_preferences.values))
            QVERIFY(!value.toStringList().join(u' ').contains(QStringLiteral("s3cret")));
    }

    // A write the keyring refuses still leaves the key unknown: the next read asks.
    void refusedWriteLeavesTheKeyUnknown()
    {
        auto store = started();
        QVERIFY(!resultOf(store->read(token)).value);
        m_keyring->unreachable = true;
        QVERIFY(!resultOf(store->write(token, QStringLiteral("t-2"))).ok);
        m_keyring->unreachable = false;
        QVERIFY(!resultOf(store->read(token)).value);
        QCOMPARE(m_keyring->reads, 2);
    }

    // The keyring answers "none" to a read that was asked before a sign-in kept the session,
    // but the answer arrives after: it must not mark the session absent.
    void answerOvertakenByAWriteMarksNothing()
    {
        auto store = started();
        m_keyring->holdReads = true;
        std::optional<SecretResult> early;
        store->read(token).then([&early](SecretResult result) { early = std::move(result); });
        QCOMPARE(m_keyring->reads, 1);

        QVERIFY(resultOf(store->write(token, QStringLiteral("t-3"))).ok);
        m_keyring->release();
        QVERIFY(waitUntil([&] { return early.has_value(); }));
        QVERIFY(!early->value);
        QVERIFY(rememberedAbsent().isEmpty());

        m_keyring->holdReads = false;
        QCOMPARE(resultOf(store->read(token)).value, std::optional(QStringLiteral("t-3")));
    }

    // A sign-out removes the session: the next start knows it is gone; a removal the keyring
    // refuses marks nothing.
    void removalRemembersTheAbsence_data()
    {
        QTest::addColumn<bool>("unreachable");
        QTest::newRow("removed") << false;
        QTest::newRow("refused") << true;
    }

    void removalRemembersTheAbsence()
    {
        QFETCH(bool, unreachable);
        m_secrets.insert(token, QStringLiteral("t-4"));
        auto store = started();
        m_keyring->unreachable = unreachable;
        QCOMPARE(resultOf(store->remove(token)).ok, !unreachable);
        QCOMPARE(rememberedAbsent(), unreachable ? QStringList() : QStringList{token});
    }
};

QTEST_GUILESS_MAIN(TstAbsenceAwareSecureStore)
#include "tst_absence_aware_secure_store.moc"
