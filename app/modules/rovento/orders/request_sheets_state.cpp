/*
 * Turns what the driver types in two small sheets into requests that the orders page sends. The
 * pricing state takes its prices from the page once, follows the edits, and on saving goes from
 * text to number to a price per kilometre before it waits for the page; the join state does the
 * same with one code. Both hold the page weakly, refuse a second request while a flag is set, and
 * check after the wait that they still exist before they touch a member.
 */
#include "modules/rovento/orders/request_sheets_state.h"

#include "modules/rovento/orders/orders_page_state.h"
#include "modules/rovento/orders/request_rules.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

using namespace Qt::Literals::StringLiterals;

// --- request settings ----------------------------------------------------------------------------

RequestPricingSheetState::RequestPricingSheetState(RoventoOrdersPageState *page, QObject *parent)
    : QObject(parent),
      miles(RoventoOrdersPageState::_useMilesForPricingInput()),
      initialPrice(DriverRequestRules::kmToSelectedDistancePrice(page ? page->_pricePerKm : 1.2, miles)),
      m_page(page),
      m_storedPricePerKm(page ? page->_pricePerKm : 1.2),
      m_storedCleaningPrice(page ? page->_cleaningCertificatePrice : 25.0),
      m_initialPriceText(DriverRequestRules::formatMoneyRtl(initialPrice)),
      m_initialCleaningText(DriverRequestRules::formatMoneyRtl(m_storedCleaningPrice)),
      m_priceText(m_initialPriceText),
      m_cleaningText(m_initialCleaningText)
{
}

QString RequestPricingSheetState::unitWord() const
{
    return miles ? u"mile"_s : u"kilometer"_s;
}

QString RequestPricingSheetState::priceHint() const
{
    return u"Price per"_s + u' ' + unitWord() + u" ("_s + AppSettings::instance().currencySymbol() + u')';
}

QString RequestPricingSheetState::cleaningHint() const
{
    return u"Cleaning certificate price"_s + u" ("_s + AppSettings::instance().currencySymbol() + u')';
}

QString RequestPricingSheetState::conversionLine() const
{
    // A text that does not read as a number falls back to the opening price, so the line still has
    // an amount to show.
    const double shown = DriverRequestRules::parseMoneyRtl(m_priceText).value_or(initialPrice);
    const double perKm = DriverRequestRules::selectedDistancePriceToKm(shown, miles);
    const QString sign = AppSettings::instance().currencySymbol();
    // Per mile, both amounts appear: 1.20 per kilometre times 1.609344 gives 1.93 per mile, beside
    // the stored 1.20.
    if (miles)
        return u"Shown: "_s + DriverRequestRules::formatMoneyRtl(perKm * DriverRequestRules::kilometresPerMile) + u' ' + sign
            + u"/mi  •  Stored: "_s + DriverRequestRules::formatMoneyRtl(perKm) + u' ' + sign + u"/km"_s;
    return u"Shown & Stored: "_s + DriverRequestRules::formatMoneyRtl(perKm) + u' ' + sign + u"/km"_s;
}

void RequestPricingSheetState::setPriceText(const QString &text)
{
    if (text == m_priceText)
        return;
    m_priceText = text;
    emit changed();
}

void RequestPricingSheetState::setCleaningText(const QString &text)
{
    // No signal is sent, since conversionLine() depends on the transport price alone.
    m_cleaningText = text;
}

// An edit is recognised by comparing texts, not numbers. A stored 1.2 per kilometre opens as
// "1.93" per mile, and reading that back would store about 1.1992; typing the opening text again
// therefore counts as untouched.
QCoro::Task<void> RequestPricingSheetState::save()
{
    if (m_saving || !m_page)
        co_return;
    // This copy lives in the coroutine's frame and turns null by itself if the page is destroyed
    // during the wait.
    QPointer<RoventoOrdersPageState> page = m_page;
    const std::optional<double> price = DriverRequestRules::parseMoneyRtl(m_priceText);
    const std::optional<double> cleaning = DriverRequestRules::parseMoneyRtl(m_cleaningText);
    // Both checks run before the saving flag is set, so an early end has nothing to undo.
    if (!price || !cleaning) {
        emit page->notice(NotificationType::error, u"Please enter valid numbers"_s);
        co_return;
    }
    // Zero is accepted; only amounts below it are refused.
    if (*price < 0 || *cleaning < 0) {
        emit page->notice(NotificationType::error, u"Values cannot be negative"_s);
        co_return;
    }
    m_saving = true;
    emit changed();
    // A field the driver did not touch keeps the stored value to the last digit: its text was
    // rounded to cents (and, per mile, converted) only for showing.
    const double perKm = m_priceText == m_initialPriceText
        ? m_storedPricePerKm
        : DriverRequestRules::selectedDistancePriceToKm(*price, miles);
    const double cleaningPrice = m_cleaningText == m_initialCleaningText ? m_storedCleaningPrice : *cleaning;

    QPointer<RequestPricingSheetState> self(this);
    const std::optional<QString> failure = co_await page->_saveDriverPricingSettings(perKm, cleaningPrice);
    // The sheet may have been destroyed during the wait; from here on members and signals exist
    // only if `self` is still set.
    if (!self)
        co_return;
    if (!failure) {
        emit closeRequested();
        if (page)
            emit page->notice(NotificationType::success, u"Settings saved"_s);
    } else if (page) {
        QString text = *failure;
        // 11 is the length of the prefix: "Exception: Denied" is shown as "Denied".
        if (const qsizetype at = text.indexOf(u"Exception: "_s); at >= 0)
            text.remove(at, 11);
        emit page->notice(NotificationType::error, text);
    }
    m_saving = false;
    emit changed();
}

// --- join by code --------------------------------------------------------------------------------

JoinOrderSheetState::JoinOrderSheetState(RoventoOrdersPageState *page, QObject *parent)
    : QObject(parent), m_page(page)
{
}

QCoro::Task<void> JoinOrderSheetState::join()
{
    if (m_isJoining || !m_page)
        co_return;
    const QString code = DriverRequestRules::normalizedSecurityCode(m_code);
    if (code.isEmpty()) {
        emit m_page->notice(NotificationType::warning,
                            localizedText(u"pleaseEnterASecurityCode", u"Please enter a security code"_s));
        co_return;
    }
    m_isJoining = true;
    emit changed();
    // The page gets this guarded pointer too, so it can tell whether the sheet is still there when
    // its request ends.
    QPointer<JoinOrderSheetState> self(this);
    co_await m_page->_joinOrderBySecurityCode(self, code);
    if (!self)
        co_return;
    m_isJoining = false;
    emit changed();
}

void JoinOrderSheetState::cancel()
{
    // While a join runs the request is ignored, so the sheet stays until the flag falls.
    if (!m_isJoining)
        emit closeRequested();
}
