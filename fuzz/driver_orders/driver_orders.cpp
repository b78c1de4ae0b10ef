// The driver orders' readers: any JSON reads as an acceptances, order, security-code or
// active-orders answer or is refused, without a crash; the fast reader agrees with the general
// one (the same refusals, the same rows key for key); every accessor and card text of every
// order answers; the status normaliser gives the same text a second time; ids read back as the
// same text; and a batch of the orders is a batch again once written out and read back.
#include "fuzz_support.h"

#include "modules/rovento/orders/order_card_rules.h"
#include "modules/rovento/orders/order_texts.h"
#include "modules/rovento/records/driver_order_record.h"
#include "support/fake_platform.h"

#include <QCoreApplication>
#include <QJsonDocument>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    FakePlatform::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QString status = input.text();
    const QByteArray bytes = input.rest();
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonObject body = document.object();

    const QString normalized = DriverStatus::normalized(status);
    FUZZ_CHECK(DriverStatus::normalized(normalized) == normalized);
    FUZZ_CHECK(!normalized.startsWith(QStringLiteral("rovento_")));
    FUZZ_CHECK(!DriverStatus::isReady(normalized) || DriverStatus::isOpen(normalized));
    FUZZ_CHECK(!DriverStatus::isShownOnAllPage(normalized) || DriverStatus::isVisibleInAll(normalized));
    (void)DriverOrderTexts::statusLabel(normalized);

    (void)DriverOrderReplies::orderFromJson(body);
    (void)DriverOrderReplies::securityCodeFromJson(body);
    (void)DriverOrderReplies::activeOrdersFromJson(body);

    QString generalWhy;
    QString fastWhy;
    const std::optional<DriverOrderList> general = DriverOrderReplies::acceptancesFromJson(body, &generalWhy);
    const std::optional<DriverOrderList> fast = DriverOrderReplies::acceptancesFromJsonBytes(bytes, &fastWhy);
    FUZZ_CHECK(fast.has_value() == (general.has_value() && document.isObject()));
    FUZZ_CHECK(!document.isObject() || fastWhy == generalWhy);
    if (!general)
        return 0;
    if (fast) {
        FUZZ_CHECK(fast->size() == general->size());
        for (qsizetype i = 0; i < fast->size(); ++i) {
            const DriverOrderRecord &f = *(*fast)[i];
            const DriverOrderRecord &g = *(*general)[i];
            FUZZ_CHECK(f.idText() == g.idText());
            FUZZ_CHECK(f.status() == g.status());
            // A key read from the row's text, then the whole row as a map.
            FUZZ_CHECK(f.value(u"username") == g.value(u"username"));
            FUZZ_CHECK(f.pay() == g.pay());
            FUZZ_CHECK(f.isBatch() == g.isBatch());
            FUZZ_CHECK(f.fields() == g.fields());
        }
    }
    for (const DriverOrderRef &order : *general) {
        FUZZ_CHECK(DriverStatus::normalized(order->status()) == order->status());
        // The id reads back as the same text.
        const DriverOrderRecord again(QJsonObject{{QStringLiteral("order_id"), order->idValue()}});
        FUZZ_CHECK(again.idText() == order->idText());
        (void)order->integerId();
        (void)order->pay();
        (void)order->hasIssue();
        (void)order->requiresCleaningCertificate();
        (void)order->cleanedSection();
        (void)order->cart();
        (void)order->tripLabel();
        (void)order->username();
        (void)DriverAcceptanceRecord::sectionNameOf(*order);
        (void)DriverAcceptanceRecord::sectionIndexOf(*order);
        (void)DriverOrderTexts::pickupAddress(*order, QStringLiteral("Shop 1"));
        (void)DriverOrderTexts::deliveryAddressText(*order);
        (void)DriverOrderTexts::ravevidiName(*order);
        (void)DriverOrderTexts::sellerPhone(*order);
        (void)DriverOrderTexts::storedSecurityCode(*order);
        (void)DriverOrderCardRules::tintOf(*order);
        (void)DriverOrderCardRules::mainButtonOf(*order, false, false, false);
        (void)DriverOrderCardRules::payText(order->pay());
    }
    const DriverOrderRef trip = DriverOrderRecord::batch(general->mid(0, 3), 1700000000000);
    const DriverOrderRecord readBack(trip->toJson());
    FUZZ_CHECK(readBack.isBatch());
    FUZZ_CHECK(readBack.batchOrders().size() == trip->batchOrders().size());
    FUZZ_CHECK(readBack.idText() == trip->idText());
    return 0;
}
