/*
 * Tests the notification banner on two levels. The scripted tests drive a TopNotificationState
 * through a fake host that records insertions, removals and exit requests and fires timers only
 * when told to, so each order of events can be played without waiting. The others show real
 * banners in a window on the fake platform and check geometry, text, clicks and flings. These
 * share the one state behind TopNotification::state(), so every test has to leave it idle:
 * cleanup() destroys the window first and then waits until no banner is current.
 */
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/top_notification.h"

#include "support/fake_platform.h"
#include "support/navigation_helpers.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>

namespace {

using EntryId = TopNotificationState::EntryId;

// Stands in for the overlay, the banner views and the timers, so a test decides when each
// timer fires and when each exit animation ends.
struct ScriptHost final : TopNotificationState::Host {
    // A timer that was started but has not fired. Nothing runs by itself here: an element stays in
    // the list until a script step takes it out.
    struct Timer {
        std::chrono::milliseconds period;
        std::function<void()> fire;
        int entry;   // the banner a display timer belongs to; 0 for a retry
    };

    // Set by the test once the state exists. The state takes the host by reference in its
    // constructor, so the host has to be made first and gets its way back afterwards, before the
    // first show().
    TopNotificationState *state = nullptr;
    // A list, not a single number, so that a banner left behind by a replacement would show up:
    // "show show" must give "2", where a missed removal would give "1 2".
    QList<int> onScreen;
    // Exit requests in the order they came, never cleared. A banner replaced without an exit must
    // not appear here.
    QList<int> dismissAsked;
    std::vector<Timer> timers;
    // Lets startTimer() tell which banner a display timer belongs to, as the callback itself does
    // not carry the number.
    int lastInserted = 0;

    bool insertEntry(EntryId entry, const TopNotificationState::Request &) override
    {
        onScreen << int(entry);
        lastInserted = int(entry);
        // The view registers its exit animation as it is made.
        state->registerDismiss(entry, [this, entry] { dismissAsked << int(entry); });
        return true;
    }
    void removeEntry(EntryId entry) override { onScreen.removeAll(int(entry)); }
    // The period alone tells the two kinds of timer apart, so a test's display duration must
    // differ from retryPeriod. A display timer is credited to the banner inserted last, which
    // relies on the state inserting a banner before it starts that banner's timer.
    void startTimer(std::chrono::milliseconds period, std::function<void()> fire) override
    {
        const bool retry = period == TopNotificationState::retryPeriod;
        timers.push_back({period, std::move(fire), retry ? 0 : lastInserted});
    }

    void fireDisplayTimer(int entry)
    {
        auto it = std::find_if(timers.begin(), timers.end(), [entry](const Timer &t) { return t.entry == entry; });
        QVERIFY2(it != timers.end(), "no display timer for that banner");
        // Copied and erased before it fires: the callback may start another timer, and the
        // push_back in startTimer() could then invalidate the iterator. Erasing also makes each
        // timer fire once at most.
        const Timer timer = *it;
        timers.erase(it);
        timer.fire();
    }
    void fireRetries()
    {
        // The due retries are taken out first and fired afterwards. A show that still has to wait
        // starts a new retry timer while this runs; that one stays for the next retry step instead
        // of being fired again in the same round.
        std::vector<Timer> due;
        for (auto it = timers.begin(); it != timers.end();) {
            if (it->entry == 0) {
                due.push_back(*it);
                it = timers.erase(it);
            } else {
                ++it;
            }
        }
        for (const Timer &timer : due)
            timer.fire();
    }
};

// Delivers the event synchronously, so its effect can be checked on the next line. The timestamp
// is given by the caller, which makes the speed of a gesture independent of how fast the test
// runs.
void sendMouse(QWidget *widget, QEvent::Type type, QPointF pos, quint64 timestamp)
{
    // As with real input, a release reports no button as still held, and a move names no button as
    // its cause while the left one stays down.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    event.setTimestamp(timestamp);
    QCoreApplication::sendEvent(widget, &event);
}

// Joins with single spaces, so {1, 2} becomes "1 2" and an empty list becomes the empty string
// that the data rows use for "none".
QString numbers(const QList<int> &list)
{
    QStringList parts;
    for (int n : list)
        parts << QString::number(n);
    return parts.join(QLatin1Char(' '));
}

// Null when no banner is current, since qobject_cast passes null through; waitStanding() and the
// tests that expect no banner rely on that.
TopNotificationWidget *banner()
{
    return qobject_cast<TopNotificationWidget *>(TopNotification::currentBanner());
}

} // namespace

