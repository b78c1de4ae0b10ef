// The driver account page as a view: the shell's fifth page, the spinner and then the sections in
// their order, the summary's name, the personal and address rows with "N/A" only for what is
// missing, the reviews section's count and average, the reviews sheet with the shell's flag
// raised while it is open, the review detail, and sign-out from the card to the login route.
#include "config/api_config.h"
#include "modules/rovento/account/driver_account_sections.h"
#include "modules/rovento/pages/driver_pages.h"
#include "modules/rovento/pages/driver_review_views.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "modules/rovento/shell/driver_signals.h"
#include "shared/appearance/appearance_controller.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_text.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The id matches the userId stored in init(). There is no country and the city is empty, so the
// profile has a missing value as well as an empty one.
const QJsonObject driver{{"id", 2},
                         {"username", "dario"},
                         {"email", "d@demo.test"},
                         {"first_name", "Dario"},
                         {"last_name", "Demo"},
                         {"phone", "+4915112345678"},
                         {"street", "Torstraße"},
                         {"city", ""},
                         {"zip_code", "10119"}};

// The average is a QJsonValue because the tests send it both as a number, such as 4.25, and as the
// text "3.5".
QJsonObject reviewsReply(const QJsonArray &reviews, const QJsonValue &average)
{
    return {{"success", true}, {"data", reviews}, {"averageRating", average}};
}

// A reviews list in a 400 x 600 scroll area, as the reviews sheet holds it.
struct ShownReviewList {
    // The scroll area is a child of the window, and setWidget() hands the list over to the scroll
    // area, so the window's end deletes both.
    explicit ShownReviewList(const QList<QJsonObject> &reviews)
        : scroll(new QScrollArea(&window)), list(new DriverReviewList(reviews, {}))
    {
        window.resize(400, 600);
        // Lets the scroll area set the list's width to that of its viewport. The height comes from
        // the list's minimum height, which the tests below compare with the cards' real height.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        (void)list->sizeHint();   // asked before the list has a width: measures no comment
        scroll->setWidget(list);
        scroll->setGeometry(0, 0, 400, 600);
    }
    // On screen, with the queued fit and the scroll area's relayouts it causes done.
    bool show()
    {
        window.show();
        // The caller checks the result: without an exposed window the list would not be painted
        // and the later checks would mean nothing.
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        // One turn is not enough: the fit sets a minimum height, that brings in the scroll bar,
        // and the scroll bar makes the list narrower again.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return true;
    }

    // Has to be declared before the scroll area, which gets the window's address as its parent
    // while the members are being set up.
    QWidget window;
    QScrollArea *scroll;
    DriverReviewList *list;
};

// Clicks the middle of a widget. A failed check leaves this function alone, so the calling test
// goes on, already marked as failed.
void click(QWidget *widget)
{
    QVERIFY(widget);
    // A section that has just come in is laid out on the next turn: until then its rows have no
    // size and take no click.
    QVERIFY(waitUntil([widget] { return !widget->size().isEmpty(); }));
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QString subtitleOf(QWidget *row)
{
    auto *tile = qobject_cast<VelkaroListTile *>(row);
    return tile && tile->subtitleView() ? tile->subtitleView()->text() : u"<none>"_s;
}

} // namespace

// Puts the real page into a window with a navigator and reads it back by object names. The data
// comes first, through the page's state, and the sections are built after it, over several turns,
// so most tests wait for settled() before they look for a row. Sheets open over the page and not
// inside it, so they are searched for from the window with findInWindow(), while sections are
// searched for from the page.
class TestDriverAccountPage : public QObject {
    Q_OBJECT

private:
    // Besides the stored identity this holds the clock, whose scale stretches or shrinks the
    // entrance's delay, and the record of haptic events.
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    // Owns the navigator and through it the page, so resetting it is how a test closes everything
    // at once.
    std::unique_ptr<QWidget> window;
    // Set by openPage() and owned by the window, so it must not be used after the window has gone.
    Navigator *navigator = nullptr;

