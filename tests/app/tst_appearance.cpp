/*
 * Tests how changes of theme, text size and language reach a window that is already open. A
 * setting is changed through AppSettings, AppearanceController applies it after the current event,
 * and the checks therefore poll with the QTRY macros before they look at the widgets. Each test
 * gets a new app on a fake platform from init(). AppSettings is a single object that outlives the
 * tests, so cleanup() puts its values back.
 */
#include "main.h"
#include "shared/appearance/appearance_controller.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include "support/fake_platform.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScroller>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <thread>

class TestAppearance : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<QWidget> window;
    // Belongs to the window that init() builds and is stale once cleanup() has destroyed that
    // window.
    MyApp *app = nullptr;

    QWidget *openPage() const { return app->navigator()->currentPage(); }
    // A looked-up text of the sign-in screen: its Sign In button.
    static QString signInText(const QWidget *page)
    {
        // A missing page or button gives an empty string, so a comparison fails with a message
        // instead of crashing.
        const auto *button = page ? page->findChild<VelkaroButton *>(QStringLiteral("signInButton")) : nullptr;
        return button ? button->label() : QString();
    }
    static double pointSize(const QWidget *widget) { return widget->font().pointSizeF(); }
    // QFont reports a pixel size of -1 when the font was set in points, so the size is read in
    // whichever unit is in use. Compare only results that share a unit.
    static double textSize(const VelkaroText *text)
    {
        const QFont font = text->currentFont();
        return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    }

