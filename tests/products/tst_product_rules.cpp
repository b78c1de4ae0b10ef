// The rules of the product catalogue apart from any view: the record's readers, the unit and
// category tables, the editor's input formatters, the variant rules (adding, deleting, the
// defaults each step writes), picture reordering, the temperature limits, the save body, the
// profile values the gate keeps and the bounded picture decoding.
#include "modules/ravevidi/products/product_rules.h"
#include "modules/ravevidi/products/products_page_state.h"
#include "modules/ravevidi/products/variant_drafts.h"
#include "modules/ravevidi/records/product_record.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"
#include "support/test_images.h"
#include "utils/image_decoding.h"
#include "utils/number_formatters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Text that does not parse, or whose top level is not an object, gives an empty object instead of
// a failure, so a slip in a literal shows up as missing fields in the test that uses it.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Plays keys into a formatter one at a time. What the formatter returns for one key is the old
// value for the next, so "123456" is six edits and not one paste. Each key goes to the end of the
// text, wherever the returned caret stands.
TextEditingValue typeInto(TextInputFormatter &formatter, const QString &keys, TextEditingValue value = {})
{
    for (QChar key : keys) {
        const QString text = value.text + key;
        // The formatter gets the text before the key and the raw text after it, with the caret
        // behind the new character.
        value = formatter.formatEditUpdate(value, {text, text.size()});
    }
    return value;
}

// An entry that is not a string becomes an empty text but keeps its place, so a wrong entry shows
// up in the comparison of the order.
QStringList texts(const QJsonArray &array)
{
    QStringList list;
    for (const QJsonValue &value : array)
        list << value.toString();
    return list;
}

} // namespace

// QTest runs the private slots as tests, and a slot ending in _data supplies the rows for the slot
// it is named after. init runs again before each row, so a row that changes the number format
// cannot influence the next. The tests call the rules directly on JSON objects and byte arrays; no
// page is opened.
class TestProductRules : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;

