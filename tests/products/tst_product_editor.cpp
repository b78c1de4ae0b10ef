// The six-step product editor in a sheet of the desktop panel: moving between the steps and
// what each step draws and writes (variants, pictures through the fake picker, pricing, the
// nutrition basis, shipping with its temperature limits, the publication status), and the
// save in every outcome: 200, 201, a refusal with or without JSON, a time-out and no session.
#include "config/api_config.h"
#include "modules/ravevidi/products/product_editor.h"
#include "modules/ravevidi/products/product_image_view.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/desktop_sheet_navigator.h"
#include "shared/widgets/penvira_desktop_layout.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_switch.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_value_slider.h"
#include "support/fake_image_picker.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/navigation_helpers.h"
#include "support/test_images.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Controller = PenviraDesktopSheetStackController;

namespace {

// A literal that does not parse, or whose top level is no object, gives an empty object instead of
// an error, so a slip in a test's JSON shows up only as missing values later on.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// An empty string stands for no banner at all, for a banner of another type and for one with an
// empty message. The tests therefore wait for a non-empty text, or for the exact text when an
// earlier banner may still be up.
QString bannerText()
{
    auto *banner = qobject_cast<TopNotificationWidget *>(TopNotification::currentBanner());
    return banner ? banner->message() : QString();
}

// The step is drawn anew by the action before: its layout is settled before the click.
void click(QWidget *widget)
{
    // QVERIFY leaves only this helper when it fails: the failure is recorded and the null pointer
    // is not clicked, but the calling test goes on with its next line.
    QVERIFY(widget);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Collects the descendants of type T with this object name that are not hidden anywhere between
// themselves and the window, in the order in which findChildren walks the tree. A null name
// matches every T, which is how the picture views are found. The list may be empty, and first() or
// at() on an empty list asserts, so callers expecting nothing test isEmpty() or size().
template<typename T = QWidget>
QList<T *> named(const QWidget *root, const QString &name)
{
    QList<T *> shown;
    for (T *child : root->findChildren<T *>(name)) {
        if (child->isVisibleTo(root->window()))
            shown << child;
    }
    return shown;
}

} // namespace

// Each test opens a real editor in a window with a desktop panel, reaches a step by goTo() or by
// clicking, acts on widgets found by object name, and then reads the drafts through variant() or
// the requests through saves(). init() and cleanup() surround every test function and every data
// row, so no test may count on what another left behind.
class TestProductEditor : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    FakeImagePicker *picker = nullptr;
    std::unique_ptr<FakeServer> backend;
    // Owns the widget tree of the current test. The raw host and editor pointers below own
    // nothing, and cleanup() does not clear them, so they may be used only after open() has set
    // them in the same test.
    std::unique_ptr<QWidget> window;
    QWidget *host = nullptr;
    MultiStepProductModal *editor = nullptr;
    // Filled through its address once the sheet opened by open() has closed: completions stays 0
    // while the editor is open and becomes 1 on closing. The value is read only after that; an
    // invalid QVariant means closed without a save, a string is the status that was saved.
    Awaited result;

    // Builds a fresh window with the editor shown as a sheet in its side panel. With no arguments
    // the editor starts as a new product with a single variant; the variants, publication status
    // and id stand for an existing one. It may be called again within a test, as the dismissal
    // test does, and then replaces the window and the editor.
    void open(VariantDrafts::Variants variants = {}, std::optional<QString> status = {},
              std::optional<qint64> id = {})
    {
        NavigatorWindow shown(QSize(1400, 900));
        // Only the ownership moves, not the widget, so shown.navigator can still be used below.
        // The assignment also destroys the window of an earlier open() in the same test.
        window = std::move(shown.window);
        host = new QWidget;
        auto *row = new QHBoxLayout(host);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        row->addWidget(VelkaroBottomSheet::buildDesktopPanelHost(false, 560));
        shown.navigator->push(std::make_unique<Route>(host, RouteSettings{u"/main"_s, {}}));
        settle(*shown.navigator);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        editor = new MultiStepProductModal(true, std::move(variants), std::move(status), id);
        // Cleared before its address is handed over, so that the completions count of an earlier
        // editor does not pass for this one.
        result = {};
        awaitInto(VelkaroBottomSheet::show(host, editor), &result);
        QVERIFY(waitUntil([&] { return editor->isVisible(); }));
    }

    // Asked for again at each use, because a state change can draw the step anew. Widgets taken
    // from it should not be kept across such a change; look them up once more instead.
    QWidget *step() const { return editor->stepContent(); }

    // The sheet opened over the editor, by its object name.
    QWidget *sheetNamed(const QString &name)
    {
        // QVERIFY expands to a plain return, which a function with a return value cannot hold, so
        // the check sits in a void lambda that is called on the spot. If no such sheet appears in
        // time, the failure is recorded and null is returned.
        QWidget *found = nullptr;
        [&] {
            QVERIFY(waitUntil([&] {
                for (QWidget *candidate : window->findChildren<QWidget *>(name)) {
                    // A sheet that is closed but not yet destroyed can still be found by name, so
                    // only a visible one counts.
                    if (candidate->isVisible())
                        found = candidate;
                }
                return found != nullptr;
            }));
        }();
        return found;
    }

    // Jumps to a step from 1 to 6 without the buttons. The steps in between are not drawn, so the
    // defaults they write on drawing stay out of the drafts, and what the main button does on
    // leaving a step does not happen either. The signal is needed because the plain assignment
    // redraws nothing.
    void goTo(int target)
    {
        editor->state()->_currentStep = target;
        emit editor->state()->changed();
    }

    // Returns a copy of the draft as it is now. Changing it does not reach the editor, and a copy
    // taken before an edit does not show that edit, so the tests call this again after each
    // action.
    QJsonObject variant(qsizetype index = 0) const { return editor->state()->variant(index); }

