// The map's bid: the body from the driver's choices, the request, and what the page tells
// afterwards. A bid is money: one request per auction at a time, whatever the taps.
#include "modules/rovento/bidding/bid_rules.h"
#include "modules/rovento/map/maps_page_state.h"

#include "config/api_config.h"
#include "core/console.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "modules/rovento/records/bid_request_record.h"
#include "modules/rovento/records/record_ids.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"
#include "shared/services/single_flight.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Both isBidInFlight and _submitBid must build the key here, or the button state and the guard
// would drift apart. Auction 42 gives "bid:42", so a bid on auction 43 is not held up by it.
QString bidFlightKey(qint64 auctionId)
{
    return u"bid:"_s + QString::number(auctionId);
}

} // namespace

// False until the first bid, since _submitBid creates m_bids on demand.
bool RoventoMapsPageState::isBidInFlight(qint64 auctionId) const
{
    return m_bids && m_bids->isInFlight(bidFlightKey(auctionId));
}

// True means the backend accepted the bid. A second tap, an unknown driver, a closed page, a
// transport error and a refusal all give false, and the caller cannot tell them apart. The
// arguments come by value because the coroutine suspends twice and must not lean on the caller's
// data.
QCoro::Task<bool> RoventoMapsPageState::_submitBid(qint64 auctionId, std::optional<double> cleaningCertificatePrice,
                                                   QString priceMode, std::optional<int> sectionIndex,
                                                   std::optional<QString> sectionName, double bidAmount,
                                                   std::optional<qint64> vehicleId)
{
    QPointer<RoventoMapsPageState> self(this);
    if (!m_bids)
        m_bids = new SingleFlight(this);
    // Claimed before the first co_await, so no second tap can get in between the check and the
    // claim. The ticket lives in the coroutine's frame, across both awaits.
    SingleFlight::Ticket ticket = m_bids->begin(bidFlightKey(auctionId));
    if (!ticket)
        co_return false;
    consoleLine(u"💰 Submitting bid on auction "_s + QString::number(auctionId) + u": "_s + QString::number(bidAmount)
                + u" ("_s + priceMode + u')');
    if (cleaningCertificatePrice && *cleaningCertificatePrice > 0)
        consoleLine(u"🧽 Cleaning certificate price: "_s + QString::number(*cleaningCertificatePrice));

    // The bid is the signed-in driver's own: never sent under a made-up name or id. The name
    // is the account's handle (`username`), which the backend checks against the token; the
    // display name the settings keep is no handle.
    const AppSettings &settings = AppSettings::instance();
    // An absent user id, or one that integerId cannot turn into a number, leaves this empty and
    // stops the bid below.
    const std::optional<qint64> driverId =
        settings.userId ? RoventoIds::integerId(QJsonValue(*settings.userId)) : std::nullopt;
    const QString driverName = Platform::preferences().string(u"username"_s).value_or(QString()).trimmed();
    if (!driverId || driverName.isEmpty()) {
        consoleLine(u"❌ Failed to submit bid: the signed-in driver is not known"_s);
        emit notice(NotificationType::error, localizedText(u"bidNeedsSignedInDriver",
                                                           u"Your driver account is not known. Please sign in again to bid."_s));
        co_return false;
    }

    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    // self is tested first: m_disposed is a member and must not be read once the page is
    // destroyed.
    if (!self || m_disposed)
        co_return false;
    BidRequestRecord body;
    body.driverId = *driverId;
    body.driverUsername = driverName;
    body.bidAmount = bidAmount;
    body.priceMode = priceMode;
    body.vehicleType = u"truck"_s;
    body.cleaningCertificatePrice = cleaningCertificatePrice;
    body.vehicleId = vehicleId;
    body.sectionIndex = sectionIndex;
    body.sectionName = sectionName;
    const QString path = u"/api/auctions/"_s + Http::segment(auctionId) + u"/bid"_s;
    consoleLine(u"👤 Driver "_s + QString::number(*driverId) + u" ("_s + driverName + u") → "_s
                + ApiConfig::getAuctionBidUrl(auctionId));
    const HttpResponse response = co_await BackendApi::send("POST", path, token, body.toAuctionBidJson(),
                                                            Platform::clock().scaled(bidTimeout));
    if (!self || m_disposed)
        co_return false;
    // Tested before the status: with an error text there is no answer whose status or body could
    // be judged.
    if (!response.errorText.isEmpty()) {
        consoleLine(u"💥 Error submitting bid: "_s + response.errorText);
        co_return false;
    }
    consoleLine(u"📡 Bid answer: "_s + QString::number(response.status));
    // The status alone does not decide; the body goes into the verdict too.
    if (!BidRules::bidAccepted(response.status, response.body)) {
        consoleLine(u"❌ Failed to submit bid: "_s + QString::number(response.status) + u" "_s
                    + BackendApi::bodyExcerpt(response.body));
        co_return false;
    }
    consoleLine(u"✅ Bid submitted successfully!"_s);
    // Not awaited: the caller learns of the accepted bid without waiting for the list to reload.
    _loadAuctions();
    co_return true;
}

