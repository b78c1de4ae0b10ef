// The driver account page's readers: any JSON read as a profile, an earnings answer, a delivery
// statistics answer, a user-data answer or a reviews answer becomes account data (or is
// refused) without a crash, and what the page reads back keeps its promises: a merge that
// refuses changes nothing, figures stay finite, no id appears that the profile did not hold,
// stars stay within 0..5 and every review has a date label.
#include "fuzz_support.h"

#include "modules/rovento/account/account_rules.h"
#include "modules/rovento/records/driver_account_data_record.h"
#include "modules/rovento/records/driver_review_record.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

void checkReadBack(const DriverAccountDataRecord &data)
{
    (void)data.displayName();
    (void)data.avatarReference();
    (void)data.reloadIdentity();
    for (QStringView key : {u"street", u"city", u"zipCode", u"country"})
        (void)data.addressText(key);
    for (QStringView key : {u"pendingPayout", u"totalEarnings", u"totalDeliveries", u"totalAccepted", u"totalDistance",
                            u"averageRating"})
        FUZZ_CHECK(std::isfinite(data.number(key)));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    FakePlatform::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const int kind = input.byte() % 5;
    const QString asked = input.text();
    const QJsonObject body = QJsonDocument::fromJson(input.rest()).object();

    switch (kind) {
    case 0: {
        const DriverAccountDataRecord map = DriverAccountDataRecord::fromProfile(body, asked, QStringLiteral("Pending"));
        checkReadBack(map);
        // No id without one in the profile: nothing goes out for a placeholder.
        if (!Json::asText(body.value(QLatin1String("id"))))
            FUZZ_CHECK(!map.has(u"id"));
        FUZZ_CHECK(!map.textOr(u"firstName").trimmed().isEmpty());
        FUZZ_CHECK(map.map(u"address").size() == 4);
        break;
    }
    case 1:
    case 2: {
        DriverAccountDataRecord map = DriverAccountDataRecord::fromProfile(QJsonObject{{QStringLiteral("username"), asked}},
                                                                           asked, QStringLiteral("Pending"));
        const DriverAccountDataRecord before = map;
        const bool merged = kind == 1 ? map.mergeEarnings(body) : map.mergeDeliveryStats(body);
        if (!merged)
            FUZZ_CHECK(map == before);
        // The statistics never stand in for what is waiting to be paid out.
        if (kind == 2 && !body.value(QLatin1String("data")).toObject().contains(QLatin1String("pendingPayout")))
            FUZZ_CHECK(map.number(u"pendingPayout") == before.number(u"pendingPayout"));
        checkReadBack(map);
        break;
    }
    case 3:
        checkReadBack(DriverAccountDataRecord(body.value(QLatin1String("data")).toObject()));
        break;
    default: {
        const std::optional<DriverReviewsAnswer> answer = DriverReviewRecord::fromAnswer(body);
        if (!answer)
            break;
        FUZZ_CHECK(std::isfinite(answer->averageRating));
        const int stars = AccountRules::filledStarsOfAverage(answer->averageRating);
        FUZZ_CHECK(stars >= 0 && stars <= 5);
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1742000000000);
        for (const QJsonObject &review : answer->reviews) {
            FUZZ_CHECK(!DriverReviewRecord::ratingText(review).isNull());
            FUZZ_CHECK(std::isfinite(DriverReviewRecord::rating(review)));
            const QString label = AccountRules::reviewDateLabelOf(review, now, AppSettings::instance());
            FUZZ_CHECK(!label.isEmpty() || !DriverReviewRecord::hasCreatedAt(review));
            (void)DriverReviewRecord::comment(review);
            (void)DriverReviewRecord::customerName(review);
        }
        break;
    }
    }
    return 0;
}