    // Returns the page while it is still loading, so that a test can look at the spinner or close
    // the page early. Routes with special answers have to be registered before this call.
    RoventoAccountPage *openPage()
    {
        window = std::make_unique<QWidget>();
        window->resize(1400, 900);
        navigator = new Navigator(window.get());
        navigator->setGeometry(0, 0, 1400, 900);
        // Stands in for the app's pages: a route opened by name becomes a label whose object name
        // is the route's. That is how the sign-out test finds "/login" without a real login page.
        navigator->setRouteFactory([](const RouteSettings &settings) -> std::unique_ptr<Route> {
            auto *page = new QLabel(settings.name);
            page->setObjectName(settings.name);
            return std::make_unique<PageRoute>(page, settings);
        });
        auto *page = new RoventoAccountPage;
        // The page is the single route at the start. Sign-out has to remove it and not just cover
        // it.
        navigator->push(std::make_unique<PageRoute>(page, RouteSettings{u"/rovento-main"_s, {}}));
        window->show();
        return page;
    }

    // The view can be shown while the reviews are still on their way, so their flag is checked
    // too. The count of running loads is shared by all states, so a load of another state would
    // also hold this back.
    static bool loaded(const RoventoAccountPageState *state)
    {
        return state->view() == RoventoAccountPageState::View::shown && !state->_isLoadingReviews
            && RoventoAccountPageState::loadsInFlight() == 0;
    }

    // Loaded, and every section built (they come in over the turns after the first frame).
    static bool settled(RoventoAccountPage *page) { return loaded(page->state()) && page->hasAllSections(); }

    // Where the shown sections sit in the page's column, top to bottom; empty when one is
    // missing or out of order.
    static QList<int> sectionPositions(RoventoAccountPage *page)
    {
        // An empty result means failure, so callers check just that it is not empty. The order of
        // the sections in the loop is the order expected on screen.
        QList<int> positions;
        QLayout *column = page->findChild<QWidget *>(u"driverAccountSections"_s)->layout();
        for (DriverAccountSection section : {DriverAccountSection::profileSummary, DriverAccountSection::reviews,
                                             DriverAccountSection::personalInfo, DriverAccountSection::address,
                                             DriverAccountSection::account, DriverAccountSection::signOut}) {
            // The column does not hold the sections themselves but a holder around each, so the
            // parent is looked up. A section not built yet, or not in this column, gives -1.
            const int at = page->section(section) ? column->indexOf(page->section(section)->parentWidget()) : -1;
            if (at < 0 || (!positions.isEmpty() && at < positions.last()))
                return {};
            positions << at;
        }
        return positions;
    }

    // Searches the whole window, including sheets and other routes. It gives null when there is no
    // window, so it can be used in a wait at any time.
    template<typename T>
    T *findInWindow(const QString &name) const
    {
        return window ? window->findChild<T *>(name) : nullptr;
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 1.0;
        AppSettings::instance().resetForTesting();
        AppSettings::instance().selectedTheme = u"Light"_s;
        // The flag for an open sheet is shared by the whole process. Without the reset, one left
        // raised by an earlier test would make the next one fail.
        DriverSignals::resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        // The profile is asked for by username and the reviews by id, so both are stored.
        fakes.preferences->setString(u"userId"_s, u"2"_s);
        backend->on("GET", "/api/rovento/profile/:username").reply(200, QJsonObject{{"success", true}, {"user", driver}});
        // No reviews unless a test registers its own, so the reviews section has its "No reviews
        // yet" form.
        backend->on("GET", "/api/reviews/driver/:id").reply(200, reviewsReply({}, 0));
    }
    void cleanup()
    {
        // The page goes first, so that no widget is left to react when the requests end.
        window.reset();
        QCoreApplication::processEvents();
        // processEvents() does not carry out deleteLater() at this level, so the deletions are
        // sent by hand. Otherwise widgets of this test would live on into the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Closing the server ends requests still waiting, which lets the count below reach zero.
        backend.reset();
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
    }

    void shellShowsTheAccountPage()
    {
        // Pages are counted from 0, so 4 is the fifth. The page is never shown in this test, and
        // its sections must come in all the same.
        std::unique_ptr<QWidget> built(buildDriverPage(4, nullptr));
        auto *page = qobject_cast<RoventoAccountPage *>(built.get());
        QVERIFY(page);
        QCOMPARE(built->objectName(), u"RoventoAccountPage"_s);
        QVERIFY(waitUntil([&] { return settled(page); }));
    }

