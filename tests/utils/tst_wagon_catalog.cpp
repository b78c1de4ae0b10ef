/*
 * Checks the table of wagon types, the mapping from a type id to its group, and the label shown
 * for an id. Labels are tried with English texts, with German texts and with no texts at all,
 * where a null pointer stands for the last case. English wording is compared with literals in
 * places, while German is compared with what the lookup returns for a key, so a changed German
 * translation does not break these tests. An id without a key falls back to a label made from the
 * id itself.
 */
#include "shared/constants/wagon_types.h"
#include "shared/services/app_localizations.h"
#include "utils/wagon_catalog.h"

#include <QSet>
#include <QTest>

class TestWagonCatalog : public QObject {
    Q_OBJECT

private:
    // Both locales are spelled out, so the results do not depend on the language of the machine
    // that runs the tests.
    const AppLocalizations english{QLocale(QLocale::English, QLocale::UnitedStates)};
    const AppLocalizations german{QLocale(QLocale::German, QLocale::Germany)};

private slots:
    void catalogHoldsTheSixtyOneTypesInOrder()
    {
        const auto options = WagonTypesCatalog::options();
        QCOMPARE(options.size(), size_t(61));
        QCOMPARE(options.front().id, u"grain_tipper");
        QCOMPARE(options.back().id, u"hazardous_waste");
        QSet<QString> ids;
        for (const WagonTypeOption &option : options) {
            QVERIFY(!option.icon.isEmpty());
            // The set drops duplicates, so its size falls below 61 as soon as two options share an
            // id.
            ids.insert(option.id.toString());
        }
        QCOMPARE(ids.size(), 61);   // icons repeat, ids never
        QVERIFY(ids.contains(QStringLiteral("grain_tipper")));
        // "grain" is the name of a group that normalizeWagonTypeId returns; it must not turn up as
        // a type in the catalog.
        QVERIFY(!ids.contains(QStringLiteral("grain")));
    }