class TestTopNotification : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Owns the window. The two plain pointers below are taken anew in init() and must not be used
    // once cleanup() has reset this.
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    QLabel *page = nullptr;

    // The fake clock runs every period a thousand times faster: a banner that must stand while
    // the test works with it is shown for an hour (3.6 s here).
    static constexpr std::chrono::hours standing{1};

    // Waits until the banner on screen has finished sliding in.
    static void waitStanding()
    {
        // After a second show() the current banner is already the new one, so this waits for that
        // one's slide and is not satisfied by the banner it replaced.
        QTRY_VERIFY(banner() != nullptr && banner()->slideValue() == 1.0);
    }
    static void waitIdle()
    {
        QTRY_VERIFY(TopNotification::state().currentEntry() == 0);
        // Widgets released with deleteLater() are destroyed here and now, rather than at some
        // later turn of the event loop during the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    // Runs before each test function and again before each of its data rows, so every row starts
    // with its own window. The window is moved out of the local helper because it has to outlive
    // this function.
    void init()
    {
        fakes = FakePlatform::install();
        NavigatorWindow shown(QSize(1000, 700));
        window = std::move(shown.window);
        navigator = shown.navigator;
        page = shown.page;
    }
    void cleanup()
    {
        // Closing the window comes first: a banner shown for an hour is then ended by its screen
        // going away, and waitIdle() need not sit out its display time.
        window.reset();
        waitIdle();
    }

    // Each script: show (a new banner; banners are numbered from 1), display:N (banner N's
    // timer fires), retry (every waiting show retries), exit:N (banner N's exit animation
    // ends), gone:N (banner N's view went with its screen), contextGone (the calling view goes).
    void stateMachine_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("onScreen");   // banners on screen, by number
        QTest::addColumn<bool>("showing");
        QTest::addColumn<bool>("dismissing");
        QTest::addColumn<QString>("exitsAsked");   // banners asked to slide out

        QTest::newRow("shown") << "show" << "1" << true << false << "";
        QTest::newRow("time up: the banner slides out")
            << "show display:1" << "1" << true << true << "1";
        QTest::newRow("slid out: idle again") << "show display:1 exit:1" << "" << false << false << "1";
        QTest::newRow("a second banner replaces the first at once, without its exit")
            << "show show" << "2" << true << false << "";
        // Both display timers are pending here, for banners 1 and 2. Timer 1 fires while 2 is
        // current, so nothing may slide out: no exit is asked for and 2 stays.
        QTest::newRow("the replaced banner's timer does nothing")
            << "show show display:1" << "2" << true << false << "";
        QTest::newRow("the second banner's own timer hides it")
            << "show show display:1 display:2" << "2" << true << true << "2";
        QTest::newRow("a banner waits while one slides out")
            << "show display:1 show" << "1" << true << true << "1";
        QTest::newRow("and keeps waiting until the exit has ended")
            << "show display:1 show retry retry" << "1" << true << true << "1";
        QTest::newRow("then shows") << "show display:1 show exit:1 retry" << "2" << true << false << "1";
        // Both waiting shows retry in the same round. The first puts up banner 2; the second finds
        // no exit running and replaces it at once with 3, which is why only 1 was ever asked to
        // slide out.
        QTest::newRow("several waiting banners show in turn; the last stays")
            << "show display:1 show show exit:1 retry" << "3" << true << false << "1";
        // A user's tap, close click or fling runs the exit without telling the state.
        QTest::newRow("a banner the user sent away is replaced at once")
            << "show show exit:1" << "2" << true << false << "";
        // Banner 2 is sliding out when the end of banner 1's exit is reported. An exit counts only
        // for the current banner, so 2 stays on screen and the state stays dismissing.
        QTest::newRow("its late exit leaves the new banner's exit running")
            << "show show display:2 exit:1" << "2" << true << true << "2";
        QTest::newRow("screen closed under the banner: the next one shows at once")
            << "show gone:1 show" << "2" << true << false << "";
        QTest::newRow("screen closed during the exit: no waiting")
            << "show display:1 gone:1 show" << "2" << true << false << "1";
        QTest::newRow("a closed screen's banner timer does nothing")
            << "show gone:1 display:1" << "" << false << false << "";
        // The calling view goes while its show is waiting. Once banner 1 has left, the retry finds
        // the context gone and inserts nothing, so the screen stays empty.
        QTest::newRow("a waiting banner of a view that went is dropped")
            << "show display:1 show contextGone exit:1 retry" << "" << false << false << "1";
    }
    void stateMachine()
    {
        QFETCH(QString, script);
        ScriptHost host;
        TopNotificationState state(host);
        host.state = &state;
        auto context = std::make_unique<QObject>();
        for (const QString &step : script.split(QLatin1Char(' '))) {
            const QString verb = step.section(QLatin1Char(':'), 0, 0);
            // The part after the colon: "display:1" gives the verb "display" and 1. A step without
            // a number, such as "show", gives 0, which its branch does not use.
            const int n = step.section(QLatin1Char(':'), 1, 1).toInt();
            if (verb == QLatin1String("show")) {
                // Three seconds is well apart from the 50 ms retry period, so the host files this
                // timer under its banner and not among the retries.
                state.show({context.get(), QStringLiteral("message"), NotificationType::success, std::chrono::seconds(3), {}});
            } else if (verb == QLatin1String("display")) {
                host.fireDisplayTimer(n);
            } else if (verb == QLatin1String("retry")) {
                host.fireRetries();
            } else if (verb == QLatin1String("exit")) {
                state.dismissCompleted(EntryId(n));
            } else if (verb == QLatin1String("gone")) {
                // The view has vanished by itself, so the test takes it off the host's list before
                // telling the state, which is not the one removing it.
                host.removeEntry(EntryId(n));
                state.entryDestroyed(EntryId(n));
            } else if (verb == QLatin1String("contextGone")) {
                context.reset();
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
        }
        // (QString, not QList: comparing two empty QLists trips UBSan in Qt 6.4.)
        QTEST(numbers(host.onScreen), "onScreen");
        QTEST(state.isShowing(), "showing");
        QTEST(state.isDismissing(), "dismissing");
        QTEST(numbers(host.dismissAsked), "exitsAsked");
    }

    void timersUseTheCallersDurationAndRetryEvery50ms()
    {
        ScriptHost host;
        TopNotificationState state(host);
        host.state = &state;
        QObject context;
        state.show({&context, QStringLiteral("a"), NotificationType::info, std::chrono::seconds(10), {}});
        QCOMPARE(host.timers.back().period, std::chrono::milliseconds(10000));
        host.fireDisplayTimer(1);
        // Banner 1 is sliding out by now, so this show has to wait: the newest timer is its 50 ms
        // retry, not a display timer of 3 seconds.
        state.show({&context, QStringLiteral("b"), NotificationType::info, std::chrono::seconds(3), {}});
        QCOMPARE(host.timers.back().period, std::chrono::milliseconds(50));
    }

    // This host never calls registerDismiss(), so hide() has no exit animation to start. The entry
    // is removed directly and the state goes idle without passing through dismissing.
    void hideBeforeTheViewRegisteredRemovesAtOnce()
    {
        struct SilentHost final : TopNotificationState::Host {
            QList<EntryId> removed;
            bool insertEntry(EntryId, const TopNotificationState::Request &) override { return true; }
            void removeEntry(EntryId entry) override { removed << entry; }
            void startTimer(std::chrono::milliseconds, std::function<void()>) override {}
        } host;
        TopNotificationState state(host);
        QObject context;
        state.show({&context, QStringLiteral("a"), NotificationType::info, std::chrono::seconds(3), {}});
        state.hide();
        QCOMPARE(host.removed, QList<EntryId>{1});
        QVERIFY(!state.isShowing());
        QVERIFY(!state.isDismissing());
    }

    void titlesAndColours_data()
    {
        QTest::addColumn<NotificationType>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("untranslated");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("success") << NotificationType::success << "NotificationType.success" << "Success" << "Success" << 0xFF2E7D32u;
        QTest::newRow("error") << NotificationType::error << "NotificationType.error" << "Error" << "Error Title" << 0xFFC62828u;
        QTest::newRow("warning") << NotificationType::warning << "NotificationType.warning" << "Warning" << "Warning Title" << 0xFFEF6C00u;
        QTest::newRow("info") << NotificationType::info << "NotificationType.info" << "Information" << "Information" << 0xFF1565C0u;
    }
    void titlesAndColours()
    {
        QFETCH(NotificationType, type);
        QTEST(notificationTypeName(type), "name");
        // Without localizations the built-in English title is used. For errors and warnings it
        // differs from the translated one ("Error" against "Error Title"), so the two columns show
        // which source was taken.
        QTEST(defaultNotificationTitle(type, nullptr), "untranslated");
        const AppLocalizations english(QLocale(QLocale::English, QLocale::UnitedStates));
        QTEST(defaultNotificationTitle(type, &english), "english");
        const AppLocalizations german(QLocale(QLocale::German, QLocale::Germany));
        if (type == NotificationType::info)
            QCOMPARE(defaultNotificationTitle(type, &german), QStringLiteral("Information"));
        // rgba() includes the alpha byte, so the 0xFF at the front of each expected value also
        // requires an opaque background.
        QTEST(TopNotificationWidget::backgroundColorFor(type).rgba(), "colour");
    }

    void flings_data()
    {
        QTest::addColumn<QList<QPointF>>("path");   // (y, milliseconds) from press to release
        QTest::addColumn<bool>("dismissed");
        // 50 pixels up in 50 ms, about 1000 pixels a second. The slow drag below covers 15 pixels
        // in 300 ms, about 50 a second, and stays.
        QTest::newRow("quick flick upwards") << QList<QPointF>{{60, 0}, {50, 10}, {30, 30}, {10, 50}} << true;
        QTest::newRow("slow drag upwards") << QList<QPointF>{{60, 0}, {55, 100}, {50, 200}, {45, 300}} << false;
        // The first 40 pixels take 40 ms, but the pointer then rests until 400 ms. The speed at
        // release decides, not the fastest stretch of the path.
        QTest::newRow("up fast, then a pause before letting go")
            << QList<QPointF>{{60, 0}, {20, 40}, {20, 300}, {20, 400}} << false;
        QTest::newRow("quick flick downwards") << QList<QPointF>{{20, 0}, {40, 20}, {70, 40}} << false;
    }
    void flings()
    {
        QFETCH(QList<QPointF>, path);
        QFETCH(bool, dismissed);
        TopNotification::show(page, QStringLiteral("Saved"), NotificationType::success, standing);
        waitStanding();
        TopNotificationWidget *shown = banner();
        const quint64 start = 5000;
        sendMouse(shown, QEvent::MouseButtonPress, QPointF(300, path.first().x()), start);
        // The first point is the press and the last the release; only those between are moves. A
        // path of four points gives one press, two moves and one release.
        for (qsizetype i = 1; i + 1 < path.size(); ++i)
            sendMouse(shown, QEvent::MouseMove, QPointF(300, path[i].x()), start + quint64(path[i].y()));
        sendMouse(shown, QEvent::MouseButtonRelease, QPointF(300, path.last().x()), start + quint64(path.last().y()));
        // The rows that expect false also require that a drag which is no fling does not count as
        // a tap on release, since a tap would send the banner away.
        QCOMPARE(shown->isLeaving(), dismissed);
    }

    void flingRule()
    {
        // Upwards is negative, as y grows downwards. The limit itself does not dismiss: -201 does,
        // -200 does not, and no downward speed such as 500 does.
        QVERIFY(flingDismissesBanner(-201));
        QVERIFY(!flingDismissesBanner(-200));
        QVERIFY(!flingDismissesBanner(500));
    }

    void clickAnywhereOrOnCloseSendsItAway_data()
    {
        QTest::addColumn<bool>("onClose");
        QTest::newRow("on the text") << false;
        QTest::newRow("on the close glyph") << true;
    }
    void clickAnywhereOrOnCloseSendsItAway()
    {
        QFETCH(bool, onClose);
        TopNotification::show(page, QStringLiteral("Could not save"), NotificationType::error, standing);
        waitStanding();
        TopNotificationWidget *shown = banner();
        if (onClose)
            QTest::mouseClick(shown->closeButton(), Qt::LeftButton);
        else
            QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(200, shown->height() / 2));
        QVERIFY(shown->isLeaving());
        // A user's dismissal is no timed exit: a new banner need not wait for it.
        QVERIFY(!TopNotification::state().isDismissing());
        waitIdle();
        QVERIFY(banner() == nullptr);
    }

    void spansTheNearestNavigatorsArea()
    {
        // A desktop tab holds a navigator of its own, narrower than the window.
        auto *tabArea = new Navigator(page);
        tabArea->setGeometry(600, 0, 400, 700);
        auto *content = new QLabel(QStringLiteral("in a tab"));
        tabArea->push(std::make_unique<Route>(content, RouteSettings{QStringLiteral("tab"), {}}));
        tabArea->show();

        TopNotification::show(content, QStringLiteral("inside"), NotificationType::info, standing);
        waitStanding();
        QCOMPARE(banner()->parentWidget(), tabArea);
        // Relative to the parent, so (0, 0) is the tab's own corner, which lies 600 pixels into
        // the page.
        QCOMPARE(banner()->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(banner()->width(), 400);
        QCOMPARE(banner()->titleText(), QStringLiteral("Information"));

        TopNotification::show(page, QStringLiteral("outside"), NotificationType::success, standing);
        waitStanding();
        QCOMPARE(banner()->parentWidget(), navigator);
        QCOMPARE(banner()->width(), 1000);
        // It follows its area's width.
        navigator->resize(800, 700);
        // Checked without a turn of the event loop: the banner has to follow within the resize
        // itself.
        QCOMPARE(banner()->width(), 800);

        // Without any navigator: the window.
        auto *loose = new QLabel(window.get());
        TopNotification::show(loose, QStringLiteral("loose"), NotificationType::warning, standing);
        waitStanding();
        QCOMPARE(banner()->parentWidget(), window.get());
    }

    void hidesItselfAfterItsDuration()
    {
        // Ten seconds are 10 ms on the fake clock, and the banner has to leave by its own timer.
        // It counts as showing as soon as show() returns, before any event is processed.
        TopNotification::show(page, QStringLiteral("done"), NotificationType::success, std::chrono::seconds(10));
        QVERIFY(TopNotification::state().isShowing());
        waitIdle();
        QVERIFY(banner() == nullptr);
    }

    void titleAndMessageText()
    {
        TopNotification::show(page, QStringLiteral("short"), NotificationType::success, standing, QString());
        waitStanding();
        QCOMPARE(banner()->titleText(), QString());   // given as empty, stays empty
        QCOMPARE(banner()->messageLines(), QStringList{QStringLiteral("short")});

        const QString longText = QStringLiteral("word ").repeated(400).trimmed();
        // 400 words are far more than three lines hold at this width, so the text is cut after the
        // third line and ends in an ellipsis (U+2026).
        TopNotification::show(page, longText, NotificationType::error, standing, QStringLiteral("Custom"));
        waitStanding();
        const QStringList lines = banner()->messageLines();
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        QCOMPARE(banner()->titleText(), QStringLiteral("Custom"));
        // Plain text: markup is shown as it stands.
        TopNotification::show(page, QStringLiteral("<b>bold</b>"), NotificationType::info, standing);
        waitStanding();
        QCOMPARE(banner()->messageLines(), QStringList{QStringLiteral("<b>bold</b>")});
    }

    void screenClosedUnderTheBanner()
    {
        auto *screen = new Navigator(page);
        screen->setGeometry(0, 0, 500, 500);
        auto *content = new QLabel;
        screen->push(std::make_unique<Route>(content, RouteSettings{QStringLiteral("s"), {}}));
        screen->show();
        TopNotification::show(content, QStringLiteral("on a screen that closes"), NotificationType::success, standing);
        waitStanding();
        // The banner lies inside this navigator and is destroyed with it. The state must know at
        // once, as no event is processed before the next check, and the following show() must put
        // its banner up without a retry.
        delete screen;
        QVERIFY(!TopNotification::state().isShowing());
        TopNotification::success(page, QStringLiteral("next"));
        QVERIFY(banner() != nullptr);
        QCOMPARE(banner()->message(), QStringLiteral("next"));
    }

    void nullContextShowsNothing()
    {
        TopNotification::error(nullptr, QStringLiteral("nowhere"));
        QVERIFY(!TopNotification::state().isShowing());
        QVERIFY(banner() == nullptr);
    }
};

// The test class with Q_OBJECT is declared in this .cpp and not in a header, so its generated
// meta-object code has to be included at the end.
QTEST_MAIN(TestTopNotification)
#include "tst_top_notification.moc"