    void spinnerThenSectionsInOrder()
    {
        // The delay holds back the profile, so the spinner is still there when the test looks.
        backend->on("GET", "/api/rovento/profile/:username").delay(100ms).reply(200, QJsonObject{{"success", true}, {"user", driver}});
        RoventoAccountPage *page = openPage();
        auto *stack = page->findChild<QStackedLayout *>();
        // Looked at right after the page was opened, before a turn of the event loop could bring
        // an answer.
        QCOMPARE(stack->currentWidget()->objectName(), u"driverAccountLoading"_s);
        QVERIFY(waitUntil([&] { return settled(page); }));
        QVERIFY(stack->currentWidget()->objectName() != u"driverAccountLoading"_s);
        // Two other views are ruled out, because leaving the spinner could also mean ending at the
        // view for missing data.
        QVERIFY(stack->currentWidget()->objectName() != u"driverAccountNoData"_s);
        const QList<int> positions = sectionPositions(page);
        QVERIFY(!positions.isEmpty());
        QVERIFY(waitUntil([&] { return page->entranceValue() == 1.0; }));
    }

    void sectionsComeInAfterTheFirstFrameWhileTheEntranceHidesThem()
    {
        // The entrance's delay far off: every section must come in before it ends.
        fakes.clock->scale = 100;
        // The state is loaded before the page exists, so all data is there from the start. What
        // then holds the sections back is the page's own timing and not the network.
        auto *state = new RoventoAccountPageState;
        QVERIFY(waitUntil([&] { return loaded(state); }));
        window = std::make_unique<QWidget>();
        window->resize(1400, 900);
        auto *page = new RoventoAccountPage(state, window.get());
        page->setGeometry(0, 0, 1400, 900);
        // Showing the window must not build sections, as that would put their cost into the first
        // frame.
        window->show();
        // The turn that lays out and paints the page builds no section.
        QVERIFY(!page->section(DriverAccountSection::profileSummary));
        // One turn for layout and painting. The sections are due after it, so there must still be
        // none.
        QCoreApplication::processEvents();
        QVERIFY(!page->section(DriverAccountSection::profileSummary));
        QVERIFY(!page->hasAllSections());

        QVERIFY(waitUntil([&] { return page->hasAllSections(); }));
        // At scale 100 the entrance's delay has not ended, so the sections came in while they
        // could not be seen.
        QCOMPARE(page->entranceValue(), 0.0);
        const QList<int> positions = sectionPositions(page);
        QVERIFY(!positions.isEmpty());
        QLayout *column = page->findChild<QWidget *>(u"driverAccountSections"_s)->layout();
        // The sign-out card keeps its gap above and the column its closing gap and stretch.
        QCOMPARE(column->itemAt(positions.last() - 1)->spacerItem()->sizeHint().height(), 24);
        // The last item of the column is the stretch and the one before it the closing gap, so
        // sections added later must go in above these two.
        QCOMPARE(column->itemAt(column->count() - 2)->spacerItem()->sizeHint().height(), 24);
        QVERIFY(column->itemAt(column->count() - 1)->spacerItem());
        // Each one held by the entrance, which has not shown it yet, and drawn from the data.
        for (QWidget *holder : page->findChildren<QWidget *>(u"driverAccountSectionHolder"_s))
            QVERIFY(holder->graphicsEffect());
        QCOMPARE(page->findChild<VelkaroText *>(u"driverSummaryName"_s)->text(), u"Dario Demo"_s);
        QCOMPARE(subtitleOf(page->findChild<QWidget *>(u"driverUsernameRow"_s)), u"@dario"_s);
        QCOMPARE(subtitleOf(page->findChild<QWidget *>(u"driverZipRow"_s)), u"10119"_s);
    }

