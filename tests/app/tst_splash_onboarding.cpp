/*
 * Tests the way from the splash screen through the onboarding steps to the sign-in page. open()
 * puts a Navigator with the app's real route factory into a window, and the tests then click, drag
 * or wait and check the current page and the route names. The splash runs on the fake platform's
 * clock, whose scale shortens its timeline and has to be set before the screen is opened. Steps
 * are counted from 0, so the third one is page 2.
 */
#include "main.h"
#include "onboarding_page.h"
#include "shared/widgets/page_indicator.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_settings.h"
#include "splash_screen.h"

#include "support/fake_platform.h"

#include <QAbstractButton>
#include <QTest>

class TestSplashOnboarding : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<QWidget> window;
    // Lives inside the window, so it is valid only between open() and cleanup().
    Navigator *navigator = nullptr;

    void open(InitialScreen first)
    {
        window = std::make_unique<QWidget>();
        window->resize(1400, 900);
        navigator = new Navigator(window.get());
        navigator->setGeometry(0, 0, 1400, 900);
        // The factory has to be set before the first push, which needs it to build the page. It
        // outlives this call, so it captures the first screen by value.
        navigator->setRouteFactory([first](const RouteSettings &settings) { return MyApp::generateRoute(settings, first); });
        navigator->pushNamed(QStringLiteral("/"));
        window->show();
    }
    // Null while another page is on top, which lets a test poll for the arrival of the onboarding.
    OnboardingPage *onboarding() const { return qobject_cast<OnboardingPage *>(navigator->currentPage()); }
    QAbstractButton *button(const char *name) const
    {
        // Searches the current page only, so a button must be looked up again after each change of
        // route. It returns null if the page has no button of that name.
        return navigator->currentPage()->findChild<QAbstractButton *>(QLatin1String(name));
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
    }
    void cleanup()
    {
        window.reset();
        // Deletes what was handed to deleteLater(), so that no page lives on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void splashLeadsToTheOnboarding()
    {
        fakes.clock->scale = 0.01;   // 3.2 s become 32 ms
        open(InitialScreen::Splash);
        auto *splash = qobject_cast<SplashScreen *>(navigator->currentPage());
        QVERIFY(splash);
        // The values before the first step of the animation: the logo is invisible, at half size
        // and not yet fading out.
        QCOMPARE(splash->state()->fadeAnimation(), 0.0);
        QCOMPARE(splash->state()->scaleAnimation(), 0.5);
        QCOMPARE(splash->state()->logoFadeOut(), 1.0);
        QTRY_VERIFY(onboarding() != nullptr);
        // A single route shows that the onboarding replaced the splash instead of being put on top
        // of it.
        QCOMPARE(navigator->routeNames(), QStringList{QStringLiteral("/onboarding")});
        QCOMPARE(fakes.haptics->events, (QStringList{"light", "medium", "medium"}));
    }

    void splashAnimationCurves()
    {
        fakes.clock->scale = 1.0;   // the real durations, stepped by hand
        SplashScreenState state;
        // Paused, so that only the setCurrentTime() calls move the animation and the checks do not
        // depend on timing.
        state._animationController.pause();
        state._animationController.setCurrentTime(state._animationController.duration() / 2);
        QCOMPARE(state.fadeAnimation(), 1.0);   // faded in over the first half
        state._animationController.setCurrentTime(state._animationController.duration());
        QCOMPARE(state.scaleAnimation(), 1.0);
        state._splitController.pause();
        // The logo has to be gone after the first 30 percent of the split; the small limit below
        // allows for rounding in the curve.
        state._splitController.setCurrentTime(state._splitController.duration() * 3 / 10);
        QVERIFY(state.logoFadeOut() < 0.001);
    }

    void leavingTheSplashEarlyDoesNotOpenTheOnboarding()
    {
        fakes.clock->scale = 0.01;
        open(InitialScreen::Splash);
        // Leaves before the timeline has ended. When its time comes, the splash must not push its
        // own next page over the sign-in.
        navigator->pushReplacementNamed(QStringLiteral("/login"));
        QTest::qWait(80);   // past the 32 ms the timeline takes at this scale
        QCOMPARE(navigator->routeNames(), QStringList{QStringLiteral("/login")});
    }

    void continueWalksThroughTheStepsToTheSignIn()
    {
        open(InitialScreen::Login);
        // Goes to the onboarding by way of the sign-in page, so that no splash timeline runs
        // during the test.
        navigator->pushReplacementNamed(QStringLiteral("/onboarding"));
        OnboardingPage *page = onboarding();
        QVERIFY(page);
        QVERIFY(!button("backButton")->isVisible());   // absent on page 1
        QCOMPARE(button("continueButton")->text(), QStringLiteral("Continue"));
        QTest::mouseClick(button("continueButton"), Qt::LeftButton);
        QCOMPARE(page->state()->_currentPage, 1);
        QVERIFY(button("backButton")->isVisible());
        // The account cards belong to the second step, the one that steps() marks with
        // showAccountOptions.
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("accountCard1")));
        QTest::mouseClick(button("continueButton"), Qt::LeftButton);
        QCOMPARE(page->state()->_currentPage, 2);
        QCOMPARE(button("continueButton")->text(), QStringLiteral("Get Started"));
        // Going back from the last step must also make the way forward work again: the two clicks
        // after it lead from page 1 to page 2 and then finish.
        QTest::mouseClick(button("backButton"), Qt::LeftButton);
        QCOMPARE(page->state()->_currentPage, 1);
        QTest::mouseClick(button("continueButton"), Qt::LeftButton);
        QTest::mouseClick(button("continueButton"), Qt::LeftButton);
        QCOMPARE(navigator->routeNames(), QStringList{QStringLiteral("/login")});
        // Finished in memory only: the next start shows the splash again.
        QVERIFY(AppSettings::instance().onboardingCompleted);
        QVERIFY(!fakes.preferences->values.contains(QStringLiteral("onboarding_completed")));
    }

    void draggingChangesThePageLikeContinue()
    {
        open(InitialScreen::Login);
        navigator->pushReplacementNamed(QStringLiteral("/onboarding"));
        OnboardingPage *page = onboarding();
        QVERIFY(page);
        // A drag of 600 pixels to the left, from x = 1000 to x = 400, goes to the next page.
        QTest::mousePress(page, Qt::LeftButton, {}, QPoint(1000, 300));
        // The move event is built by hand so that it carries the left button as held down, which
        // marks it as part of a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(400, 300), page->mapToGlobal(QPointF(400, 300)), Qt::NoButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(page, &move);
        QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(400, 300));
        QCOMPARE(page->state()->_currentPage, 1);
        QCOMPARE(button("continueButton")->text(), QStringLiteral("Continue"));
        QVERIFY(button("backButton")->isVisible());

        // A drag beyond the first page bounces back.
        page->state()->showPage(0);
        // A drag of 700 pixels to the right asks for the page before the first one, so the page
        // must stay 0.
        QTest::mousePress(page, Qt::LeftButton, {}, QPoint(200, 300));
        QMouseEvent back(QEvent::MouseMove, QPointF(900, 300), page->mapToGlobal(QPointF(900, 300)), Qt::NoButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(page, &back);
        QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(900, 300));
        QCOMPARE(page->state()->_currentPage, 0);
    }

    void pageIndicatorFollowsAndMovesThePages()
    {
        open(InitialScreen::Login);
        navigator->pushReplacementNamed(QStringLiteral("/onboarding"));
        OnboardingPage *page = onboarding();
        QVERIFY(page);
        auto *indicator = page->findChild<PageIndicator *>(QStringLiteral("pageIndicator"));
        QVERIFY(indicator);
        QCOMPARE(indicator->currentPage(), 0);
        QTest::mouseClick(button("continueButton"), Qt::LeftButton);
        QCOMPARE(indicator->currentPage(), 1);
        // A dot goes to its page, which the button text and the back button follow.
        QWidget *pill = indicator->childAt(indicator->rect().center());
        QTest::mouseClick(pill, Qt::LeftButton, {}, pill->mapFrom(indicator, indicator->dotRect(2).center().toPoint()));
        QCOMPARE(page->state()->_currentPage, 2);
        QCOMPARE(indicator->currentPage(), 2);
        QCOMPARE(button("continueButton")->text(), QStringLiteral("Get Started"));
        // Jumps from page 2 straight to page 0, which the Continue and back buttons cannot do in
        // one click.
        QTest::mouseClick(pill, Qt::LeftButton, {}, pill->mapFrom(indicator, indicator->dotRect(0).center().toPoint()));
        QCOMPARE(page->state()->_currentPage, 0);
        QVERIFY(!button("backButton")->isVisible());
    }

    void stepsFollowTheLanguage()
    {
        // The steps come from a static function, so this test needs neither a window nor a
        // navigator.
        const QList<OnboardingStep> steps = OnboardingPageState::steps();
        QCOMPARE(steps.size(), 3);
        QVERIFY(steps[0].showLogo && !steps[0].showAccountOptions);
        QVERIFY(!steps[1].showLogo && steps[1].showAccountOptions);
        QVERIFY(steps[1].description.startsWith(QStringLiteral("Ravevidi Upgrade:")));
        QVERIFY(steps[2].showLogo);
    }
};

// init() and cleanup() run around each test, so the tests do not depend on their order.
QTEST_MAIN(TestSplashOnboarding)
#include "tst_splash_onboarding.moc"