private slots:
    void init()
    {
        // The fakes and the stored flag must be in place before MyApp is built, because the first
        // page depends on them.
        fakes = FakePlatform::install();
        fakes.preferences->setBoolean(QStringLiteral("onboarding_completed"), true);   // LoginPage first
        AppSettings::instance().resetForTesting();
        window = std::make_unique<QWidget>();
        app = new MyApp(window.get());
        window->resize(1400, 900);
        window->show();
        // The navigator may appear only after some events have run, so it is polled for before the
        // page is checked.
        QTRY_VERIFY(app->navigator() != nullptr);
        QCOMPARE(openPage()->objectName(), QStringLiteral("LoginPage"));
    }
    void cleanup()
    {
        // The window goes first, so that putting the settings back has no screens left to update.
        window.reset();
        AppSettings::instance().setSelectedTheme(QStringLiteral("System"));
        AppSettings::instance().setRoventoTextSize(QStringLiteral("Medium"));
        AppSettings::instance().setSelectedLanguage(QStringLiteral("System"));
        // Runs the apply that the setters above have queued; otherwise it could fall into the next
        // test and spoil its count of applies.
        QCoreApplication::processEvents();
        // processEvents() leaves out deferred deletions, so they are delivered explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void textScaleFactors_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("factor");
        QTest::newRow("Small") << "Small" << 0.85;
        QTest::newRow("Medium") << "Medium" << 1.0;
        QTest::newRow("Large") << "Large" << 1.15;
        QTest::newRow("Extra Large") << "Extra Large" << 1.3;
        // The stored name must match exactly: a wrong case, an empty string and an unknown name
        // all fall back to 1.0.
        QTest::newRow("wrong case") << "extra large" << 1.0;
        QTest::newRow("empty") << "" << 1.0;
        QTest::newRow("unknown") << "Huge" << 1.0;
    }
    void textScaleFactors()
    {
        QFETCH(QString, stored);
        QFETCH(double, factor);
        QCOMPARE(textScaleFactor(stored), factor);
    }

    void textScaleAppliesLiveToTheOpenScreen_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("factor");
        QTest::newRow("Extra Large") << "Extra Large" << 1.3;
        QTest::newRow("Small") << "Small" << 0.85;
        QTest::newRow("unknown") << "Gigantic" << 1.0;
    }
    // Follows one label through a change of scale, then opens a second page to show that new
    // widgets start at the same scale as the ones already restyled.
    void textScaleAppliesLiveToTheOpenScreen()
    {
        QFETCH(QString, stored);
        QFETCH(double, factor);
        // The sign-in title is 24 px at a text scale of 1.
        const VelkaroText *title = openPage()->findChild<VelkaroText *>(QStringLiteral("title"));
        QVERIFY(title);
        const double base = textSize(title);
        // Ties the starting size to the theme's own 24 px font, read in the same unit as
        // textSize() uses, so that a wrong starting scale is noticed before anything is changed.
        QCOMPARE(base, VelkaroTheme::font(24).pixelSize() > 0 ? double(VelkaroTheme::font(24).pixelSize()) : VelkaroTheme::font(24).pointSizeF());

        AppSettings::instance().setRoventoTextSize(stored);
        // After the current event, not inside the setter.
        QCOMPARE(textSize(title), base);
        QTRY_COMPARE(AppearanceController::instance().textScale(), factor);
        // Font sizes may be rounded to whole pixels, hence the tolerance of 1: 24 at a factor of
        // 1.3 is 31.2, and at 0.85 it is 20.4.
        QVERIFY(qAbs(textSize(title) - base * factor) <= 1);

        // A page opened afterwards comes up at the same scale (its titles are 28 px).
        app->navigator()->pushNamed(QStringLiteral("/register"));
        const VelkaroText *pageTitle = openPage()->findChild<VelkaroText *>(QStringLiteral("pageTitle"));
        QVERIFY(pageTitle);
        // Scales the measured 24 px title up to 28 px first: at a factor of 1.3 the expected size
        // is 24 * 28 / 24 * 1.3 = 36.4.
        QVERIFY(qAbs(textSize(pageTitle) - base * 28 / 24 * factor) <= 1);
    }

    void themeFollowsTheSetting_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("systemDark");
        // The expected outcome, which differs from systemDark only where the theme names a side
        // itself.
        QTest::addColumn<bool>("dark");
        QTest::newRow("Dark on a light system") << "Dark" << false << true;
        QTest::newRow("Light on a dark system") << "Light" << true << false;
        QTest::newRow("System, dark") << "System" << true << true;
        QTest::newRow("System, light") << "System" << false << false;
        QTest::newRow("unknown follows the system") << "Sepia" << true << true;
    }
    void themeFollowsTheSetting()
    {
        QFETCH(QString, theme);
        QFETCH(bool, systemDark);
        QFETCH(bool, dark);
        // Set before the first change of theme, because the rows that follow the system read it
        // when the theme is applied.
        fakes.deviceLocale->dark = systemDark;
        // Start from the opposite theme, so the change is visible.
        AppSettings::instance().setSelectedTheme(dark ? QStringLiteral("Light") : QStringLiteral("Dark"));
        // The opposite theme must really be applied before the next change. Without this wait both
        // changes would fall into one apply, and the test could pass without any switch.
        QTRY_COMPARE(AppearanceController::instance().isDark(), !dark);

        AppSettings::instance().setSelectedTheme(theme);
        QTRY_COMPARE(AppearanceController::instance().isDark(), dark);
        const QColor expected = dark ? QColor(Qt::black) : QColor(Qt::white);
        QCOMPARE(openPage()->palette().color(QPalette::Window), expected);
        QCOMPARE(openPage()->palette().color(QPalette::WindowText), dark ? QColor(Qt::white) : QColor(Qt::black));
        QCOMPARE(AppSettings::instance().isLightMode(openPage()), !dark);
    }

    void themeChangeFadesFromTheOldPicture()
    {
        // The fake clock shrinks the 200 ms fade; without a change of theme nothing fades.
        QTRY_VERIFY(!window->findChild<QWidget *>(QStringLiteral("themeTransition")));
        AppSettings::instance().setRoventoTextSize(QStringLiteral("Large"));
        QTRY_COMPARE(AppearanceController::instance().textScale(), 1.15);
        // A change of text size alone goes through the same apply but must not start a fade.
        QVERIFY(!window->findChild<QWidget *>(QStringLiteral("themeTransition")));

        AppSettings::instance().setSelectedTheme(QStringLiteral("Dark"));
        QTRY_VERIFY(AppearanceController::instance().isDark());
        // Looked up right after the theme has turned, without another wait, because the fade is
        // short and removes itself.
        auto *fade = window->findChild<QWidget *>(QStringLiteral("themeTransition"));
        QVERIFY(fade != nullptr);
        // The overlay covers the whole window, so it has to let clicks through to the page beneath
        // while it fades.
        QVERIFY(fade->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(fade->geometry(), window->rect());
        QTRY_VERIFY(!window->findChild<QWidget *>(QStringLiteral("themeTransition")));
    }

    void scrollAreasScrollByMouseDrag()
    {
        // Both widgets are made after the app is up, which shows that the drag scrolling also
        // reaches scroll areas that are added later.
        auto *list = new QListWidget(openPage());
        auto *text = new QPlainTextEdit(openPage());
        list->show();
        text->show();
        QVERIFY(QScroller::hasScroller(list->viewport()));
        QVERIFY2(!QScroller::hasScroller(text->viewport()), "dragging in text selects it");
    }

    void severalChangesInOneEventApplyOnce()
    {
        QSignalSpy applied(&AppearanceController::instance(), &AppearanceController::applied);
        AppSettings::instance().setSelectedTheme(QStringLiteral("Dark"));
        AppSettings::instance().setRoventoTextSize(QStringLiteral("Large"));
        AppSettings::instance().setSelectedLanguage(QStringLiteral("fr_FR"));
        // Nothing is applied inside the setters; the three changes wait for the event loop and are
        // then handled together.
        QCOMPARE(applied.count(), 0);
        QTRY_COMPARE(applied.count(), 1);
        // Gives a second, unwanted apply the time to arrive before the count is checked again.
        QTest::qWait(5);
        QCOMPARE(applied.count(), 1);
    }

    void languageSwitchRetranslatesTheOpenScreen()
    {
        const QString english = signInText(openPage());
        QCOMPARE(english, AppLocalizations(QLocale(QLocale::English)).tr(u"signIn"));
        const QString german = AppLocalizations(QLocale(QLocale::German, QLocale::Germany)).tr(u"signIn");
        // Guards the test itself: if the German text were missing and English came back, the
        // comparison after the switch would prove nothing.
        QVERIFY(german != english);

        AppSettings::instance().setSelectedLanguage(QStringLiteral("de_DE"));
        QTRY_COMPARE(signInText(openPage()), german);
        QCOMPARE(window->windowTitle(),
                 AppLocalizations(QLocale(QLocale::German, QLocale::Germany)).tr(u"penviraRavevidi"));

        // A screen below the top, hidden meanwhile, is retranslated as well.
        app->navigator()->pushNamed(QStringLiteral("/register"));
        // Searched from the app, since currentPage() is now the registration page.
        auto *login = app->findChild<QWidget *>(QStringLiteral("LoginPage"));
        AppSettings::instance().setSelectedLanguage(QStringLiteral("System"));
        QTRY_COMPARE(signInText(login), english);
    }

    void qtsOwnTextsFollowTheLanguage()
    {
        QLineEdit field(window.get());
        int languageChanges = 0;
        // Counts the language changes that reach the field. The filter returns false, so the field
        // still handles each event itself.
        struct Counter : QObject {
            int *count;
            explicit Counter(int *c) : count(c) {}
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::LanguageChange)
                    ++*count;
                return false;
            }
        } counter(&languageChanges);
        field.installEventFilter(&counter);

        AppSettings::instance().setSelectedLanguage(QStringLiteral("de_DE"));
        QTRY_COMPARE(QLocale().name(), QStringLiteral("de_DE"));
        // These texts come from Qt's own translations, looked up by Qt's class names as context,
        // and not from AppLocalizations.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
        QCOMPARE(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Rückgängig"));
        // QApplication posts the change to each window, which hands it on to its children.
        QTRY_COMPARE(languageChanges, 1);
        // Delivers whatever is still queued, so that a second LanguageChange would show up in the
        // count.
        QCoreApplication::processEvents();
        QCOMPARE(languageChanges, 1);   // one re-translation per switch

        AppSettings::instance().setSelectedLanguage(QStringLiteral("fr_FR"));
        QTRY_COMPARE(QLocale().name(), QStringLiteral("fr_FR"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));

        AppSettings::instance().setSelectedLanguage(QStringLiteral("en_US"));
        QTRY_COMPARE(QLocale().name(), QStringLiteral("en_US"));
        // After German and French the English text has to come back, so no earlier translation may
        // stay installed.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    }

    // Qt's network thread translates its socket errors whenever they happen: a language switch
    // meanwhile must not pull the translation file from under it (a crash under load before).
    void languageSwitchWhileAnotherThreadTranslates()
    {
        // Both are atomic because the reader thread and the test thread use them at the same time.
        std::atomic<bool> done{false};
        std::atomic<int> lookups{0};
        std::thread reader([&] {
            while (!done) {
                (void)QCoreApplication::translate("QAbstractSocket", "Connection refused");
                (void)QCoreApplication::translate("QPlatformTheme", "Cancel");
                ++lookups;
            }
        });
        // German comes last because the final check expects its word for Cancel.
        const QStringList languages{QStringLiteral("fr_FR"), QStringLiteral("en_US"), QStringLiteral("es_ES"),
                                    QStringLiteral("de_DE")};
        // Eight rounds of four languages make 32 switches, each one waited for, while the reader
        // keeps looking texts up.
        for (int round = 0; round < 8; ++round) {
            for (const QString &language : languages) {
                AppSettings::instance().setSelectedLanguage(language);
                QTRY_COMPARE(QLocale().name(), language);
            }
        }
        // The flag must be set before join(), or the reader would loop on and join() would never
        // return. The join has to come before the end of the test, as the thread uses its local
        // variables.
        done = true;
        reader.join();
        // Shows that the reader really did look texts up during the switches.
        QVERIFY(lookups > 0);
        // The last switch's texts are the ones in force.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    }

    void unservedLanguageShowsEnglish()
    {
        fakes.deviceLocale->locale = QLocale(QLocale::Japanese, QLocale::Japan);
        AppSettings::instance().setSelectedLanguage(QStringLiteral("System"));
        AppSettings::instance().setSelectedTheme(QStringLiteral("Dark"));   // force an apply
        // The whole locale falls back to US English, not just the texts, so an unserved system
        // language does not leave a mixture.
        QTRY_COMPARE(AppearanceController::instance().locale(), QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(signInText(openPage()), AppLocalizations(QLocale(QLocale::English)).tr(u"signIn"));
    }
};

// The generated main() makes the QApplication that widgets need and runs the private slots; a slot
// whose name ends in _data supplies the rows for its namesake and is not a test itself.
QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"

