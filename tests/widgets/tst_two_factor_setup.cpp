/*
 * Tests setting a two-factor code at three depths: the bottom sheet in a real window, the state
 * object behind it, and the service that sends the code out. Sheet and state tests replace the
 * service with a fake whose two callables load a stored code and record saves, so no request is
 * needed there. The service tests call the real save function against a fake HTTP server, fake
 * preferences and a fake keyring. Each test starts from state built in init and torn down in
 * cleanup, and several also capture the console to check that the code is never printed.
 */
#include "config/api_config.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/services/two_factor_service.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/two_factor_setup_bottom_sheet.h"
#include "shared/widgets/two_factor_setup_state.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/navigation_helpers.h"

#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

const QString storedCode = QStringLiteral("31415926");

// The second-factor service as the sheet sees it: a stored code and a record of saves.
struct FakeSecondFactor {
    std::optional<QString> stored;
    bool loadHangs = false;            // the stored code arrives only when `release` is set
    bool release = false;
    bool saveSucceeds = true;
    QStringList saved;
    // Counts finished loads, so a test can wait for the end of a load whose state is already gone.
    int loadsEnded = 0;

    // A coroutine of its own: its frame keeps the fake's address, while a capturing coroutine
    // lambda would read its closure after the state (and the closure with it) had gone.
    static QCoro::Task<std::optional<QString>> load(FakeSecondFactor *fake)
    {
        // Without loadHangs the loop is skipped and the load finishes without suspending. With it,
        // the flag is polled every millisecond, which needs a running event loop.
        while (fake->loadHangs && !fake->release)
            co_await QCoro::sleepFor(1ms);
        // Counted just before the answer is handed over: a count of 1 says the load is over, not
        // that the state has dealt with the answer.
        ++fake->loadsEnded;
        co_return fake->stored;
    }

    TwoFactorSetupState::Service service()
    {
        return {[this] { return load(this); },
                [this](QString code) -> QCoro::Task<bool> {
                    // The code is recorded whatever the outcome, so saved counts attempts,
                    // including those that report failure.
                    saved << code;
                    co_return saveSucceeds;
                }};
    }
};

QString bannerMessage()
{
    // The cast gives null when there is no banner or it is another type. The empty string then
    // lets QTRY_COMPARE keep polling until the expected message appears.
    const auto *banner = qobject_cast<TopNotificationWidget *>(TopNotification::currentBanner());
    return banner ? banner->message() : QString();
}

} // namespace

class TestTwoFactorSetup : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<QWidget> window;
    // navigator and page are set again by each openSheet and not cleared by cleanup, so use them
    // only after openSheet in the same test.
    Navigator *navigator = nullptr;
    QLabel *page = nullptr;
    FakeSecondFactor factor;
    // Two levels matter: no value means the sheet has not finished, an invalid QVariant means it
    // closed without saving, and true means the code was saved.
    std::optional<QVariant> result;   // set once the sheet's result has completed

    // Looked up on every call rather than cached, so it turns null once the sheet has gone.
    // codeEditor and button dereference it and need an open sheet.
    TwoFactorSetupBottomSheet *sheet() const { return window->findChild<TwoFactorSetupBottomSheet *>(); }
    QLineEdit *codeEditor() const { return sheet()->codeField()->lineEdit(); }
    VelkaroButton *button(const char *name) const { return sheet()->findChild<VelkaroButton *>(name); }

    // Shows the sheet over a fresh window and returns once navigation has settled. Set up factor
    // before calling this, since the sheet gets its service here.
    void openSheet(bool enabled)
    {
        NavigatorWindow shown(QSize(1400, 900));
        window = std::move(shown.window);
        navigator = shown.navigator;
        page = shown.page;
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        result.reset();
        TwoFactorSetupBottomSheet::show(page, enabled, factor.service()).then(page, [this](const QVariant &value) {
            // Fails if the sheet delivers a result a second time.
            QVERIFY(!result);
            result = value;
        });
        settle(*navigator);
        QVERIFY(sheet() && sheet()->isVisible());
    }