// Takes the amounts in cents and sends them in whole currency units: 12550 becomes 125.5. Every
// path on a live page ends in one signal to the driver from here: an error, a success notice or
// splitBidSucceeded.
QCoro::Task<void> RoventoMapsPageState::_onPriceSubmitted(qint64 priceCents, qint64 cleaningCents, QString priceMode)
{
    QPointer<RoventoMapsPageState> self(this);
    _priceMode = priceMode;
    emit changed();
    // A copy, because the selection may change while the bid is under way and the overflow below
    // must belong to the auction that was bid on.
    const std::optional<AuctionRecord> auction = _selectedAuction;
    const std::optional<qint64> auctionId = auction ? BidRules::auctionIdOf(*auction) : std::nullopt;
    if (!auctionId) {
        // Closing silently would look like a bid sent.
        emit notice(NotificationType::error, localizedText(u"bidAuctionNotKnown",
                                                           u"This auction cannot be bid on. Please try again."_s));
        co_return;
    }
    // Zero or less means no cleaning price at all, not a price of 0: 0 gives an empty value, 4500
    // gives 45.0.
    const std::optional<double> cleaning =
        cleaningCents < 1 ? std::nullopt : std::optional<double>(double(cleaningCents) / 100.0);
    const std::optional<QString> sectionName = BidRules::sectionNameAt(_vehicleSections, _selectedSectionIndex);
    const std::optional<qint64> vehicleId =
        _selectedVehicleId ? RoventoIds::integerId(*_selectedVehicleId) : std::nullopt;
    const double amount = double(priceCents) / 100.0;
    const bool accepted =
        co_await _submitBid(*auctionId, cleaning, priceMode, _selectedSectionIndex, sectionName, amount, vehicleId);
    if (!self || m_disposed)
        co_return;
    if (!accepted) {
        emit notice(NotificationType::error, u"Failed to submit bid. Please try again."_s);
        co_return;
    }
    // Only an accepted bid clears the route; after a failure the driver still sees it and can try
    // again.
    _onClearRoute();
    // With an overflow auction the page gets splitBidSucceeded in place of the success notice,
    // never both.
    const std::optional<QString> overflow = BidRules::overflowAuctionId(*auction);
    if (!overflow) {
        emit notice(NotificationType::success,
                    u"Bid of "_s + AppSettings::instance().formatCurrency(amount) + u" submitted!"_s);
        co_return;
    }
    SplitBid split;
    split.overflowAuctionId = *overflow;
    split.overflowOrderId = BidRules::overflowOrderId(*auction);
    split.quantityUnit = Json::text(auction->fields(), {u"quantity_unit"}).value_or(QString());
    split.bidAmount = amount;
    split.overflowQuantity = MapRules::toDouble(auction->fields().value("overflow_order_qty"_L1));
    emit splitBidSucceeded(split);
}