private slots:
    void init()
    {
        // The settings are one shared object, so they are reset before each row and given a known
        // number format. Without this the rows that switch to German separators would change what
        // later tests format.
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        AppSettings::instance().setRoventoNumberFormat(u"1,234.56"_s);
    }

    // The expected values separate what looks alike in JSON: text and number, 7.0 and "7.5", 1 and
    // true. A field that is missing or cannot be read falls back to stock 0, price 0 and unit
    // "pc".
    void recordReadsItsFields_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("stock");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("draft");
        QTest::newRow("texts of numbers") << QByteArray(R"({"totalStock": "7", "minPrice": "12.5", "unit": "Kilogram"})")
                                          << qint64(7) << 12.5 << "Kilogram" << false << false;
        // A text with a fraction is not cut down to 7: it counts as no stock, while the real
        // number 7.0 in the next row is whole and gives 7.
        QTest::newRow("a stock with decimals counts 0") << QByteArray(R"({"totalStock": "7.5"})") << qint64(0) << 0.0
                                                        << "pc" << false << false;
        QTest::newRow("a whole real stock") << QByteArray(R"({"totalStock": 7.0, "minPrice": 3})") << qint64(7) << 3.0
                                            << "pc" << false << false;
        QTest::newRow("published") << QByteArray(R"({"status": "published"})") << qint64(0) << 0.0 << "pc" << true
                                   << false;
        // The two flags are worked out independently. Status "draft" makes it a draft and the
        // number 1 makes it active, so the active and draft counts of a list can add up to more
        // than its products.
        QTest::newRow("draft yet isActive 1 counts in both")
            << QByteArray(R"({"status": "draft", "isActive": 1})") << qint64(0) << 0.0 << "pc" << true << true;
        // The flag is compared as a number: true is neither 1 nor 0, so the product is missing
        // from both counts.
        QTest::newRow("isActive true counts in neither")
            << QByteArray(R"({"isActive": true})") << qint64(0) << 0.0 << "pc" << false << false;
        QTest::newRow("isActive 0 is a draft") << QByteArray(R"({"isActive": 0})") << qint64(0) << 0.0 << "pc" << false
                                               << true;
        QTest::newRow("price as words counts 0") << QByteArray(R"({"minPrice": "cheap"})") << qint64(0) << 0.0 << "pc"
                                                 << false << false;
    }
    void recordReadsItsFields()
    {
        QFETCH(QByteArray, json);
        const ProductRecord product(QJsonDocument::fromJson(json).object());
        QTEST(product.totalStock(), "stock");
        QTEST(product.minPrice(), "price");
        QTEST(product.unit(), "unit");
        QTEST(product.isActive(), "active");
        QTEST(product.countsAsDraft(), "draft");
    }

    // An id is taken from a JSON number or from text that is a whole number once surrounding
    // spaces are removed. A fraction, an exponent or an embedded NUL gives no id at all, because
    // an id read only in part would name a different product.
    void recordIdsAndList()
    {
        QCOMPARE(ProductRecord(parse(R"({"id": 42})")).wholeId(), std::optional<qint64>(42));
        QCOMPARE(ProductRecord(parse(R"({"id": "42"})")).wholeId(), std::optional<qint64>(42));
        QCOMPARE(ProductRecord(parse(R"({"id": "42.5"})")).wholeId(), std::nullopt);
        // A plain conversion stops at a NUL and would delete product 1 for this one.
        QCOMPARE(ProductRecord(parse("{\"id\": \"1\\u00002\"}")).wholeId(), std::nullopt);
        QCOMPARE(ProductRecord(parse(R"({"id": "1e3"})")).wholeId(), std::nullopt);
        QCOMPARE(ProductRecord(parse(R"({"id": " 7 "})")).wholeId(), std::optional<qint64>(7));
        QCOMPARE(ProductRecord(parse(R"({"title": "x"})")).wholeId(), std::nullopt);
        // A reply without a products key is a valid empty list. A products value of the wrong type
        // gives no list, and callers have to tell the two apart.
        QCOMPARE(ProductRecord::listFromReply(parse(R"({"success": true})"))->size(), 0);
        QCOMPARE(ProductRecord::listFromReply(parse(R"({"products": [{"id": 1}, {"id": 2}]})"))->size(), 2);
        QVERIFY(!ProductRecord::listFromReply(parse(R"({"products": {"id": 1}})")));
        // One entry that is not an object makes the whole list fail; the 1 is not kept on its own.
        QVERIFY(!ProductRecord::listFromReply(parse(R"({"products": [{"id": 1}, 7]})")));
        // Variants are read more leniently than products: the stray text is skipped and the two
        // objects around it remain.
        const ProductRecord withVariants(parse(R"({"variants": [{"title": "A"}, "junk", {"title": "B"}]})"));
        QCOMPARE(withVariants.variants().size(), 2);
    }

    // The key is taken from id first, then product_id, then the title. Records sharing only a
    // title therefore share a key and are selected together, while two records with none of the
    // three still get different keys.
    void selectionKeyFallsBack()
    {
        const ProductRecord byId(parse(R"({"id": 5, "product_id": 9, "title": "T"})"));
        const ProductRecord byProductId(parse(R"({"product_id": 9, "title": "T"})"));
        const ProductRecord byTitle(parse(R"({"title": "T"})"));
        const ProductRecord sameTitle(parse(R"({"title": "T"})"));
        const ProductRecord bare1, bare2;
        QCOMPARE(ProductsPageState::_productSelectionKey(byId), u"5"_s);
        QCOMPARE(ProductsPageState::_productSelectionKey(byProductId), u"9"_s);
        QCOMPARE(ProductsPageState::_productSelectionKey(byTitle), ProductsPageState::_productSelectionKey(sameTitle));
        QVERIFY(ProductsPageState::_productSelectionKey(bare1) != ProductsPageState::_productSelectionKey(bare2));
    }

    // The lookup ignores case, and a unit without an entry comes back as it was passed, so "crate"
    // stays readable and "pc" can safely be passed again.
    void unitAbbreviations_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("shown");
        QTest::newRow("kilogram") << "kilogram" << "kg";
        QTest::newRow("any case") << "KiloGram" << "kg";
        QTest::newRow("liter") << "liter" << "L";
        QTest::newRow("milliliter") << "Milliliter" << "mL";
        QTest::newRow("package") << "package" << "pk";
        QTest::newRow("outside the table") << "crate" << "crate";
        QTest::newRow("already short") << "pc" << "pc";
    }
    void unitAbbreviations()
    {
        QFETCH(QString, unit);
        QTEST(ProductRules::unitAbbreviation(unit), "shown");
    }

    // A category is matched by its exact stored name. A lower-case letter, a doubled space or an
    // unknown name yields the same text back, not a near match. The first entry is also the
    // category a new default variant starts with.
    void categoriesAreExact()
    {
        QCOMPARE(ProductRules::productCategories().size(), std::size_t(25));
        QCOMPARE(QString(ProductRules::productCategories().front().storedName), u"Fruits & Vegetables"_s);
        QCOMPARE(QString(ProductRules::productCategories().back().storedName), u"Gift Items"_s);
        QCOMPARE(ProductRules::translateProductCategory(u"Honey"_s), u"Honey"_s);
        QCOMPARE(ProductRules::translateProductCategory(u"honey"_s), u"honey"_s);
        QCOMPARE(ProductRules::translateProductCategory(u"Dairy  & Eggs"_s), u"Dairy  & Eggs"_s);
        QCOMPARE(ProductRules::translateProductCategory(u"Bakery"_s), u"Bakery"_s);
    }

    // Progress is the step's share of six, rounded to a whole percent: step 1 is 16.67 and gives
    // 17, step 2 is 33.33 and gives 33, step 5 is 83.33 and gives 83.
    void stepProgress()
    {
        const QList<int> percents{17, 33, 50, 67, 83, 100};
        // Steps count from one and the list from zero, hence the shift by one.
        for (int step = 1; step <= 6; ++step)
            QCOMPARE(ProductRules::progressPercent(step), percents.at(step - 1));
        QCOMPARE(ProductRules::stepTitle(2), u"Step 2: Images & Media"_s);
        QCOMPARE(ProductRules::stepTitle(6), u"Review & Publish"_s);
        // A step past the last has no title of its own and falls back to the plain count instead
        // of failing.
        QCOMPARE(ProductRules::stepTitle(7), u"Step 7 of 6"_s);
    }

    // The formatter is chosen from the label the user sees, so the result depends on the language:
    // the German label for a minimum order matches nothing and gets no formatter.
    void pricingFormatterByLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("currency");
        // The enum is carried as an int, which QTest can store and print without more
        // registration.
        QTest::addColumn<int>("formatter");
        QTest::newRow("unit price") << "Unit Price (€)" << false << int(ProductRules::PricingFormatter::currency);
        QTest::newRow("daily production") << "Daily Production" << true << int(ProductRules::PricingFormatter::currency);
        QTest::newRow("minimum order") << "Minimum Order Quantity" << false << int(ProductRules::PricingFormatter::integer);
        QTest::newRow("a language without order") << "Mindestbestellmenge" << false
                                                  << int(ProductRules::PricingFormatter::none);
        // Both words occur in this label. The result is currency, so production has to be tested
        // before order.
        QTest::newRow("production wins over order") << "Production order" << false
                                                    << int(ProductRules::PricingFormatter::currency);
    }
    void pricingFormatterByLabel()
    {
        QFETCH(QString, label);
        QFETCH(bool, currency);
        QTEST(int(ProductRules::pricingFormatterFor(label, currency)), "formatter");
    }

    // Digits are read as cents and shift in from the right, whatever was typed between them. The
    // same keys give the same amount under both formats; only the separators in the shown text
    // differ.
    void currencyFormatter_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("amount");
        QTest::newRow("digits as cents") << "1,234.56" << "" << "123456" << "1,234.56" << 1234.56;
        QTest::newRow("german separators") << "1.234,56" << "" << "123456" << "1.234,56" << 1234.56;
        QTest::newRow("one digit") << "1,234.56" << "" << "5" << "0.05" << 0.05;
        // The digits of "12.00" followed by 3 are 12003, which as cents is 120.03. The start value
        // is not treated as twelve whole units with a 3 added.
        QTest::newRow("typing on a started price") << "1,234.56" << "12.00" << "3" << "120.03" << 120.03;
        // Letters and the typed point are dropped: 0.01 after the 1, 0.19 after the first 9, 1.99
        // after the second and 19.99 after the last.
        QTest::newRow("letters vanish") << "1,234.56" << "" << "1x9.9y9" << "19.99" << 19.99;
    }
    void currencyFormatter()
    {
        QFETCH(QString, format);
        QFETCH(QString, start);
        QFETCH(QString, keys);
        // The format has to be in place before the first key, since the formatted text of one key
        // is the input for the next.
        AppSettings::instance().setRoventoNumberFormat(format);
        CurrencyInputFormatter formatter;
        const TextEditingValue value = typeInto(formatter, keys, {start, start.size()});
        QTEST(value.text, "shown");
        // The caret ends behind the last character even when separators were added, so the next
        // digit is again typed at the end.
        QCOMPARE(value.caret, value.text.size());
        QTEST(CurrencyInputFormatter::amountOf(value.text), "amount");
    }

    // Covers edits that typeInto cannot make: clearing the field, deleting a digit and reaching
    // the length limit. The number format changes halfway through, so the order of the checks
    // matters.
    void currencyFormatterEdges()
    {
        AppSettings::instance().setRoventoNumberFormat(u"1.234,56"_s);
        CurrencyInputFormatter formatter;
        // Cleared: "0.00" with a point whatever the number format.
        QCOMPARE(formatter.formatEditUpdate({u"1,23"_s, 4}, {QString(), 0}), (TextEditingValue{u"0.00"_s, 4}));
        // In the German format a point groups thousands, yet the text left by clearing still reads
        // as zero.
        QCOMPARE(CurrencyInputFormatter::amountOf(u"0.00"_s), 0.0);
        // Deleting the last digit shifts the amount one place to the right.
        QCOMPARE(formatter.formatEditUpdate({u"123,45"_s, 6}, {u"123,4"_s, 5}).text, u"12,34"_s);
        // The price field starts in the formatter's own form, so an edit never rescales it.
        AppSettings::instance().setRoventoNumberFormat(u"1,234.56"_s);
        // The two decimals matter because an edit reads digits as cents: a 3 typed after "12.00"
        // gives 120.03, but after a bare "12" it would give 1.23.
        QCOMPARE(formatNumberUS(2, 12.0), u"12.00"_s);
        QCOMPARE(CurrencyInputFormatter::amountOf(formatNumberUS(2, 1234.5)), 1234.5);
        // Past 15 digits an edit is refused.
        const TextEditingValue full = typeInto(formatter, u"999999999999999"_s);
        // The sixteenth digit gives back the old value, so the amount stays as it was instead of
        // losing a digit somewhere.
        QCOMPARE(typeInto(formatter, u"9"_s, full), full);
    }

    // The digits are joined and leading zeros dropped; there are no separators or decimals. The
    // limit of 15 digits is the same as for amounts.
    void integerFormatter()
    {
        IntegerInputFormatter formatter;
        QCOMPARE(typeInto(formatter, u"0042"_s).text, u"42"_s);
        // A pasted text is reduced to its digits in order, so the 4 and the 2 become 42 and not
        // two numbers or the first one alone.
        QCOMPARE(formatter.formatEditUpdate({u"4"_s, 1}, {u"4 apples, 2 pears"_s, 17}).text, u"42"_s);
        // Clearing leaves a zero with the caret behind it, so the field is not empty after the
        // edit.
        QCOMPARE(formatter.formatEditUpdate({u"4"_s, 1}, {QString(), 0}), (TextEditingValue{u"0"_s, 1}));
        const TextEditingValue full = typeInto(formatter, u"123456789012345"_s);
        QCOMPARE(typeInto(formatter, u"6"_s, full), full);
    }

    // The two kinds of new variant differ in how much they carry. The first variant starts with 17
    // keys, an added one with eight; the prepare functions for the later steps fill in what the
    // added one lacks.
    void defaultAndAddedVariants()
    {
        const QJsonObject fresh = VariantDrafts::defaultVariant();
        QCOMPARE(fresh.size(), 17);
        QCOMPARE(fresh.value("category"_L1).toString(), u"Fruits & Vegetables"_s);
        QCOMPARE(fresh.value("unit"_L1).toString(), u"gram"_s);
        QCOMPARE(fresh.value("shipping"_L1).toObject().value("deliveryTime"_L1).toString(), u"3"_s);
        QCOMPARE(fresh.value("nutrition"_L1).toObject().value("servingSize"_L1).toString(), u"per100g"_s);
        const QJsonObject added = VariantDrafts::addedVariant();
        // QJsonObject keeps its keys sorted, so the expected list is alphabetical and says nothing
        // about the order of insertion.
        QCOMPARE(added.keys(), (QStringList{u"category"_s, u"description"_s, u"isDefault"_s, u"name"_s, u"price"_s,
                                            u"stock"_s, u"subtitle"_s, u"title"_s}));
        // Compared as a JSON value because toBool would also give false for a missing key.
        QCOMPARE(added.value("isDefault"_L1), QJsonValue(false));
    }

    // One variant has to stay the default. Removing index 0 hands the flag to the variant that
    // moves into first place; removing index 1 or 2 leaves it where it is.
    void deletingVariantsPassesTheDefaultOn_data()
    {
        QTest::addColumn<int>("removed");
        QTest::addColumn<QList<bool>>("defaults");
        QTest::newRow("the default goes: the new first takes it") << 0 << QList<bool>{true, false};
        QTest::newRow("another goes: nothing changes") << 1 << QList<bool>{true, false};
        QTest::newRow("the last goes") << 2 << QList<bool>{true, false};
    }
    void deletingVariantsPassesTheDefaultOn()
    {
        QFETCH(int, removed);
        // Only the first of the three starts as the default, so a true at the front after removing
        // index 0 must have been passed on.
        VariantDrafts::Variants variants{VariantDrafts::defaultVariant(), VariantDrafts::addedVariant(),
                                         VariantDrafts::addedVariant()};
        variants[1].insert(u"title"_s, u"second"_s);
        VariantDrafts::removeVariant(variants, removed);
        QCOMPARE(variants.size(), 2);
        QList<bool> defaults;
        for (const QJsonObject &variant : variants)
            defaults << variant.value("isDefault"_L1).toBool();
        QTEST(defaults, "defaults");
        // Never below one variant.
        VariantDrafts::removeVariant(variants, 0);
        // The call before this one went from two variants to one. This call finds a single variant
        // left and has to do nothing.
        VariantDrafts::removeVariant(variants, 0);
        QCOMPARE(variants.size(), 1);
    }

    // The index counts from zero and the heading from one, so index 2 without a name to show reads
    // "Variant 3", although the variant has a title.
    void headings()
    {
        QJsonObject variant = VariantDrafts::addedVariant();
        variant.insert(u"title"_s, u"Gold"_s);
        // Step 1 heads by name; the other steps by title.
        QCOMPARE(VariantDrafts::heading(variant, 2, true), u"Variant 3"_s);
        QCOMPARE(VariantDrafts::heading(variant, 2, false), u"Gold"_s);
    }

    // A picture dropped on another lands in front of it. Taking it out first shifts what follows:
    // A on C leaves B, C, D, with C now at index 1, and A goes in there. Dropping A on B therefore
    // changes nothing.
    void reorderingPictures_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("onto");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("A on C") << 0 << 2 << QStringList{"B", "A", "C", "D"};
        QTest::newRow("D on B") << 3 << 1 << QStringList{"A", "D", "B", "C"};
        // With four pictures the add tile has index 4, one past the last picture. It is a valid
        // target and means the end of the list.
        QTest::newRow("B on the add tile") << 1 << 4 << QStringList{"A", "C", "D", "B"};
        QTest::newRow("A on B") << 0 << 1 << QStringList{"A", "B", "C", "D"};
        QTest::newRow("C on A") << 2 << 0 << QStringList{"C", "A", "B", "D"};
        QTest::newRow("on itself") << 2 << 2 << QStringList{"A", "B", "C", "D"};
        // An index outside the list on either side leaves the order alone instead of being clamped
        // to the nearest picture.
        QTest::newRow("from outside the list") << 7 << 1 << QStringList{"A", "B", "C", "D"};
        QTest::newRow("onto beyond the add tile") << 0 << 9 << QStringList{"A", "B", "C", "D"};
    }
    void reorderingPictures()
    {
        QFETCH(int, from);
        QFETCH(int, onto);
        const QJsonArray pictures{u"A"_s, u"B"_s, u"C"_s, u"D"_s};
        QTEST(texts(VariantDrafts::movedImage(pictures, from, onto)), "order");
    }

    // The limit of five is applied when a picture is appended, and appendImage reports a refusal
    // through its result. It is not applied to pictures the variant already has.
    void picturesKeepTheLimit()
    {
        QJsonObject variant = VariantDrafts::addedVariant();
        VariantDrafts::prepareImages(variant);
        // The step writes an empty array, so later code finds a list and not a missing key.
        QCOMPARE(variant.value("images"_L1), QJsonValue(QJsonArray()));
        for (int i = 0; i < 5; ++i)
            QVERIFY(VariantDrafts::appendImage(variant, VariantDrafts::dataUriOf(QByteArray::number(i))));
        // The refused sixth picture must leave the five stored ones untouched, hence the count
        // afterwards.
        QVERIFY(!VariantDrafts::appendImage(variant, u"data:image/jpeg;base64,AA=="_s));
        QCOMPARE(VariantDrafts::images(variant).size(), 5);
        // An edited product may bring more; removing one keeps the rest.
        QJsonObject edited{{u"images"_s, QJsonArray{"1", "2", "3", "4", "5", "6", "7"}}};
        // Six are left, still more than the limit: removing takes out the one picture and does not
        // cut the list down to five.
        VariantDrafts::removeImage(edited, 0);
        QCOMPARE(VariantDrafts::images(edited).size(), 6);
        // Whatever the file's own type, the reference says JPEG.
        QVERIFY(VariantDrafts::dataUriOf(pngBytes()).startsWith(u"data:image/jpeg;base64,iVBOR"_s));
    }

    // Preparing the step fills in what an added variant lacks. The switches do more than set a
    // flag: they also clear the number that no longer applies.
    void pricingDefaultsAndToggles()
    {
        QJsonObject variant = VariantDrafts::addedVariant();
        VariantDrafts::preparePricing(variant);
        QCOMPARE(variant.value("unit"_L1).toString(), u"gram"_s);
        QCOMPARE(variant.value("alwaysAvailable"_L1), QJsonValue(false));
        QCOMPARE(variant.value("dailyProduction"_L1).toDouble(), 0.0);
        QCOMPARE(variant.value("dailyProductionEnabled"_L1), QJsonValue(false));
        QCOMPARE(variant.value("minOrder"_L1).toInt(), 1);
        // There is no stored switch here, so it is derived from the amount: 12.5 a day means
        // enabled, while the variant above, without an amount, came out disabled.
        QJsonObject producing{{u"dailyProduction"_s, 12.5}};
        VariantDrafts::preparePricing(producing);
        QCOMPARE(producing.value("dailyProductionEnabled"_L1), QJsonValue(true));

        variant.insert(u"stock"_s, 9);
        VariantDrafts::setAlwaysAvailable(variant, true);
        QCOMPARE(variant.value("stock"_L1).toInt(), 0);
        // The stock is set to 9 again so that the zero checked next comes from switching off and
        // not from the earlier switching on.
        variant.insert(u"stock"_s, 9);
        VariantDrafts::setAlwaysAvailable(variant, false);
        QCOMPARE(variant.value("stock"_L1).toInt(), 0);
        variant.insert(u"dailyProduction"_s, 4.0);
        VariantDrafts::setDailyProductionEnabled(variant, false);
        QCOMPARE(variant.value("dailyProduction"_L1).toDouble(), 0.0);
    }

    // The value is price times stock, 2.5 x 4 = 10. For a product that is always available the
    // stock plays no part, and price times daily production is used: 3 x 20 = 60 a day.
    void calculatedValues()
    {
        QJsonObject variant{{u"price"_s, 2.5}, {u"stock"_s, 4}};
        VariantDrafts::CalculatedValues values = VariantDrafts::calculatedValues(variant);
        QVERIFY(values.shown);
        QCOMPARE(values.totalValue, 10.0);
        // Without a price there is nothing to multiply, so the figures are hidden and not shown as
        // zero.
        variant.insert(u"price"_s, 0.0);
        QVERIFY(!VariantDrafts::calculatedValues(variant).shown);
        QJsonObject always{{u"price"_s, 3.0}, {u"alwaysAvailable"_s, true}, {u"dailyProduction"_s, 20.0}};
        values = VariantDrafts::calculatedValues(always);
        QVERIFY(values.alwaysAvailable);
        QCOMPARE(values.dailyRevenue, 60.0);
    }

    void nutritionDefaults()
    {
        QJsonObject variant = VariantDrafts::addedVariant();
        VariantDrafts::prepareNutrition(variant);
        QCOMPARE(variant.value("nutrition"_L1).toObject().size(), 9);
        QCOMPARE(variant.value("additionalDetails"_L1).toObject().value("organic"_L1), QJsonValue(false));
        // Both records exist but are incomplete. Missing keys are added one by one, so the fat
        // value keeps its exact text "2.50" while the serving size is filled in.
        QJsonObject partial{{u"nutrition"_s, QJsonObject{{u"fat"_s, u"2.50"_s}}}, {u"additionalDetails"_s, QJsonObject{}}};
        VariantDrafts::prepareNutrition(partial);
        QCOMPARE(partial.value("nutrition"_L1).toObject().value("servingSize"_L1).toString(), u"per100g"_s);
        QCOMPARE(partial.value("nutrition"_L1).toObject().value("fat"_L1).toString(), u"2.50"_s);
        QCOMPARE(partial.value("additionalDetails"_L1).toObject().value("organic"_L1), QJsonValue(false));
        QCOMPARE(VariantDrafts::basisText(u"none"_s), u"None"_s);
        // A basis that is not known is shown as per serving rather than as the raw stored word.
        QCOMPARE(VariantDrafts::basisText(u"odd"_s), u"per serving"_s);
    }

    // What preparing gives depends on whether a shipping record exists. The default variant has
    // one, which ends up with both limits but without an incoterm or a unit; an added variant has
    // none and gets the full default of twelve entries.
    void shippingRecord()
    {
        QJsonObject fresh = VariantDrafts::defaultVariant();
        VariantDrafts::prepareShipping(fresh);
        QJsonObject shipping = VariantDrafts::shipping(fresh);
        QCOMPARE(shipping.value("temperature_min"_L1).toDouble(), 2.0);
        QCOMPARE(shipping.value("temperature_max"_L1).toDouble(), 25.0);
        QVERIFY(!shipping.contains("incoterm"_L1));
        QVERIFY(!shipping.contains("temperature_unit"_L1));
        QJsonObject bare = VariantDrafts::addedVariant();
        VariantDrafts::prepareShipping(bare);
        QCOMPARE(VariantDrafts::shipping(bare), VariantDrafts::fullShippingDefault());
        QCOMPARE(VariantDrafts::fullShippingDefault().size(), 12);
    }

    // The lower limit may not exceed the upper. Starting from 2 and 25, a limit moved past the
    // other takes it along: a minimum of 30 gives 30 and 30, a maximum of 0 gives 0 and 0.
    void temperatureLimits_data()
    {
        QTest::addColumn<bool>("upper");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::newRow("min past max takes both") << false << 30.0 << 30.0 << 30.0;
        QTest::newRow("max below min takes both") << true << 0.0 << 0.0 << 0.0;
        QTest::newRow("min within") << false << 10.0 << 10.0 << 25.0;
        QTest::newRow("max within") << true << 40.0 << 2.0 << 40.0;
    }
    void temperatureLimits()
    {
        QFETCH(bool, upper);
        QFETCH(double, value);
        QJsonObject shipping{{u"temperature_min"_s, 2.0}, {u"temperature_max"_s, 25.0}};
        VariantDrafts::moveTemperatureLimit(shipping, upper, value);
        QTEST(shipping.value("temperature_min"_L1).toDouble(), "min");
        QTEST(shipping.value("temperature_max"_L1).toDouble(), "max");
    }

    // Limits are converted and rounded to whole degrees when the unit changes. The record starts
    // without a unit and is read as Celsius.
    void temperatureUnitConvertsLimits()
    {
        QJsonObject shipping{{u"temperature_min"_s, 2.0}, {u"temperature_max"_s, 25.0}};
        VariantDrafts::switchTemperatureUnit(shipping, u"fahrenheit"_s);
        QCOMPARE(shipping.value("temperature_unit"_L1).toString(), u"fahrenheit"_s);
        // 2 x 9 / 5 + 32 is 35.6 and is stored as 36.
        QCOMPARE(shipping.value("temperature_min"_L1).toDouble(), 36.0);
        QCOMPARE(shipping.value("temperature_max"_L1).toDouble(), 77.0);
        VariantDrafts::switchTemperatureUnit(shipping, u"celsius"_s);
        // Going back, 36 degrees Fahrenheit is 2.22 and rounds to 2, so these limits survive the
        // round trip in spite of the rounding.
        QCOMPARE(shipping.value("temperature_min"_L1).toDouble(), 2.0);
        QCOMPARE(shipping.value("temperature_max"_L1).toDouble(), 25.0);
        // Shown clamped into the scale, stored as it is.
        QJsonObject cold{{u"temperature_min"_s, -40.0}};
        // The slider's lower end is -30. The stored -40 must not be overwritten just because it
        // was displayed.
        QCOMPARE(VariantDrafts::shownLimit(cold, false), -30.0);
        QCOMPARE(VariantDrafts::storedLimit(cold, false), -40.0);
        // Halves are rounded away from zero in both directions, 24.5 to 25 and -2.5 to -3.
        QCOMPARE(ProductRules::degreesText(24.5), u"25°"_s);
        QCOMPARE(ProductRules::degreesText(-2.5), u"-3°"_s);
    }

    // The body renames a field on its way out: a variant's description is sent as longDesc and
    // replaces an older one. A variant without a description goes out as it is, so its own
    // longDesc is kept.
    void saveBodyMovesTheDescription()
    {
        QJsonObject described = VariantDrafts::addedVariant();
        described.insert(u"description"_s, u"Crusty"_s);
        described.insert(u"longDesc"_s, u"old"_s);
        QJsonObject plain{{u"title"_s, u"B"_s}, {u"longDesc"_s, u"kept"_s}};
        const QJsonObject body = VariantDrafts::saveBody(u"publish"_s, {described, plain}, std::nullopt);
        // For a new product the productId key is left out altogether, not sent as null.
        QCOMPARE(body.keys(), (QStringList{u"publishStatus"_s, u"variants"_s}));
        QCOMPARE(body.value("publishStatus"_L1).toString(), u"publish"_s);
        const QJsonArray sent = body.value("variants"_L1).toArray();
        QVERIFY(!sent.at(0).toObject().contains("description"_L1));
        QCOMPARE(sent.at(0).toObject().value("longDesc"_L1).toString(), u"Crusty"_s);
        QCOMPARE(sent.at(1).toObject(), plain);
        // An edit names its product.
        QCOMPARE(VariantDrafts::saveBody(u"draft"_s, {plain}, 41).value("productId"_L1).toInteger(), 41);
    }

    // With chained QString::arg calls a "%1" inside a title would be taken for a placeholder and
    // swallow the next value. The titles here contain such marks to show that user text is
    // inserted literally.
    void summaryLineKeepsPercentSigns()
    {
        QJsonObject variant{{u"title"_s, u"50%1 off"_s}, {u"subtitle"_s, u"%2"_s}};
        const QString line = VariantDrafts::summaryLine(variant);
        QVERIFY(line.contains(u"title=50%1 off"_s));
        QVERIFY(line.contains(u"subtitle=%2"_s));
    }

    // For each value the first usable candidate wins. Both company address fields are skipped, one
    // for being blank and one for being null, so "Mill 2" is used. Keys outside the accepted set,
    // such as the password, are not passed on.
    void userDataTakesTheGateKeys()
    {
        const QJsonObject user = parse(R"({"username": "mara", "email": "m@x.test", "phone": "1",
            "ravevidi_company": "Bakery", "ravevidiAddress": "  ", "ravevidi_address": null, "address": "Mill 2",
            "iban": " ", "accountNumber": "DE12", "password": "never", "stripe_customer_id": "cus_1"})");
        const QJsonObject data = ProductsPageState::userDataOf(user);
        QCOMPARE(data.value("ravevidiName"_L1).toString(), u"Bakery"_s);
        QCOMPARE(data.value("ravevidiAddress"_L1).toString(), u"Mill 2"_s);
        // A blank IBAN is left out rather than kept as spaces, so it cannot count as a way to be
        // paid.
        QVERIFY(!data.contains("iban"_L1));
        QCOMPARE(data.value("account_number"_L1).toString(), u"DE12"_s);
        QVERIFY(!data.contains("password"_L1));
        QVERIFY(RavevidiVerification::isFullyVerified(&data));
        // The score has two halves, profile and payment. Without the address the profile half is
        // lost and 50 remains.
        QJsonObject noAddress = data;
        noAddress.remove(u"ravevidiAddress"_s);
        QCOMPARE(RavevidiVerification::calculateVerificationScore(&noAddress), 50);
    }

    void picturesAreDecodedWithABound()
    {
        QImage large(1600, 400, QImage::Format_RGB32);
        large.fill(Qt::green);
        const std::optional<QImage> scaled = ImageDecoding::decode(imageFileBytes(large), QSize(112, 112));
        QVERIFY(scaled);
        // The picture is fitted into the box with its 4:1 shape kept, so 112 wide gives 28 high.
        QCOMPARE(scaled->size(), QSize(112, 28));
        QVERIFY(!ImageDecoding::decode("not a picture"));
        QVERIFY(!ImageDecoding::decode(QByteArray()));
        // A header that claims a huge picture is refused before decoding.
        QByteArray claim = imageFileBytes(QImage(4, 4, QImage::Format_RGB32), "PNG");
        // The IHDR width and height (bytes 16..23) say 60000 x 60000.
        const char huge[] = {0, 0, char(0xEA), 0x60};
        // PNG stores the size as four bytes, highest first: 00 00 EA 60 is 60000. Replacing four
        // bytes by four keeps the rest of the file at its offsets.
        claim.replace(16, 4, huge, 4);
        claim.replace(20, 4, huge, 4);
        QVERIFY(!ImageDecoding::decode(claim));
        // A GIF's header tells its first frame's size, but it decodes at its logical screen's
        // size (bytes 6..9): a 1 x 1 frame on a wide screen is bounded by the screen.
        const auto gifOnScreen = [](int width, int height) {
            // GIF89a, the screen, a two-colour table, one 1 x 1 frame, the end.
            QByteArray gif = QByteArray::fromHex("474946383961" "00000000" "800000" "000000ffffff"
                                                 "2c0000000001000100" "0002024401" "00" "3b");
            // GIF stores the size as two bytes, lowest first: 4000 is 0x0FA0, so A0 goes to byte 6
            // and 0F to byte 7.
            gif[6] = char(width & 0xff);
            gif[7] = char(width >> 8);
            gif[8] = char(height & 0xff);
            gif[9] = char(height >> 8);
            return gif;
        };
        // Shows that the hand-made GIF can be decoded, so the refusal of the huge screen below is
        // due to its size.
        QVERIFY(ImageDecoding::decode(gifOnScreen(1, 1), QSize(110, 110)));
        const std::optional<QImage> wide = ImageDecoding::decode(gifOnScreen(4000, 58), QSize(110, 110));
        QVERIFY(wide);
        QVERIFY2(wide->width() <= 110 && wide->height() <= 110, qPrintable(QStringLiteral("%1 x %2").arg(wide->width()).arg(wide->height())));
        // More than a billion pixels. Asking for a small result does not help, because the screen
        // would have to be decoded before it could be scaled.
        QVERIFY(!ImageDecoding::decode(gifOnScreen(32767, 32767), QSize(110, 110)));
        QVERIFY(ImageDecoding::base64(u"AAEC"_s));
        QVERIFY(!ImageDecoding::base64(u"https://x.test/a.png"_s));
        // "QUJD" alone is valid. The euro sign makes the whole text fail instead of being skipped.
        QVERIFY(!ImageDecoding::base64(u"QUJD€"_s));
    }
};

// The test class is declared in this source file, so its meta-object code has to be included after
// the class.
QTEST_MAIN(TestProductRules)
#include "tst_product_rules.moc"