    void sectionsComeAtOnceWhenTheEntranceHasBegun()
    {
        // The data comes after the entrance's delay: what it builds shows at once, so all of it
        // is built in the turn the data comes in.
        fakes.clock->scale = 0.001;
        // The delay is long against an entrance shortened to a thousandth, so the entrance has
        // begun by the time the profile arrives.
        backend->on("GET", "/api/rovento/profile/:username").delay(100ms).reply(200, QJsonObject{{"success", true}, {"user", driver}});
        RoventoAccountPage *page = openPage();
        // Stays unset until the first signal with the view shown, so a signal that never comes
        // fails the test just as a false would.
        std::optional<bool> allAtOnce;
        // Qt calls handlers in the order they were connected. This one is added after the page was
        // built, so one the page connected in its constructor has already run.
        connect(page->state(), &RoventoAccountPageState::changed, page, [&] {
            // Just the first such moment counts. Sections that came in on a later turn would be
            // complete by then and hide the gap.
            if (!allAtOnce && page->state()->view() == RoventoAccountPageState::View::shown)
                allAtOnce = page->hasAllSections();
        });
        QVERIFY(waitUntil([&] { return settled(page); }));
        QCOMPARE(allAtOnce, std::optional(true));
        QCOMPARE(page->findChild<VelkaroText *>(u"driverSummaryName"_s)->text(), u"Dario Demo"_s);
    }

    void summaryAndRows()
    {
        RoventoAccountPage *page = openPage();
        QVERIFY(waitUntil([&] { return settled(page); }));
        // The name is put together from first_name and last_name, and the username gets its "@" in
        // the row, not from the backend.
        QCOMPARE(page->findChild<VelkaroText *>(u"driverSummaryName"_s)->text(), u"Dario Demo"_s);
        QCOMPARE(page->findChild<VelkaroText *>(u"driverSummaryEmail"_s)->text(), u"d@demo.test"_s);
        QCOMPARE(subtitleOf(page->findChild<QWidget *>(u"driverUsernameRow"_s)), u"@dario"_s);
        QCOMPARE(subtitleOf(page->findChild<QWidget *>(u"driverPhoneRow"_s)), u"+4915112345678"_s);
        QCOMPARE(subtitleOf(page->findChild<QWidget *>(u"driverStreetRow"_s)), u"Torstraße"_s);
        QCOMPARE(subtitleOf(page->findChild<QWidget *>(u"driverZipRow"_s)), u"10119"_s);

        // The rows follow the shared data; "N/A" stands only for a missing value.
        DriverAccountDataRecord &data = *page->state()->_userData;
        // Removes the key altogether, which is the case "N/A" is meant for.
        data.remove(u"username"_s);
        // A full name in the data is shown in place of "Dario Demo".
        data.insert(u"fullName"_s, u"Dana X"_s);
        // The new address has an empty street and no city or country. The street stays empty and
        // the other two show "N/A", so emptiness and absence are kept apart.
        data.insert(u"address"_s, QJsonObject{{"street", ""}});
        // The data was changed behind the state's back, so the signal has to be sent by hand. The
        // checks follow without a wait: the rows are updated within the signal.
        emit page->state()->changed();
        QCOMPARE(page->findChild<VelkaroText *>(u"driverSummaryName"_s)->text(), u"Dana X"_s);
        QCOMPARE(subtitleOf(page->findChild<QWidget *>(u"driverUsernameRow"_s)), u"N/A"_s);
        QCOMPARE(subtitleOf(page->findChild<QWidget *>(u"driverStreetRow"_s)), QString());
        QCOMPARE(subtitleOf(page->findChild<QWidget *>(u"driverCityRow"_s)), u"N/A"_s);
        QCOMPARE(subtitleOf(page->findChild<QWidget *>(u"driverCountryRow"_s)), u"N/A"_s);
    }