    void normalizeWagonTypeId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("group");
        // Blanks at the ends and capitals are removed before the lookup, so "  BOX_Truck " is
        // found as box_truck.
        QTest::newRow("capitals and blanks") << "  BOX_Truck " << "dry_goods";
        QTest::newRow("grain tanker") << "GRAIN_TANKER" << "grain";
        QTest::newRow("bitumen") << "bitumen_tanker" << "oil";
        QTest::newRow("pharma") << "pharma_healthcare" << "temperature_controlled";
        QTest::newRow("cement") << "cement_silo" << "dry_bulk";
        QTest::newRow("hazardous") << "hazardous_waste" << "specialty";
        QTest::newRow("panel van") << "panel_van" << "dry_goods";
        QTest::newRow("older id") << "cold_chain" << "refrigerated";
        QTest::newRow("group itself") << "grain" << "grain";
        QTest::newRow("catalog id of its own") << "frozen" << "frozen";
        QTest::newRow("unknown") << "reefer_xl" << "reefer_xl";
        // An id that is not known passes through, but still trimmed and in lower case: "
        // Reefer_XL" becomes "reefer_xl".
        QTest::newRow("unknown, capitals") << " Reefer_XL" << "reefer_xl";
        QTest::newRow("blanks only") << "   " << "";
    }
    void normalizeWagonTypeId()
    {
        QFETCH(QString, id);
        QFETCH(QString, group);
        QCOMPARE(::normalizeWagonTypeId(id), group);
    }

    void wagonLabelFromType_data()
    {
        QTest::addColumn<QString>("id");
        // An empty cell here means that the English wording is checked through the key alone.
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("key");   // empty: not a translated label
        QTest::newRow("catalog id") << "FISH_SEAFOOD" << "Fish & seafood" << "fishSeafood";
        QTest::newRow("own key") << "moving_floor" << "Walking floor trailer" << "movingFloor";
        // The translated label wins over the readable id: grain_tipper shows "Grain Hopper",
        // although its id alone would give "Grain Tipper".
        QTest::newRow("legacy key") << "grain_tipper" << "Grain Hopper" << "grainHopper";
        QTest::newRow("exception") << "fresh_produce" << "" << "freshProduceVan";
        QTest::newRow("group grain") << "grain" << "Grain Hopper" << "grainHopper";
        QTest::newRow("older refrigerated id") << "cold_chain" << "" << "refrigeratedTruck";
        QTest::newRow("food safe") << " food_safe" << "" << "refrigeratedTruck";
        QTest::newRow("empty") << "  " << "" << "";
        QTest::newRow("unknown") << "reefer_xl" << "Reefer Xl" << "";
        // Each underscore becomes one blank, so two of them leave two blanks between the words.
        QTest::newRow("doubled underscore") << "bulk__carrier" << "Bulk  Carrier" << "";
    }
    void wagonLabelFromType()
    {
        QFETCH(QString, id);
        QFETCH(QString, english);
        QFETCH(QString, key);
        // QFETCH has just declared a local named english that hides the member, hence this->. The
        // leading :: is needed because this slot has the same name as the function it calls.
        const QString label = ::wagonLabelFromType(id, &this->english);
        if (!english.isEmpty())
            QCOMPARE(label, english);
        if (!key.isEmpty()) {
            QCOMPARE(label, this->english.tr(key));
            QCOMPARE(::wagonLabelFromType(id, &german), german.tr(key));
            QCOMPARE(::wagonLabelFromType(id, nullptr), label);   // no lookup: English
        } else {
            // Without a key the label is made from the id, so it has to be the same in German.
            QCOMPARE(::wagonLabelFromType(id, &german), label);
        }
    }

    void englishLabel_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("label");
        // An id that is empty or blank gets the label of the refrigerated type instead of an empty
        // text.
        QTest::newRow("empty") << "" << "Refrigerated";
        QTest::newRow("blanks") << "   " << "Refrigerated";
        QTest::newRow("swap body") << "swap_body" << "Swap Body";
        QTest::newRow("trimmed") << " flatbed " << "Flatbed";
        // Turning these underscores into blanks would leave nothing to read, so the text stays as
        // it is.
        QTest::newRow("underscores only") << "__" << "__";
    }
    void englishLabel()
    {
        QFETCH(QString, id);
        QFETCH(QString, label);
        QCOMPARE(WagonTypesCatalog::englishLabel(id), label);
    }

    void localizedWithoutALookupUsesTheIds()
    {
        const QList<LocalizedWagonType> types = WagonTypesCatalog::localized(nullptr);
        QCOMPARE(types.size(), 61);
        QCOMPARE(types[0].id, QStringLiteral("grain_tipper"));
        QCOMPARE(types[0].name, QStringLiteral("Grain Tipper"));
        // With no lookup the description is the bare id, while the name is the id made readable.
        QCOMPARE(types[0].description, QStringLiteral("grain_tipper"));
        QCOMPARE(types[0].icon, QStringLiteral("🌾"));
        for (const LocalizedWagonType &type : types) {
            QCOMPARE(type.description, type.id);
            QCOMPARE(type.name, WagonTypesCatalog::englishLabel(type.id));
        }
    }

    void localizedNamesTheLegacyTypesOnly()
    {
        const QList<LocalizedWagonType> types = WagonTypesCatalog::localized(&english);
        int translated = 0;
        for (const LocalizedWagonType &type : types) {
            // A description equal to the id is the fallback, so a different one marks a type whose
            // texts were found in the table.
            if (type.description != type.id)
                ++translated;
        }
        QCOMPARE(translated, 7);   // the table has keys for the seven older types alone
        QCOMPARE(types[0].name, QStringLiteral("Grain Hopper"));
        QCOMPARE(types[0].description, QStringLiteral("For rice, wheat, corn and other dry grains"));
        QCOMPARE(types[1].name, QStringLiteral("Grain Tanker"));   // readable id
        QCOMPARE(types[1].description, QStringLiteral("grain_tanker"));
        const QList<LocalizedWagonType> inGerman = WagonTypesCatalog::localized(&german);
        // Both lists follow the catalog's order, so the index 0 means grain_tipper in either
        // language.
        QCOMPARE(inGerman[0].name, german.tr(u"grainHopper"));
        QCOMPARE(inGerman[0].description, german.tr(u"grainHopperDesc"));
    }
};

// No widgets or windows are used, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestWagonCatalog)
#include "tst_wagon_catalog.moc"