    QList<FakeRequest> saves() const { return backend->requests(QByteArrayView("POST"), u"/api/ravevidi/products"_s); }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        picker = FakeImagePicker::install();
        // Makes the waits of the code under test short: at this scale a time-out of 30 seconds
        // would take about 1.5 s, well inside the 10 s that aSaveTimesOut allows for it.
        fakes.clock->scale = 0.05;
        // The reset has to come before the settings below. Currency and number format are fixed
        // because the tests compare finished texts such as "$10.00", and the token is set each
        // time because withoutASessionNothingIsSent removes it.
        AppSettings::instance().resetForTesting();
        AppSettings::instance().selectedTheme = u"Light"_s;
        AppSettings::instance().roventoCurrency = u"USD"_s;
        AppSettings::instance().setRoventoNumberFormat(u"1,234.56"_s);
        AppSettings::instance().authToken = u"session-tok"_s;
        // The server must exist before the base URL is set, since its origin is only known then.
        // With a new server for each test, saves() counts the requests of that test alone.
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
    }
    void cleanup()
    {
        // The window goes first, and deletions still queued by deleteLater() are carried out at
        // once, so the widgets are gone before the server they talk to. The short wait then lets
        // the event loop run what is left before the next test starts.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend.reset();
        QTest::qWait(20);
    }

    void navigationThroughTheSteps()
    {
        open();
        const QStringList titles{u"Step 1: Product Variants"_s, u"Step 2: Images & Media"_s,
                                 u"Step 3: Pricing & Stock"_s,  u"Step 4: Nutrition & Details"_s,
                                 u"Step 5: Shipping & Location"_s, u"Review & Publish"_s};
        // The progress is the step divided by six, rounded to a whole percent: 1/6 is 16.7 and
        // shows as 17%, 2/6 is 33.3 and shows as 33%.
        const QStringList percents{u"17%"_s, u"33%"_s, u"50%"_s, u"67%"_s, u"83%"_s, u"100%"_s};
        // What each step draws first.
        const QStringList marks{u"variantCard"_s, u"variantImages"_s, u"variantPricing"_s,
                                u"variantDetails"_s, u"shippingSection"_s, u"publishOption"_s};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(editor->state()->_currentStep, i + 1);
            QCOMPARE(editor->stepTitleText(), titles.at(i));
            QCOMPARE(editor->progressText(), percents.at(i));
            QCOMPARE(editor->previousButton()->isVisible(), i > 0);
            QCOMPARE(editor->mainButton()->label(), i == 5 ? u"Save Product"_s : u"Continue Action"_s);
            QVERIFY(step()->findChild<QWidget *>(marks.at(i)));
            // There is no click on the last step, because there the same button saves the product
            // instead of moving on.
            if (i < 5)
                click(editor->mainButton());
        }
        click(editor->previousButton());
        QCOMPARE(editor->state()->_currentStep, 5);
        // Nothing was saved on the way, whatever the steps hold.
        QVERIFY(saves().isEmpty());
    }

    // The mark is put into the state by hand, so the test covers how it is shown and cleared, not
    // how it comes about. It is cleared in two ways: by typing in the field and by leaving the
    // step with the main button.
    void leavingStepFiveClearsTheInvalidFields()
    {
        open();
        goTo(5);
        editor->state()->_invalidFields.insert(u"deliveryTime"_s);
        emit editor->state()->changed();
        QCOMPARE(step()->findChild<VelkaroTextField *>(u"deliveryTimeField"_s)->fillColor().red(), 0xFF);
        // Typing clears the mark.
        QTest::keyClicks(step()->findChild<VelkaroTextField *>(u"deliveryTimeField"_s)->lineEdit(), u"-4"_s);
        QVERIFY(editor->state()->_invalidFields.isEmpty());
        QCOMPARE(VariantDrafts::shipping(variant()).value("deliveryTime"_L1).toString(), u"3-4"_s);
        // Marked a second time, since typing has just cleared it; otherwise the click below would
        // have nothing to clear.
        editor->state()->_invalidFields.insert(u"deliveryTime"_s);
        click(editor->mainButton());
        QCOMPARE(editor->state()->_currentStep, 6);
        QVERIFY(editor->state()->_invalidFields.isEmpty());
    }

    // Esc or the tab's close throw nothing away unasked: an untouched editor closes at once, an
    // edited one asks, keeps everything on "Keep Editing" and closes without a save on "Discard".
    void dismissingAnEditedProductAsksFirst_data()
    {
        QTest::addColumn<bool>("byTabClose");
        QTest::newRow("Esc") << false;
        QTest::newRow("the tab's close") << true;
    }
    void dismissingAnEditedProductAsksFirst()
    {
        QFETCH(bool, byTabClose);
        // The panel shows tabs from two sheets on: a second sheet gives the editor its tab.
        const int sheets = byTabClose ? 2 : 1;
        const auto openEditor = [&] {
            open();
            if (byTabClose)
                VelkaroBottomSheet::show(host, new QWidget);
            QVERIFY(waitUntil([&] { return Controller::instance().count() == sheets; }));
            // The editor was shown first, so it has index 0. It must be the sheet in front before
            // the dismissal, as Esc is sent straight to it and only a visible editor passes the
            // wait below.
            Controller::instance().select(0);
            QVERIFY(waitUntil([&] { return editor->isVisible(); }));
        };
        // The tab's close is sent as the chip's own signal. The chip exists only while two sheets
        // are open, which openEditor has made sure of for that row.
        const auto dismiss = [&] {
            if (byTabClose)
                emit window->findChild<DesktopSheetTabChip *>(u"desktopSheetTab_0"_s)->closeClicked();
            else
                QTest::keyClick(editor, Qt::Key_Escape);
        };
        openEditor();
        dismiss();
        QVERIFY(waitUntil([&] { return result.completions == 1; }));
        QVERIFY(!result.value->isValid());

        // The second round starts from a new window. The wait for the exact sheet count inside
        // openEditor also shows that nothing from the first round is still counted.
        openEditor();
        QTest::keyClicks(named<VelkaroTextField>(step(), u"productTitle"_s).first()->lineEdit(), u"Rye"_s);
        dismiss();
        QWidget *question = sheetNamed(u"discardEditsSheet"_s);
        QCOMPARE(result.completions, 0);
        dismiss();   // a second dismissal while asking opens no second question
        QCOMPARE(window->findChildren<QWidget *>(u"discardEditsSheet"_s).size(), 1);
        // Picks a row of the question by its title. If no title matches, nothing is clicked and
        // the wait that follows fails.
        const auto choose = [&](const QString &title) {
            for (QWidget *row : editor->discardQuestion()->findChildren<QWidget *>(u"choiceRow"_s)) {
                if (row->findChild<VelkaroText *>(u"choiceTitle"_s)->text() == title)
                    click(row);
            }
        };
        choose(u"Keep Editing"_s);
        // The question is counted as a sheet too, so the count returns to its value before the
        // dismissal once the question has closed.
        QVERIFY(waitUntil([&] { return !question->isVisible() && Controller::instance().count() == sheets; }));
        // Time for a completion that comes late: without this pause the check below could pass
        // before a wrong closing had arrived.
        QTest::qWait(50);
        QCOMPARE(result.completions, 0);
        QCOMPARE(variant().value("title"_L1).toString(), u"Rye"_s);

        dismiss();
        sheetNamed(u"discardEditsSheet"_s);
        choose(u"Discard"_s);
        QVERIFY(waitUntil([&] { return result.completions == 1; }));
        QVERIFY(!result.value->isValid());
        // Only the editor has left: no sheet remains in the Esc row, and the second one remains in
        // the tab row.
        QCOMPARE(Controller::instance().count(), sheets - 1);
        QVERIFY(saves().isEmpty());
    }

    // Follows the number of variants from one to three and back to one. A single variant cannot be
    // deleted, and the add tile names the next number while there is one variant but has a general
    // text with three.
    void variantsStep()
    {
        open();
        QCOMPARE(named(step(), u"variantCard"_s).size(), 1);
        QVERIFY(named(step(), u"deleteVariant"_s).isEmpty());
        QCOMPARE(named<VelkaroText>(step(), u"variantHeading"_s).first()->text(), u"Variant 1"_s);
        QWidget *tile = named(step(), u"addVariantTile"_s).first();
        QVERIFY(tile->findChild<VelkaroText *>()->text() == u"Add Variant 2"_s);
        QTest::keyClicks(named<VelkaroTextField>(step(), u"productTitle"_s).first()->lineEdit(), u"Rye"_s);
        QCOMPARE(variant().value("title"_L1).toString(), u"Rye"_s);
        // The heading stays numbered: step 1 heads by name.
        QCOMPARE(named<VelkaroText>(step(), u"variantHeading"_s).first()->text(), u"Variant 1"_s);

        // The tile is looked up for each click, because adding a variant draws the step again.
        click(named(step(), u"addVariantTile"_s).first());
        click(named(step(), u"addVariantTile"_s).first());
        QCOMPARE(editor->state()->variantCount(), 3);
        QCOMPARE(named(step(), u"deleteVariant"_s).size(), 3);
        QCOMPARE(named(step(), u"addVariantTile"_s).first()->findChild<VelkaroText *>()->text(),
                 u"Add Another Variant"_s);
        // The third card stands below the add tile.
        const QList<QWidget *> cards = named(step(), u"variantCard"_s);
        QVERIFY(cards.at(2)->y() > named(step(), u"addVariantTile"_s).first()->y());
        QVERIFY(cards.at(1)->y() < named(step(), u"addVariantTile"_s).first()->y());
        // An added variant gets no unit here; the pricing step writes it when it is drawn, as
        // pricingStep shows.
        QVERIFY(!variant(2).contains("unit"_L1));

        click(named(step(), u"deleteVariant"_s).first());
        QCOMPARE(editor->state()->variantCount(), 2);
        // Deleting the first variant passes the default mark on to the one that moves into its
        // place, so the product does not lose its default.
        QCOMPARE(variant(0).value("isDefault"_L1), QJsonValue(true));
        click(named(step(), u"deleteVariant"_s).first());
        QVERIFY(named(step(), u"deleteVariant"_s).isEmpty());
        QCOMPARE(named(step(), u"addVariantTile"_s).first()->findChild<VelkaroText *>()->text(), u"Add Variant 2"_s);
    }

    void theCategorySheetStoresTheStoredName()
    {
        open({parse(R"({"title": "Odd", "category": "Bakery"})")});
        QCOMPARE(named<VelkaroText>(step(), u"categoryDropdownValue"_s).first()->text(), u"Bakery"_s);
        click(named(step(), u"categoryDropdown"_s).first());
        QWidget *sheet = sheetNamed(u"categorySheet"_s);
        // A category outside the table marks no row.
        QVERIFY(!sheet->findChild<QWidget *>(u"chosenRow"_s));
        QWidget *honey = nullptr;
        for (QWidget *row : sheet->findChildren<QWidget *>(u"choiceRow"_s)) {
            if (row->findChild<VelkaroText *>(u"choiceTitle"_s)->text() == u"Honey"_s)
                honey = row;
        }
        // If the row was not found, honey is still null and click() reports that as the failure.
        click(honey);
        // Each sheet over the editor counts, so a count of 1 means that the category sheet has
        // closed and the editor is alone again.
        QVERIFY(waitUntil([] { return Controller::instance().count() == 1; }));
        QCOMPARE(variant().value("category"_L1).toString(), u"Honey"_s);
        QCOMPARE(editor->state()->_currentStep, 1);
        QCOMPARE(named<VelkaroText>(step(), u"categoryDropdownValue"_s).first()->text(), u"Honey"_s);
    }

    void picturesAreAddedFromThePicker()
    {
        open();
        editor->state()->addVariant();
        goTo(2);
        // Drawing the step gives each variant its list.
        QCOMPARE(variant(1).value("images"_L1), QJsonValue(QJsonArray()));
        QCOMPARE(named(step(), u"noImages"_s).size(), 2);
        // The answer must be queued before the click that starts the pick.
        picker->answers << PickedImage{false, pngBytes(6), {}};
        click(named(step(), u"addImageTile"_s).first()->findChild<VelkaroSurface *>());
        click(sheetNamed(u"imagePickerSheet"_s)->findChild<QWidget *>(u"pickFromGallery"_s));
        QVERIFY(waitUntil([&] { return VariantDrafts::images(variant()).size() == 1; }));
        QCOMPARE(picker->sources, (QList<ImageSource>{ImageSource::photoLibrary}));
        QCOMPARE(picker->sizes, (QList<QSize>{QSize(1024, 1024)}));
        // The stored text is a data URL with the base64 of exactly the bytes picked, so a
        // conversion on the way would fail this check.
        QCOMPARE(VariantDrafts::images(variant()).first().toString(),
                 u"data:image/jpeg;base64,"_s + QString::fromLatin1(pngBytes(6).toBase64()));
        QVERIFY(waitUntil([] { return Controller::instance().count() == 1; }));
        QCOMPARE(named<VelkaroText>(step(), u"imageCounter"_s).first()->text(), u"1/5"_s);
        QVERIFY(named<ProductImageView>(step(), QString()).first()->showsPicture());

        // A cancel changes nothing and says nothing; an error says so.
        click(named(step(), u"addImageTile"_s).first()->findChild<VelkaroSurface *>());
        click(sheetNamed(u"imagePickerSheet"_s)->findChild<QWidget *>(u"pickFromCamera"_s));
        // No answer is queued for this pick, and the test counts on the fake to treat that as a
        // cancel. The recorded source proves that the picker was really asked, and the pause gives
        // a wrong banner time to appear.
        QVERIFY(waitUntil([&] { return picker->sources.size() == 2; }));
        QTest::qWait(30);
        QCOMPARE(VariantDrafts::images(variant()).size(), 1);
        QVERIFY(bannerText().isEmpty());
        picker->answers << PickedImage{false, {}, u"No camera found"_s};
        // Called directly, without the sheet, with the handle of the variant instead of its index.
        // The source decides the wording: "take photo" for the camera, "pick image" for the
        // library. The second wait compares the whole text, since the first banner may still be
        // showing.
        editor->_pickImage(editor->state()->variantHandle(0), ImageSource::camera);
        QVERIFY(waitUntil([] { return bannerText() == u"Failed to take photo: No camera found"_s; }));
        picker->answers << PickedImage{false, {}, u"unreadable"_s};
        editor->_pickImage(editor->state()->variantHandle(1), ImageSource::photoLibrary);
        QVERIFY(waitUntil([] { return bannerText() == u"Failed to pick image: unreadable"_s; }));
        QCOMPARE(VariantDrafts::images(variant(1)).size(), 0);
    }

    // The limit of five holds for adding, not for what a product already has. Four pictures leave
    // room for one more; with seven, five tiles are drawn and the add tile is gone, while the
    // counter says "7/5" and the list keeps all seven.
    void theLimitOfFivePictures()
    {
        const QString good = u"data:image/png;base64,"_s + QString::fromLatin1(pngBytes(4).toBase64());
        // The fourth entry has a data URL prefix but no valid base64 behind it, so it cannot be
        // drawn. It still counts towards the limit.
        QJsonArray four{good, good, good, u"data:image/png;base64,%%%"_s};
        QJsonObject withFour{{u"title"_s, u"Four"_s}, {u"images"_s, four}};
        QJsonArray seven;
        for (int i = 0; i < 7; ++i)
            seven.append(good);
        QJsonObject withSeven{{u"title"_s, u"Seven"_s}, {u"images"_s, seven}};
        open({withFour, withSeven});
        goTo(2);
        const QList<QWidget *> blocks = named(step(), u"variantImages"_s);
        QCOMPARE(named(blocks.at(0), u"imageTile"_s).size(), 4);
        QCOMPARE(named(blocks.at(0), u"addImageTile"_s).size(), 1);
        QCOMPARE(blocks.at(0)->findChild<VelkaroText *>(u"imageCounter"_s)->text(), u"4/5"_s);
        // A damaged picture shows the warning and stays in the list.
        QVERIFY(!named<ProductImageView>(blocks.at(0), QString()).last()->showsPicture());
        QCOMPARE(named(blocks.at(1), u"imageTile"_s).size(), 5);
        QVERIFY(named(blocks.at(1), u"addImageTile"_s).isEmpty());
        QCOMPARE(blocks.at(1)->findChild<VelkaroText *>(u"imageCounter"_s)->text(), u"7/5"_s);

        picker->answers << PickedImage{false, pngBytes(4), {}} << PickedImage{false, pngBytes(4), {}};
        // waitFor runs the event loop until the coroutine has ended, so the next line sees its
        // effect. The first pick takes the list from 4 to 5, and the second leaves it at 5.
        QCoro::waitFor(editor->_pickImage(editor->state()->variantHandle(0), ImageSource::photoLibrary));
        QCOMPARE(VariantDrafts::images(variant(0)).size(), 5);
        QCoro::waitFor(editor->_pickImage(editor->state()->variantHandle(0), ImageSource::photoLibrary));
        QCOMPARE(VariantDrafts::images(variant(0)).size(), 5);
        QCOMPARE(named(named(step(), u"variantImages"_s).at(0), u"addImageTile"_s).size(), 0);

        click(named(named(step(), u"variantImages"_s).at(1), u"removeImage"_s).first());
        // One of the five drawn pictures is removed, and the list goes from 7 to 6: the two that
        // were not drawn are kept.
        QCOMPARE(VariantDrafts::images(variant(1)).size(), 6);
    }

    // A pick can end after its variant has gone. The handle then matches no variant, whereas an
    // index could point at another one; the picture must not end up in the variant that is left.
    void aPictureForAVariantRemovedMeanwhileIsDropped()
    {
        open();
        editor->state()->addVariant();
        const qint64 second = editor->state()->variantHandle(1);
        editor->state()->removeVariant(1);
        picker->answers << PickedImage{false, pngBytes(4), {}};
        QCoro::waitFor(editor->_pickImage(second, ImageSource::photoLibrary));
        QCOMPARE(VariantDrafts::images(variant(0)).size(), 0);
    }

    void pricingStep()
    {
        open({parse(R"({"title": "Loaf", "price": 12, "stock": 4})"), VariantDrafts::addedVariant()});
        goTo(3);
        // The added variant had no unit before; drawing the step writes the defaults for it, also
        // for a variant that nobody has touched.
        QCOMPARE(variant(1).value("unit"_L1).toString(), u"gram"_s);
        QCOMPARE(variant(1).value("dailyProductionEnabled"_L1), QJsonValue(false));
        QCOMPARE(variant(1).value("minOrder"_L1).toInt(), 1);
        QLineEdit *price = named<VelkaroTextField>(step(), u"priceField"_s).first()->lineEdit();
        // The price starts in the formatter's form: a keystroke appends a digit to it.
        QCOMPARE(price->text(), u"12.00"_s);
        price->setCursorPosition(price->text().size());
        QTest::keyClicks(price, u"3"_s);
        // The field reads its digits as hundredths. "12.00" with a 3 behind it has the digits
        // 12003, which is 120.03. Emptying the field gives "0.00", and typing 2, 5, 0 then runs
        // through 0.02 and 0.25 to 2.50.
        QCOMPARE(price->text(), u"120.03"_s);
        QCOMPARE(variant().value("price"_L1).toDouble(), 120.03);
        price->selectAll();
        QTest::keyClick(price, Qt::Key_Backspace);
        QCOMPARE(price->text(), u"0.00"_s);
        QCOMPARE(variant().value("price"_L1).toDouble(), 0.0);
        QTest::keyClicks(price, u"250"_s);
        QCOMPARE(variant().value("price"_L1).toDouble(), 2.5);

        QLineEdit *stock = named<VelkaroTextField>(step(), u"stockField"_s).first()->lineEdit();
        stock->selectAll();
        QTest::keyClicks(stock, u"4x"_s);
        // The letter does not get into the number: "4x" stores 4. An emptied minimum order below
        // stores 0 and not the default 1.
        QCOMPARE(variant().value("stock"_L1).toInteger(), 4);
        QLineEdit *minOrder = named<VelkaroTextField>(step(), u"minOrderField"_s).first()->lineEdit();
        minOrder->selectAll();
        QTest::keyClick(minOrder, Qt::Key_Backspace);
        QCOMPARE(variant().value("minOrder"_L1).toInteger(), 0);
        // The calculated values follow the stored ones at the next redraw.
        emit editor->state()->changed();
        // 2.50 times a stock of 4. Only the first of the two variants has a price and a stock, so
        // there is one block of calculated values.
        QCOMPARE(named<VelkaroText>(step(), u"totalValue"_s).first()->text(), u"$10.00"_s);
        QCOMPARE(named(step(), u"calculatedValues"_s).size(), 1);

        // Unlimited availability replaces the stock: the stored number goes to 0, its field is
        // disabled and the total shows infinity. It also brings up the daily production block, for
        // this variant only, whose field stays disabled until its own switch is on.
        click(named<VelkaroSwitch>(step(), u"alwaysAvailableSwitch"_s).first());
        QCOMPARE(variant().value("alwaysAvailable"_L1), QJsonValue(true));
        QCOMPARE(variant().value("stock"_L1).toInteger(), 0);
        QVERIFY(!named<VelkaroTextField>(step(), u"stockField"_s).first()->lineEdit()->isEnabled());
        QCOMPARE(named<VelkaroText>(step(), u"totalValue"_s).first()->text(), u"∞ (Always Available)"_s);
        QCOMPARE(named(step(), u"dailyProductionBlock"_s).size(), 1);
        QVERIFY(!named<VelkaroTextField>(step(), u"dailyProductionField"_s).first()->lineEdit()->isEnabled());
        click(named<VelkaroSwitch>(step(), u"dailyProductionSwitch"_s).first());
        QLineEdit *daily = named<VelkaroTextField>(step(), u"dailyProductionField"_s).first()->lineEdit();
        QVERIFY(daily->isEnabled());
        daily->selectAll();
        QTest::keyClicks(daily, u"2000"_s);
        // The amount is typed in hundredths like the price, so 2000 becomes 20.00. With the price
        // of 2.50 that gives the daily revenue of $50.00 checked below.
        QCOMPARE(variant().value("dailyProduction"_L1).toDouble(), 20.0);
        emit editor->state()->changed();
        QCOMPARE(named<VelkaroText>(step(), u"dailyRevenue"_s).first()->text(), u"$50.00"_s);
        QCOMPARE(named<VelkaroText>(step(), u"dailyProductionValue"_s).first()->text(), u"20.00 gram/day"_s);
        click(named<VelkaroSwitch>(step(), u"dailyProductionSwitch"_s).first());
        // Switching daily production off resets the stored amount to 0 and takes the revenue line
        // away, so the old amount cannot be sent with the product.
        QCOMPARE(variant().value("dailyProduction"_L1).toDouble(), 0.0);
        QVERIFY(named(step(), u"dailyRevenue"_s).isEmpty());

        click(named(step(), u"unitDropdown"_s).first());
        QWidget *sheet = sheetNamed(u"unitSheet"_s);
        // The unit shown so far is "gram", which matches none of the rows, so no row is marked as
        // chosen. The second row is "kg".
        QVERIFY(!sheet->findChild<QWidget *>(u"chosenRow"_s));
        click(sheet->findChildren<QWidget *>(u"choiceRow"_s).at(1));
        QVERIFY(waitUntil([&] { return variant().value("unit"_L1).toString() == u"kg"_s; }));
        QCOMPARE(named<VelkaroText>(step(), u"unitDropdownValue"_s).first()->text(), u"kg"_s);
    }

    void nutritionStep()
    {
        open();
        editor->state()->addVariant();
        goTo(4);
        // Without a title of its own, a variant is headed by its number. The default basis checked
        // next was written when the step was drawn.
        QCOMPARE(named<VelkaroText>(step(), u"variantName"_s).last()->text(), u"Variant 2"_s);
        QCOMPARE(variant(1).value("nutrition"_L1).toObject().value("servingSize"_L1).toString(), u"per100g"_s);
        QWidget *first = named(step(), u"variantDetails"_s).first();
        QCOMPARE(named<VelkaroTextField>(first, u"nutrition_energy_kj"_s).first()->lineEdit()->placeholderText(),
                 u"kJ per 100g"_s);
        QCOMPARE(named<VelkaroTextField>(first, u"nutrition_salt"_s).first()->lineEdit()->placeholderText(),
                 u"g per 100g"_s);
        QTest::keyClicks(named<VelkaroTextField>(first, u"nutrition_salt"_s).first()->lineEdit(), u"1999"_s);
        // Digits fill in from the right as in the price field, so 1999 gives 19.99, but nutrition
        // values are stored as text and not as a number.
        QCOMPARE(variant().value("nutrition"_L1).toObject().value("salt"_L1).toString(), u"19.99"_s);
        QTest::keyClicks(named<VelkaroTextField>(first, u"detail_origin"_s).first()->lineEdit(), u"Italy"_s);
        QCOMPARE(variant().value("additionalDetails"_L1).toObject().value("origin"_L1).toString(), u"Italy"_s);

        click(named<VelkaroSwitch>(named(step(), u"variantDetails"_s).last(), u"organicSwitch"_s).first());
        QCOMPARE(variant(1).value("additionalDetails"_L1).toObject().value("organic"_L1), QJsonValue(true));
        // Both variants hold their own details: the switch in the last block must not change the
        // first.
        QCOMPARE(variant(0).value("additionalDetails"_L1).toObject().value("organic"_L1), QJsonValue(false));

        click(named(named(step(), u"variantDetails"_s).first(), u"servingSizeChip"_s).first());
        QWidget *sheet = sheetNamed(u"servingSizeSheet"_s);
        click(sheet->findChildren<QWidget *>(u"choiceRow"_s).first());
        QVERIFY(waitUntil([&] { return variant().value("nutrition"_L1).toObject().value("servingSize"_L1) == u"none"_s; }));
        // The choice has drawn the step again, so the block is fetched anew before it is searched.
        first = named(step(), u"variantDetails"_s).first();
        QCOMPARE(named(first, u"nutritionDisabled"_s).size(), 1);
        QVERIFY(named(first, u"nutrition_salt"_s).isEmpty());
        // With the basis "none" the fields are no longer drawn, but the value typed earlier stays
        // in the draft.
        QCOMPARE(variant().value("nutrition"_L1).toObject().value("salt"_L1).toString(), u"19.99"_s);
    }

    void shippingStep()
    {
        open();
        goTo(5);
        const QJsonObject shipping = VariantDrafts::shipping(variant());
        QCOMPARE(shipping.value("temperature_min"_L1).toDouble(), 2.0);
        // The chip shows EXW although nothing is stored. The key appears in the draft only after a
        // choice in the sheet, as the check for DDP further down shows.
        QVERIFY(!shipping.contains("incoterm"_L1));
        QCOMPARE(named<VelkaroText>(step(), u"incotermChipValue"_s).first()->text(), u"EXW"_s);
        QCOMPARE(named<VelkaroText>(step(), u"temperatureUnitChipValue"_s).first()->text(), u"°C"_s);
        QCOMPARE(named<VelkaroTextField>(step(), u"deliveryTimeField"_s).first()->text(), u"3"_s);
        auto *minSlider = named<VelkaroValueSlider>(step(), u"minSlider"_s).first();
        QCOMPARE(minSlider->value(), 2.0);
        QCOMPARE(named<VelkaroText>(step(), u"maxValue"_s).first()->text(), u"25°"_s);

        // Min past Max takes Max along; the rows follow in place.
        minSlider->setFocus();
        // Each key press adds one degree, so 28 presses take Min from 2 to 30. Max stands at 25
        // and is carried along from there, so both end at 30.
        for (int i = 0; i < 28; ++i)
            QTest::keyClick(minSlider, Qt::Key_Right);
        QCOMPARE(VariantDrafts::shipping(variant()).value("temperature_min"_L1).toDouble(), 30.0);
        QCOMPARE(VariantDrafts::shipping(variant()).value("temperature_max"_L1).toDouble(), 30.0);
        QCOMPARE(named<VelkaroText>(step(), u"maxValue"_s).first()->text(), u"30°"_s);

        click(named(step(), u"temperatureUnitChip"_s).first());
        QWidget *sheet = sheetNamed(u"temperatureUnitSheet"_s);
        click(sheet->findChildren<QWidget *>(u"choiceRow"_s).first());
        QVERIFY(waitUntil([&] { return VariantDrafts::temperatureUnit(VariantDrafts::shipping(variant())) == u"fahrenheit"_s; }));
        // Changing the unit converts the stored limits as well as the sign: 30 °C is 30 × 9 / 5 +
        // 32 = 86 °F.
        QCOMPARE(VariantDrafts::shipping(variant()).value("temperature_min"_L1).toDouble(), 86.0);
        QCOMPARE(named<VelkaroText>(step(), u"temperatureUnitChipValue"_s).first()->text(), u"°F"_s);
        QCOMPARE(named<VelkaroText>(step(), u"minValue"_s).first()->text(), u"86°"_s);

        click(named(step(), u"incotermChip"_s).first());
        sheet = sheetNamed(u"incotermSheet"_s);
        click(sheet->findChildren<QWidget *>(u"choiceRow"_s).at(5));
        QVERIFY(waitUntil([&] { return VariantDrafts::shipping(variant()).value("incoterm"_L1) == u"DDP"_s; }));

        QTest::keyClicks(named<VelkaroTextField>(step(), u"cityField"_s).first()->lineEdit(), u"Berlin"_s);
        QTest::keyClicks(named<VelkaroTextField>(step(), u"streetField"_s).first()->lineEdit(), u"Mill 2"_s);
        // The street field is stored under the key "address". Germany is there without any typing,
        // so the country comes from the defaults.
        const QJsonObject location = variant().value("location"_L1).toObject();
        QCOMPARE(location.value("city"_L1).toString(), u"Berlin"_s);
        QCOMPARE(location.value("address"_L1).toString(), u"Mill 2"_s);
        QCOMPARE(location.value("country"_L1).toString(), u"Germany"_s);
    }

    void reviewStep()
    {
        open({parse(R"({"title": "Odd status"})")}, u"archived"_s);
        goTo(6);
        // A status that is neither "publish" nor "draft" selects neither option, and the text
        // below falls back to the draft sentence. The status changes only when an option is
        // clicked.
        QCOMPARE(step()->findChild<QWidget *>(u"publishOption"_s)->property("selected"), QVariant(false));
        QCOMPARE(step()->findChild<QWidget *>(u"draftOption"_s)->property("selected"), QVariant(false));
        // Before a save the draft sentence only says what a draft is.
        QCOMPARE(step()->findChild<VelkaroText *>(u"publishInfo"_s)->text(),
                 u"Save product but keep it hidden from customers"_s);
        click(step()->findChild<QWidget *>(u"publishOption"_s));
        QCOMPARE(editor->state()->_publishStatus, u"publish"_s);
        QCOMPARE(step()->findChild<QWidget *>(u"publishOption"_s)->property("selected"), QVariant(true));
        QCOMPARE(step()->findChild<VelkaroText *>(u"publishInfo"_s)->text(),
                 u"Product will be published and visible to all customers after saving."_s);
        click(step()->findChild<QWidget *>(u"draftOption"_s));
        QCOMPARE(editor->state()->_publishStatus, u"draft"_s);
    }

    // Both 200 and 201 count as success, once with each publication status.
    void savingTheProduct_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("answer");
        QTest::newRow("published, 200") << "publish" << 200;
        QTest::newRow("draft, 201") << "draft" << 201;
    }
    void savingTheProduct()
    {
        QFETCH(QString, status);
        QFETCH(int, answer);
        // The delay keeps the request open long enough for the progress sheet to be seen before
        // the answer closes it.
        backend->on("POST", "/api/ravevidi/products").delay(100ms).reply(answer, QJsonObject{{"success", true}});
        QJsonObject described = parse(R"({"title": "Rye", "description": "Crusty", "price": 4.5})");
        open({described}, u"draft"_s, 77);
        goTo(6);
        // The editor opens as a draft, so only the row that publishes needs a click.
        if (status == "publish"_L1)
            click(step()->findChild<QWidget *>(u"publishOption"_s));
        click(editor->mainButton());
        QVERIFY(sheetNamed(u"savingProductSheet"_s));
        QVERIFY(waitUntil([&] { return result.completions == 1; }));
        // The sheet closes with the saved status as its result, which tells a save from a
        // dismissal, where the value is invalid.
        QCOMPARE(result.value->toString(), status);
        const FakeRequest sent = saves().first();
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer session-tok"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        const QJsonObject body = sent.jsonObject();
        QCOMPARE(body.value("publishStatus"_L1).toString(), status);
        QCOMPARE(body.value("productId"_L1).toInteger(), 77);
        const QJsonObject first = body.value("variants"_L1).toArray().first().toObject();
        // The draft's "description" is sent as "longDesc", and the old key must not go along with
        // it.
        QCOMPARE(first.value("longDesc"_L1).toString(), u"Crusty"_s);
        QVERIFY(!first.contains("description"_L1));
        // The steps this save passed through wrote nothing: only step 6 was drawn.
        QCOMPARE(first.value("price"_L1).toDouble(), 4.5);
        QVERIFY(waitUntil([] { return Controller::instance().count() == 0; }));
    }

    void aNewProductIsSentWithItsDefaults()
    {
        backend->on("POST", "/api/ravevidi/products").reply(201, QJsonObject{{"success", true}});
        open();
        // Five clicks lead from step 1 to step 6, and each step writes its defaults as it is
        // drawn. goTo() would skip them, and the sixth click below would then send a product
        // without them.
        for (int i = 0; i < 5; ++i)
            click(editor->mainButton());
        click(editor->mainButton());
        QVERIFY(waitUntil([&] { return result.completions == 1; }));
        const QJsonObject body = saves().first().jsonObject();
        // QJsonObject returns its keys sorted, so the list can be compared as it stands. A product
        // opened without an id sends no "productId" at all.
        QCOMPARE(body.keys(), (QStringList{u"publishStatus"_s, u"variants"_s}));
        QCOMPARE(body.value("publishStatus"_L1).toString(), u"draft"_s);
        const QJsonObject sent = body.value("variants"_L1).toArray().first().toObject();
        QCOMPARE(sent.value("longDesc"_L1).toString(), QString());
        QCOMPARE(sent.value("dailyProductionEnabled"_L1), QJsonValue(false));
        QCOMPARE(sent.value("shipping"_L1).toObject().value("temperature_max"_L1).toDouble(), 25.0);
    }

    // The reason comes from "message" or "error", trimmed of outer spaces, and the number of open
    // orders is added only when it is above zero. A body without such a reason, JSON or not, is
    // quoted whole after "Failed to save: ".
    void refusedSaves_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");
        QTest::newRow("message and open orders")
            << 409 << QByteArray(R"({"message": "Product is in use", "openOrdersCount": 3})")
            << "Error saving product: Exception: Product is in use (3 open orders)";
        QTest::newRow("error, no open orders") << 400 << QByteArray(R"({"error": " Bad variants ", "openOrdersCount": 0})")
                                              << "Error saving product: Exception: Bad variants";
        QTest::newRow("not JSON") << 502 << QByteArray("Bad Gateway")
                                  << "Error saving product: Exception: Failed to save: Bad Gateway";
        QTest::newRow("JSON without a reason") << 500 << QByteArray(R"({"success": false})")
                                               << R"(Error saving product: Exception: Failed to save: {"success": false})";
    }
    void refusedSaves()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        backend->on("POST", "/api/ravevidi/products").replyRaw(status, body);
        open();
        goTo(6);
        click(editor->mainButton());
        QVERIFY(waitUntil([] { return !bannerText().isEmpty(); }));
        // QTEST compares with the "banner" column of the current data row, so that column needs no
        // QFETCH.
        QTEST(bannerText(), "banner");
        // The editor stays on step 6 with everything entered; the progress sheet has gone.
        QVERIFY(waitUntil([] { return Controller::instance().count() == 1; }));
        QCOMPARE(editor->state()->_currentStep, 6);
        QCOMPARE(result.completions, 0);
        // The saving flag must be down again, or the product could not be saved a second time
        // after a refusal.
        QVERIFY(!editor->state()->isSaving());
    }

    void aSaveTimesOut()
    {
        backend->on("POST", "/api/ravevidi/products").noAnswer();
        open();
        goTo(6);
        click(editor->mainButton());
        QVERIFY(sheetNamed(u"savingProductSheet"_s));
        // These 10 s are real time, while the 30 seconds named in the banner run on the shortened
        // clock set in init().
        QVERIFY(waitUntil([] { return !bannerText().isEmpty(); }, 10s));
        QCOMPARE(bannerText(), u"Error saving product: Exception: Request timed out after 30 seconds"_s);
        QVERIFY(waitUntil([] { return Controller::instance().count() == 1; }));
        QCOMPARE(result.completions, 0);
        // It can be saved again.
        backend->on("POST", "/api/ravevidi/products").reply(200, QJsonObject{{"success", true}});
        // The new rule for the same path now answers in place of the silent one, so the second
        // save goes through with the same editor.
        click(editor->mainButton());
        QVERIFY(waitUntil([&] { return result.completions == 1; }));
    }

    void withoutASessionNothingIsSent()
    {
        // Removed before the editor opens, since init() has just set a token. The save must stop
        // at a message in a sheet and leave the user on step 6.
        AppSettings::instance().authToken.reset();
        open();
        goTo(6);
        click(editor->mainButton());
        QWidget *sheet = sheetNamed(u"validationSheet"_s);
        QCOMPARE(sheet->findChild<VelkaroText *>(u"sheetTitleText"_s)->text(), u"Authentication Error"_s);
        QCOMPARE(sheet->findChild<VelkaroText *>(u"validationMessage"_s)->text(),
                 u"You need to be logged in to save products. Please log out and log in again."_s);
        click(sheet->findChild<VelkaroButton *>(u"validationOk"_s));
        QVERIFY(waitUntil([] { return Controller::instance().count() == 1; }));
        // The pause gives a request that was sent by mistake time to reach the server; only then
        // does an empty list mean that none was sent.
        QTest::qWait(20);
        QVERIFY(saves().isEmpty());
        QCOMPARE(editor->state()->_currentStep, 6);
    }

    void aPictureCoversItsBoxAtEverySize()
    {
        // The view keeps its picture as drawn for its size; after a resize it shows what a direct
        // drawing at the new size shows: the middle of the picture, cut to the rounded box.
        QImage halves(120, 60, QImage::Format_RGB32);
        halves.fill(Qt::red);
        for (int y = 0; y < 60; ++y)
            for (int x = 60; x < 120; ++x)
                halves.setPixelColor(x, y, Qt::blue);
        const QString reference = u"data:image/png;base64,"_s + QString::fromLatin1(imageFileBytes(halves).toBase64());
        ProductImageView view(reference, ProductImageView::Look{});
        QVERIFY(view.showsPicture());
        // A square, a box wider in proportion than the picture and one much narrower. The scaled
        // picture overlaps on different sides: 112 × 56 loses 28 on the left and right, 90 × 45
        // loses 2.5 at the top and bottom, and 140 × 70 loses 55 on the left and right.
        for (const QSize size : {QSize(56, 56), QSize(90, 40), QSize(30, 70)}) {
            // The same view is used for all sizes, so a drawing kept from the size before would
            // show up here.
            view.setFixedSize(size);
            QImage shown(size, QImage::Format_ARGB32_Premultiplied);
            shown.fill(Qt::white);
            // DrawChildren alone leaves out the window background, so the corners outside the
            // rounded box keep the white they were filled with.
            view.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
            QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::white);
            {
                // The painter lives in its own block, so that it has finished with the image
                // before the pixels are read. The radius of 12 has to agree with the one a default
                // Look uses.
                QPainter painter(&drawn);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                QPainterPath clip;
                clip.addRoundedRect(QRectF(QPointF(), QSizeF(size)), 12, 12);
                painter.setClipPath(clip);
                const QSizeF scaled = QSizeF(view.picture().size()).scaled(QSizeF(size), Qt::KeepAspectRatioByExpanding);
                painter.drawImage(QRectF((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2,
                                         scaled.width(), scaled.height()),
                                  view.picture());
            }
            int worst = 0;
            QPoint where;
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    const QColor a = shown.pixelColor(x, y), b = drawn.pixelColor(x, y);
                    const int difference = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                                     std::abs(a.blue() - b.blue())});
                    if (difference > worst)
                        worst = difference, where = QPoint(x, y);
                }
            }
            // Two levels in each colour channel are allowed for rounding in the scaling and the
            // edges. The message names the size, the largest difference and its place.
            QVERIFY2(worst <= 2, qPrintable(u"%1x%2: %3 at %4,%5"_s.arg(size.width()).arg(size.height()).arg(worst)
                                                .arg(where.x()).arg(where.y())));
            // Three pixels to either side of the centre keep clear of the border, where smooth
            // scaling mixes the two colours.
            QCOMPARE(shown.pixelColor(size.width() / 2 - 3, size.height() / 2), QColor(Qt::red));
            QCOMPARE(shown.pixelColor(size.width() / 2 + 3, size.height() / 2), QColor(Qt::blue));
            QCOMPARE(shown.pixelColor(0, 0), QColor(Qt::white));
        }
    }
};

// Makes a main() with a QApplication, which the widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestProductEditor)
#include "tst_product_editor.moc"