    void reviewsSection_data()
    {
        QTest::addColumn<QJsonArray>("reviews");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("summary");
        QTest::newRow("none") << QJsonArray{} << "No reviews yet" << false;
        // One review takes the singular, so the count is not simply put before a fixed word.
        QTest::newRow("one") << QJsonArray{QJsonObject{{"rating", 4}}} << "1 review" << true;
        QTest::newRow("two") << QJsonArray{QJsonObject{{"rating", 4}}, QJsonObject{{"rating", 3}}} << "2 reviews" << true;
    }
    void reviewsSection()
    {
        QFETCH(QJsonArray, reviews);
        QFETCH(QString, subtitle);
        QFETCH(bool, summary);
        // The average is sent as text and also in the row without reviews. There the summary must
        // stay hidden, so the number of reviews decides and not the average.
        backend->on("GET", "/api/reviews/driver/:id").reply(200, reviewsReply(reviews, "3.5"));
        RoventoAccountPage *page = openPage();
        QVERIFY(waitUntil([&] { return settled(page); }));
        QCOMPARE(subtitleOf(page->findChild<QWidget *>(u"driverReviewsOption"_s)), subtitle);
        // isVisibleTo() asks whether the summary itself was hidden, whatever the state of the
        // window around the page.
        QCOMPARE(page->findChild<QWidget *>(u"driverReviewsSummary"_s)->isVisibleTo(page), summary);
        if (summary) {
            // In the row with one review of 4 the list's own average would be 4.0. The page shows
            // 3.5, the figure the backend sent.
            QCOMPARE(page->findChild<VelkaroText *>(u"driverAverageRating"_s)->text(), u"3.5"_s);
            // Half a star counts as a full one: 3.5 fills four stars.
            QCOMPARE(page->findChild<DriverStarRow *>(u"driverAverageStars"_s)->filled(), 4);
            QCOMPARE(page->findChild<VelkaroText *>(u"driverBasedOnReviews"_s)->text(),
                     u"Based on reviews ("_s + QString::number(reviews.size()) + u')');
        }
    }

    void reviewsSheetRaisesTheShellFlagWhileOpen()
    {
        const QJsonArray reviews{QJsonObject{{"rating", 3.5}, {"comment", "Careful"}, {"customer_name", "Lena"}},
                                 QJsonObject{{"rating", 5}}};
        backend->on("GET", "/api/reviews/driver/:id").reply(200, reviewsReply(reviews, 4.25));
        RoventoAccountPage *page = openPage();
        QVERIFY(waitUntil([&] { return settled(page); }));
        click(page->findChild<QWidget *>(u"driverReviewsOption"_s));
        QVERIFY(waitUntil([&] { return findInWindow<QWidget>(u"driverReviewsSheet"_s) != nullptr; }));
        QWidget *sheet = findInWindow<QWidget>(u"driverReviewsSheet"_s);
        // The shell's flag and the page's hidden header go together: both are set while this sheet
        // is open and both go back after it closes.
        QCOMPARE(DriverSignals::bottomSheetOpenNotifier().value(), true);
        QVERIFY(page->state()->_isHeaderHidden);
        auto *cards = sheet->findChild<DriverReviewList *>(u"driverReviewCards"_s);
        QVERIFY(cards);
        QCOMPARE(cards->count(), 2);
        QCOMPARE(cards->nameAt(0), u"Lena"_s);
        // A review without a customer's name is shown as "Anonymous".
        QCOMPARE(cards->nameAt(1), u"Anonymous"_s);
        QCOMPARE(cards->filledStarsAt(0), 4);
        QCOMPARE(cards->filledStarsAt(1), 5);
        // No `created_at`: no date label.
        QCOMPARE(cards->dateLabelAt(1), QString());
        // The card with a comment is taller than the one without.
        QVERIFY(waitUntil([&] { return cards->width() > 0; }));
        QVERIFY(cards->cardRect(0).height() > cards->cardRect(1).height());
        // At least 16 pixels lie between the cards. The rectangles are QRectF, whose bottom is top
        // plus height, so no pixel has to be added.
        QVERIFY(cards->cardRect(1).top() >= cards->cardRect(0).bottom() + 16);

        // A click on a card opens that review alone, over the list.
        QTest::mouseClick(cards, Qt::LeftButton, {}, cards->cardRect(0).center().toPoint());
        QVERIFY(waitUntil([&] { return findInWindow<QWidget>(u"driverReviewDetail"_s) != nullptr; }));
        QCOMPARE(findInWindow<VelkaroText>(u"driverReviewDetailName"_s)->text(), u"Lena"_s);
        QVERIFY(VelkaroBottomSheet::close(findInWindow<QWidget>(u"driverReviewDetail"_s)));
        // The sheet leaves over later turns, so the test waits until the widget has gone.
        QVERIFY(waitUntil([&] { return findInWindow<QWidget>(u"driverReviewDetail"_s) == nullptr; }));
        // The list is still open under the detail, so closing the detail must not lower the flag.
        QCOMPARE(DriverSignals::bottomSheetOpenNotifier().value(), true);

        QVERIFY(VelkaroBottomSheet::close(sheet));
        QVERIFY(waitUntil([] { return !DriverSignals::bottomSheetOpenNotifier().value(); }));
        // The flag and the header are waited for one after the other, as they need not change in
        // the same turn.
        QVERIFY(waitUntil([&] { return !page->state()->_isHeaderHidden; }));
    }