private slots:
    // The tests compare English texts, so the locale is fixed once for the whole run.
    void initTestCase() { AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 1;   // the save's time-out as it is; nothing here waits for it
        // The server must exist before its origin can be read, and the base URL is set after the
        // reset so that the override is what remains.
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
    }
    void cleanup()
    {
        // The window goes first, while the backend and factor that its sheet may use still exist.
        // processEvents does not run deferred deletions when called outside an event loop, so they
        // are flushed explicitly before the rest is dropped.
        window.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend.reset();
        // Assigned in place because the member is shared by all sheet tests: stored code, flags
        // and recorded saves return to their defaults.
        factor = {};
    }

    // --- the sheet -------------------------------------------------------------------------

    void enabledSheetShowsTheStoredCodeMasked()
    {
        factor.stored = storedCode;
        openSheet(true);
        QCOMPARE(sheet()->findChild<VelkaroText *>("twoFactorTitle")->text(), QString("Change 2FA Code"));
        QCOMPARE(codeEditor()->text(), storedCode);
        QCOMPARE(codeEditor()->echoMode(), QLineEdit::Password);
        // Rendering the sheet to a pixmap runs its painting code as well.
        QVERIFY(!sheet()->grab().isNull());
        QTest::mouseClick(button("twoFactorReveal"), Qt::LeftButton);
        QTRY_COMPARE(codeEditor()->echoMode(), QLineEdit::Normal);
        QTest::mouseClick(button("twoFactorReveal"), Qt::LeftButton);
        QTRY_COMPARE(codeEditor()->echoMode(), QLineEdit::Password);
    }

    void enabledWithoutAStoredCodeOpensEmpty()
    {
        openSheet(true);
        QCOMPARE(sheet()->findChild<VelkaroText *>("twoFactorTitle")->text(), QString("Change 2FA Code"));
        QCOMPARE(codeEditor()->text(), QString());
    }

    void fieldTakesEightDigitsOnly()
    {
        openSheet(false);
        QCOMPARE(sheet()->findChild<VelkaroText *>("twoFactorTitle")->text(), QString("Enable Two-Factor Authentication"));
        QVERIFY(!button("twoFactorSave")->isActive());
        codeEditor()->setFocus();
        // Letters, the dash and the space are dropped one by one, leaving 1234567. That is seven
        // digits, so saving stays disabled until the 8 arrives.
        QTest::keyClicks(codeEditor(), "12ab34-56 7");
        QCOMPARE(codeEditor()->text(), QString("1234567"));
        QVERIFY(!button("twoFactorSave")->isActive());
        QTest::keyClicks(codeEditor(), "89");   // the ninth digit is not taken
        QCOMPARE(codeEditor()->text(), QString("12345678"));
        QCOMPARE(sheet()->state()->code(), QString("12345678"));
        QVERIFY(button("twoFactorSave")->isActive());
    }

    void generateFillsAndRevealsACode()
    {
        openSheet(false);
        QTest::mouseClick(button("twoFactorGenerate"), Qt::LeftButton);
        QTRY_VERIFY(QRegularExpression("^[0-9]{8}$").match(codeEditor()->text()).hasMatch());
        // A generated code is shown in clear, unlike a stored one, which opens masked.
        QCOMPARE(codeEditor()->echoMode(), QLineEdit::Normal);
        QCOMPARE(sheet()->state()->code(), codeEditor()->text());
    }

    void saveStoresTheCodeAndClosesWithTrue()
    {
        openSheet(false);
        // Capture starts before typing, so it covers the key strokes, the save and the banner.
        ConsoleCapture console;
        QTest::keyClicks(codeEditor(), "24681357");
        QTest::mouseClick(button("twoFactorSave"), Qt::LeftButton);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, QVariant(true));
        QCOMPARE(factor.saved, QStringList{"24681357"});
        // The result can complete before the sheet has left the window, so navigation settles
        // before the lookup expects null.
        settle(*navigator);
        QVERIFY(sheet() == nullptr);
        QTRY_COMPARE(bannerMessage(), QString("2FA enabled successfully!"));
        QVERIFY(!console.all().contains("24681357"));
    }

    void failedSaveKeepsTheSheetOpen()
    {
        factor.saveSucceeds = false;
        openSheet(false);
        QTest::keyClicks(codeEditor(), "24681357");
        // Return in the field submits just as the save button does.
        QTest::keyClick(codeEditor(), Qt::Key_Return);
        QTRY_COMPARE(factor.saved.size(), 1);
        // Settling gives a wrongly closing sheet time to go, so the checks that it is still open
        // mean something.
        settle(*navigator);
        QVERIFY(!result.has_value());
        QVERIFY(sheet() != nullptr);
        QTRY_COMPARE(bannerMessage(), QString("Failed to enable 2FA settings"));
        QVERIFY(button("twoFactorSave")->isActive());
    }

    void closingWithoutSavingGivesNone_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "close";
        QTest::newRow("Esc") << "esc";
    }
    void closingWithoutSavingGivesNone()
    {
        QFETCH(QString, how);
        openSheet(false);
        QTest::keyClicks(codeEditor(), "1234");
        QTest::keyClick(codeEditor(), Qt::Key_Return);   // too short: a warning, nothing saved
        if (how == "close")
            QTest::mouseClick(button("twoFactorClose"), Qt::LeftButton);
        else
            QTest::keyClick(codeEditor(), Qt::Key_Escape);
        QTRY_VERIFY(result.has_value());
        // The result did complete, but with an invalid QVariant rather than false.
        QVERIFY(!result->isValid());
        QVERIFY(factor.saved.isEmpty());
    }

    // --- the sheet's state ---------------------------------------------------------------

    void enabledSheetLoadsTheStoredCodeMasked()
    {
        // This local hides the member of the same name. It is declared before the state, so it is
        // destroyed after it.
        FakeSecondFactor factor;
        factor.stored = storedCode;
        TwoFactorSetupState state(true, nullptr, factor.service());
        QTRY_COMPARE(state.code(), storedCode);
        QVERIFY(!state.isRevealed());
        state.setRevealed(true);
        QVERIFY(state.isRevealed());
    }

    void nothingLoadedWhenOffOrNothingStored()
    {
        FakeSecondFactor factor;
        // A code is stored here on purpose: an empty result then shows that a state created as off
        // does not take it.
        factor.stored = storedCode;
        TwoFactorSetupState off(false, nullptr, factor.service());
        FakeSecondFactor empty;
        TwoFactorSetupState none(true, nullptr, empty.service());
        // An absence cannot be polled for, so the event loop runs for a short while to let a wrong
        // load show itself.
        QTest::qWait(20);
        QCOMPARE(off.code(), QString());
        QCOMPARE(none.code(), QString());
    }

    void lateStoredCodeDropped()
    {
        FakeSecondFactor factor;
        factor.stored = storedCode;
        factor.loadHangs = true;
        auto state = std::make_unique<TwoFactorSetupState>(true, nullptr, factor.service());
        state.reset();             // the sheet closed before the keyring answered
        factor.release = true;
        // The load ends and finds no state: no crash under ASan. (Waited for, not timed: on a
        // busy machine 20 ms may pass before the load's timer fires.)
        QTRY_COMPARE(factor.loadsEnded, 1);

        FakeSecondFactor typing;
        typing.stored = storedCode;
        typing.loadHangs = true;
        TwoFactorSetupState typed(true, nullptr, typing.service());
        // Typed while the load still hangs, so the stored code arrives second and must not replace
        // 1234.
        typed.setCode("1234");
        typing.release = true;
        QTRY_COMPARE(typing.loadsEnded, 1);
        QCoreApplication::processEvents();   // the state takes the late answer
        QCOMPARE(typed.code(), QString("1234"));   // what the user typed stays
    }

    void saveTakesExactlyEightDigits_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("accepted");
        // Leading zeros must survive, so the code is handled as text and not as a number.
        QTest::newRow("8 digits") << "00012345" << true;
        QTest::newRow("7 digits") << "1234567" << false;
        QTest::newRow("9 digits") << "123456789" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("letters") << "1234567a" << false;
        // QChar::isDigit accepts these characters, so a check built on it alone would let them
        // through.
        QTest::newRow("other digits") << "１２３４５６７８" << false;   // full-width digits
    }
    void saveTakesExactlyEightDigits()
    {
        QFETCH(QString, code);
        QFETCH(bool, accepted);
        FakeSecondFactor factor;
        TwoFactorSetupState state(false, nullptr, factor.service());
        // setCode goes past the field's input filter, so the state's own check is what is tested
        // here.
        state.setCode(code);
        QCOMPARE(state.canSave(), accepted);
        QCOMPARE(QCoro::waitFor(state.save()), accepted);
        // A rejected code must not even reach the service, hence the empty list.
        QCOMPARE(factor.saved, accepted ? QStringList{code} : QStringList{});
    }

    void failedSaveReportsFalse()
    {
        FakeSecondFactor factor;
        factor.saveSucceeds = false;
        TwoFactorSetupState state(false, nullptr, factor.service());
        state.setCode("12345678");
        QVERIFY(!QCoro::waitFor(state.save()));
        QVERIFY(!state.isSaving());
        QVERIFY(state.canSave());   // the user may try again
    }

    void generateFillsEightRevealedDigits()
    {
        FakeSecondFactor factor;
        TwoFactorSetupState state(false, nullptr, factor.service());
        QSignalSpy replaced(&state, &TwoFactorSetupState::codeReplaced);
        ConsoleCapture console;
        state.generate();
        QVERIFY(QRegularExpression("^[0-9]{8}$").match(state.code()).hasMatch());
        QVERIFY(state.isRevealed());
        // The signal carries the new code as its first argument.
        QCOMPARE(replaced.first().first().toString(), state.code());
        QVERIFY(state.canSave());
        QVERIFY(console.lines().isEmpty());
    }

    // Every digit at every place, and codes that differ: a fixed or a biased source would show.
    void randomCodesCoverEveryDigit()
    {
        QSet<QString> codes;
        int counts[8][10] = {};
        for (int i = 0; i < 2000; ++i) {
            const QString code = TwoFactorSetupState::randomCode();
            QCOMPARE(code.size(), 8);
            codes.insert(code);
            for (int place = 0; place < 8; ++place)
                ++counts[place][code.at(place).digitValue()];
        }
        // 2,000 draws from 10^8 codes repeat one about once in fifty runs (the birthday bound), so
        // a handful of repeats is chance; a fixed or short-cycled source repeats nearly all.
        QVERIFY(codes.size() >= 1990);
        // Each digit is expected 2000 / 10 = 200 times per place, with a standard deviation of
        // about 13. The limits lie some six deviations away, so chance practically never fails
        // this.
        for (const auto &place : counts) {
            for (int count : place)
                QVERIFY2(count > 120 && count < 290, "a digit is far from its share of 200");
        }
    }

    // --- saving through the second-factor service ----------------------------------------

    void serviceSavesOnTheBackendThenOnThisDevice()
    {
        fakes.preferences->setString("user_id", "7");
        fakes.secureStore->secrets.insert("auth_token", "session-token");
        backend->on("PUT", "/api/user-settings").reply(200, QJsonObject{{"success", true}});
        ConsoleCapture console;
        QVERIFY(QCoro::waitFor(TwoFactorService::saveTwoFactorCode(storedCode)));

        QCOMPARE(backend->requests().size(), 1);
        const FakeRequest &sent = backend->requests().first();
        QCOMPARE(sent.method, QByteArray("PUT"));
        QCOMPARE(sent.path, QString("/api/user-settings"));
        QCOMPARE(sent.query.queryItemValue("userId"), QString("7"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer session-token"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent.jsonObject(), (QJsonObject{{"twoFactorEnabled", true}, {"twoFactorCode", storedCode}}));
        // The keyring copy is the second half of the save, and serviceSaveFailures checks that it
        // is absent when the backend refuses.
        QCOMPARE(fakes.secureStore->secrets.value("two_factor_code"), storedCode);
        QVERIFY(console.contains("✅ 2FA code saved"));
        QVERIFY2(!console.all().contains(storedCode), "the code reached the console");
    }

    void serviceSaveFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line");
        QTest::newRow("refused") << 400 << QByteArray(R"({"success":false})") << "❌ Failed to save 2FA code: 400";
        // Status 200 alone is not success: the body's success flag decides too, and the logged
        // line still shows 200.
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"message":"no"})") << "❌ Failed to save 2FA code: 200";
        QTest::newRow("unauthorised") << 401 << QByteArray() << "❌ Failed to save 2FA code: 401";
    }
    void serviceSaveFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, line);
        fakes.preferences->setString("user_id", "7");
        backend->on("PUT", "/api/user-settings").replyRaw(status, body);
        ConsoleCapture console;
        QVERIFY(!QCoro::waitFor(TwoFactorService::saveTwoFactorCode(storedCode)));
        QVERIFY2(console.contains(line), qPrintable(console.all()));
        QVERIFY(!fakes.secureStore->secrets.contains("two_factor_code"));
        QVERIFY(!console.all().contains(storedCode));
    }

    void serviceRefusesWhatIsNotACode()
    {
        fakes.preferences->setString("user_id", "7");
        ConsoleCapture console;
        // The user id is present, so only the code can cause the refusal. abcdefgh has the right
        // length, which shows that length alone is not enough.
        for (const QString code : {"1234567", "123456789", "abcdefgh", ""})
            QVERIFY(!QCoro::waitFor(TwoFactorService::saveTwoFactorCode(code)));
        QVERIFY(backend->requests().isEmpty());

        // Now the reverse: a valid code with no user id, again stopped before any request.
        fakes.preferences->remove("user_id");
        QVERIFY(!QCoro::waitFor(TwoFactorService::saveTwoFactorCode(storedCode)));
        QVERIFY(console.contains("No userId found"));
        QVERIFY(backend->requests().isEmpty());
    }

    void unreachableKeyringSendsNothing()
    {
        fakes.preferences->setString("user_id", "7");
        // The user id and code are both valid, so the keyring is the only obstacle. The empty
        // request list shows that it is consulted before anything is sent.
        fakes.secureStore->unreachable = true;
        ConsoleCapture console;
        QVERIFY(!QCoro::waitFor(TwoFactorService::saveTwoFactorCode(storedCode)));
        QVERIFY(console.contains("❌ Error saving 2FA code: keyring unreachable"));
        QVERIFY(backend->requests().isEmpty());
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included here.
QTEST_MAIN(TestTwoFactorSetup)
#include "tst_two_factor_setup.moc"