    // The list is measured at the width its scroll area gives it, once, not at every width a
    // layout tries on the way; its minimum height (what the scroll area sizes it by) is the
    // cards' real height there, so the last card can be scrolled to, also after a new width.
    void reviewListIsLaidOutOnceAtItsFinalWidth()
    {
        QList<QJsonObject> reviews;
        for (int i = 0; i < 60; ++i) {
            // Every second review has no comment, the others repeat the sentence one to five
            // times: review 4 has it 1 + 4 % 5 = 5 times. With uneven cards, a height worked out
            // from one card would be wrong.
            reviews << QJsonObject{{"rating", 4},
                                   {"comment", i % 2 ? QString() : u"Careful with the crates, and on time. "_s.repeated(1 + i % 5)},
                                   {"customer_name", u"Customer %1"_s.arg(i)}};
        }
        ShownReviewList shown(reviews);
        QVERIFY(shown.show());
        QScrollArea *scroll = shown.scroll;
        DriverReviewList *list = shown.list;
        // Asking for the size hint early and the turns after showing must not count as passes.
        // With long lists each pass measures the text of all cards.
        QCOMPARE(list->layoutPasses(), 1);
        // If the minimum height were that of another width, the scroll range would end too early
        // or leave empty space below the last card.
        QCOMPARE(list->minimumHeight(), list->heightForWidth(list->width()));
        QVERIFY(list->width() < scroll->width());   // the scroll bar took its share
        // The range is what does not fit: a list 5000 high in a viewport of 600 scrolls up to
        // 4400.
        QCOMPARE(scroll->verticalScrollBar()->maximum(), list->minimumHeight() - scroll->viewport()->height());
        QVERIFY(list->cardRect(list->count() - 1).bottom() <= list->height());

        // A narrower list wraps its comments into more lines, so the height has to be worked out
        // again and the scroll range must follow it.
        scroll->setGeometry(0, 0, 300, 600);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(list->minimumHeight(), list->heightForWidth(list->width()));
        QVERIFY(list->width() < 300);
        QVERIFY(list->cardRect(list->count() - 1).bottom() <= list->height());
        QCOMPARE(scroll->verticalScrollBar()->maximum(), list->minimumHeight() - scroll->viewport()->height());
    }

    // Only the cards in view keep their laid-out text: those the viewport shows after a paint,
    // others once scrolled to, and none of those scrolled away from.
    void onlyReviewCardsInViewKeepTheirText()
    {
        QList<QJsonObject> reviews;
        // Sixty cards are far more than a height of 600 shows, so most rows are out of view at
        // either end.
        for (int i = 0; i < 60; ++i)
            reviews << QJsonObject{{"rating", 4}, {"comment", u"On time."_s}, {"customer_name", u"Customer %1"_s.arg(i)}};
        ShownReviewList shown(reviews);
        QVERIFY(shown.show());
        QScrollArea *scroll = shown.scroll;
        DriverReviewList *list = shown.list;
        // Works out the visible rows from the card rectangles alone, independent of what the list
        // keeps. At a scroll value of 1000 and a viewport height of 600, these are the cards that
        // touch 1000 to 1600.
        const auto inView = [&] {
            const QRectF seen(0, scroll->verticalScrollBar()->value(), list->width(), scroll->viewport()->height());
            QList<qsizetype> rows;
            for (qsizetype row = 0; row < list->count(); ++row) {
                // A card cut off at the edge counts too, since its visible part has to be painted.
                if (list->cardRect(row).intersects(seen))
                    rows << row;
            }
            return rows;
        };
        // repaint() paints before it returns, so the kept rows can be compared right away.
        list->repaint();
        // Two empty lists would be equal, so there must be at least one row in view for the next
        // check to mean something.
        QVERIFY(!inView().isEmpty());
        QCOMPARE(list->rowsWithKeptText(), inView());
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        list->repaint();
        // The rows from the top must be gone again. If they were kept, this list would be longer
        // than the one in view.
        QCOMPARE(list->rowsWithKeptText(), inView());
        QVERIFY(list->rowsWithKeptText().constLast() == list->count() - 1);
    }

    // A card's kept text is laid out again for what changed: painted with the text kept from
    // before the change, the list looks as a new one painted with none kept.
    void reviewCardsPaintWithWhatChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("text size") << u"textSize"_s;
        QTest::newRow("narrower") << u"width"_s;
    }
    void reviewCardsPaintWithWhatChanged()
    {
        QFETCH(QString, change);
        // The first card has a long name and a long comment, so its lines break differently at 420
        // and at 300. The second has no comment.
        const QList<QJsonObject> reviews{
            QJsonObject{{"rating", 4}, {"customer_name", u"Maximiliane Hohenzollern-Sigmaringen"_s},
                        {"comment", u"Friendly and careful with the frozen goods; everything arrived cold and in one piece."_s}},
            QJsonObject{{"rating", 2.5}, {"customer_name", u"Lena"_s}}};
        // On a clear image: the window's ground (which the text size's palette changes) stays
        // out of it.
        const auto painted = [](DriverReviewList &list, int width) {
            // The list gets exactly the height its width asks for, so all cards are in the picture
            // and both have their text laid out.
            list.resize(width, list.heightForWidth(width));
            QImage image(list.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // With no flags set, the window's background is left out of the picture.
            list.render(&image, {}, {}, QWidget::RenderFlags());
            return image;
        };
        // The setting alone changes nothing on screen; apply() carries it over to the scale the
        // texts use.
        const auto useTextSize = [](const QString &size) {
            AppSettings::instance().setRoventoTextSize(size);
            AppearanceController::instance().apply();
        };
        // Runs also when a failed check leaves the test early. init() resets the settings but does
        // not apply them, so the large text would otherwise reach later tests.
        const auto restoreTextSize = qScopeGuard([&] { useTextSize(u"Medium"_s); });
        DriverReviewList kept(reviews, {});
        const QImage first = painted(kept, 420);
        // Makes sure that there is kept text to go stale. Without it the second painting would
        // prove nothing.
        QCOMPARE(kept.rowsWithKeptText().size(), 2);
        int width = 420;
        if (change == "textSize"_L1) {
            useTextSize(u"Large"_s);
            // Shows that the change took effect, so that a difference in the pictures can come
            // from the text size.
            QVERIFY(AppearanceController::instance().textScale() > 1.0);
        } else {
            width = 300;
        }
        const QImage again = painted(kept, width);
        // Built after the change and never painted, so it has nothing kept and gives the picture
        // to compare with.
        DriverReviewList fresh(reviews, {});
        QVERIFY(again != first);
        QCOMPARE(again, painted(fresh, width));
    }

    void reviewDetail()
    {
        // The content is built without a parent, so the test owns it and deletes it.
        std::unique_ptr<QWidget> detail(DriverReviewViews::reviewDetailContent(
            QJsonObject{{"rating", 4.5}, {"comment", "Fine"}, {"created_at", "nonsense"}}));
        QCOMPARE(detail->findChild<VelkaroText *>(u"driverReviewDetailRating"_s)->text(), u"4.5"_s);
        // Rounded up as in the list: 4.5 fills five stars, while the text keeps the exact 4.5.
        QCOMPARE(detail->findChild<DriverStarRow *>(u"driverReviewDetailStars"_s)->filled(), 5);
        QCOMPARE(detail->findChild<VelkaroText *>(u"driverReviewDetailName"_s)->text(), u"Anonymous"_s);
        // A date that cannot be read gets no label at all, instead of an empty one or the raw
        // text.
        QVERIFY(!detail->findChild<VelkaroText *>(u"driverReviewDetailDate"_s));
        QCOMPARE(detail->findChild<VelkaroText *>(u"driverReviewDetailComment"_s)->text(), u"Fine"_s);
        // Set before the second content is built, which has to show its date in this format.
        AppSettings::instance().selectedDateFormat = u"yyyy-MM-dd"_s;
        std::unique_ptr<QWidget> formatted(DriverReviewViews::reviewDetailContent(
            QJsonObject{{"created_at", "2025-01-29T20:00:00Z"}}));
        QCOMPARE(formatted->findChild<VelkaroText *>(u"driverReviewDetailDate"_s)->text(), u"2025-01-29"_s);
        // A review without a rating shows "0" and no filled star.
        QCOMPARE(formatted->findChild<VelkaroText *>(u"driverReviewDetailRating"_s)->text(), u"0"_s);
        QCOMPARE(formatted->findChild<DriverStarRow *>(u"driverReviewDetailStars"_s)->filled(), 0);
    }

    void signOutFromTheCard()
    {
        RoventoAccountPage *page = openPage();
        QVERIFY(waitUntil([&] { return settled(page); }));
        // One more stored key, so that the check for no keys at the end covers more than the
        // identity.
        fakes.preferences->setString(u"stored_accounts"_s, u"[]"_s);
        // Forgets the page's own loads, so the zero at the end means that signing out sends no
        // request.
        backend->clearRequests();
        click(page->findChild<QWidget *>(u"driverSignOutRow"_s));
        QVERIFY(waitUntil([&] { return findInWindow<QWidget>(u"driverSignOutSheet"_s) != nullptr; }));
        // The confirmation changes neither the header nor the shell's flag.
        QVERIFY(!page->state()->_isHeaderHidden);
        QCOMPARE(DriverSignals::bottomSheetOpenNotifier().value(), false);
        auto *confirm = findInWindow<VelkaroButton>(u"driverConfirmSignOut"_s);
        click(confirm);
        click(confirm);   // a second press while the sheet leaves does nothing more
        QVERIFY(waitUntil([&] { return findInWindow<QWidget>(u"/login"_s) != nullptr; }));
        // The account page is no longer below the login page, so there is no way back into the
        // closed session.
        QCOMPARE(navigator->routeNames(), QStringList{u"/login"_s});
        QCOMPARE(backend->requests().size(), 0);
        // All stored preferences are gone, and the token in the secure store with them.
        QCOMPARE(fakes.preferences->keys(), QStringList());
        QVERIFY(fakes.secureStore->secrets.isEmpty());
        // Two presses on the button, one heavy feedback: the second press was not taken as another
        // sign-out.
        QCOMPARE(fakes.haptics->events.count(u"heavy"_s), 1);
    }

    void cancelKeepsTheSession()
    {
        RoventoAccountPage *page = openPage();
        QVERIFY(waitUntil([&] { return settled(page); }));
        click(page->findChild<QWidget *>(u"driverSignOutRow"_s));
        QVERIFY(waitUntil([&] { return findInWindow<QWidget>(u"driverCancelSignOut"_s) != nullptr; }));
        click(findInWindow<QWidget>(u"driverCancelSignOut"_s));
        // Cancelling closes the confirmation and nothing more: the username and the token are
        // still stored.
        QVERIFY(waitUntil([&] { return findInWindow<QWidget>(u"driverSignOutSheet"_s) == nullptr; }));
        QCOMPARE(fakes.preferences->string(u"username"_s), std::optional<QString>(u"dario"_s));
        QCOMPARE(fakes.secureStore->secrets.value(u"auth_token"_s), u"tok-drv"_s);
    }

    void closedMidRequestShowsNothing()
    {
        backend->on("GET", "/api/rovento/profile/:username").delay(200ms).reply(200, QJsonObject{{"success", true}, {"user", driver}});
        RoventoAccountPage *page = openPage();
        // Both loads, profile and reviews, must be out before the page closes; the profile's
        // answer is held back meanwhile.
        QVERIFY(backend->waitForRequests(2));
        // A QPointer becomes null when its object is deleted, so it shows whether the page really
        // went with the window.
        QPointer<RoventoAccountPage> watched(page);
        window.reset();
        QVERIFY(!watched);
        // The loads outlive the page and have to come to an end by themselves, without it.
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
        QCOMPARE(DriverSignals::bottomSheetOpenNotifier().value(), false);
    }
};

// Supplies main() and runs the private slots as tests. The .moc after it is needed because the
// Q_OBJECT class stands in a .cpp file.
QTEST_MAIN(TestDriverAccountPage)
#include "tst_driver_account_page.moc"
