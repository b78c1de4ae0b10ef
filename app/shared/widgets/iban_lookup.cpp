/*
 * Finds the bank's name and BIC for an IBAN through a web service. A call is either answered from
 * the cache or becomes the single pending request, which a one-shot timer passes to sendPending
 * and on to the coroutine that sends it. A usable answer is cached first and then delivered to
 * whoever asked. The generation counter ties running requests to the session: forgetSession raises
 * it, and an answer from an earlier generation is neither cached nor delivered.
 */
#include "shared/widgets/iban_lookup.h"

#include "config/api_config.h"
#include "core/net/http_client.h"
#include "deploy_settings.h"
#include "platform/clock.h"
#include "platform/platform.h"

#include <QJsonObject>
#include <QTimer>
#include <QUrl>

using namespace std::chrono_literals;

namespace {

constexpr auto debounce = 450ms;
constexpr auto timeLimit = 4s;

// The optional keeps "no override" apart from an override that happens to be empty; only the
// former falls back to the deployment setting.
std::optional<QString> &originOverride()
{
    static std::optional<QString> origin;
    return origin;
}

// Numbers and booleans are accepted as text too, so 12 becomes "12". Null, a missing key, arrays
// and objects give an empty string.
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().trimmed();
    if (value.isDouble() || value.isBool())
        return value.toVariant().toString();
    return {};
}

} // namespace

std::optional<IbanBankData> readIbanServiceAnswer(const QByteArray &body)
{
    // Malformed JSON yields a null document, which is no object either, so the next check covers
    // parse errors as well.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue bankData = document.object().value(QLatin1String("bankData"));
    if (!bankData.isObject())
        return std::nullopt;
    const QJsonObject bank = bankData.toObject();
    // An empty bankData object still counts as an answer, with both fields empty: it is cached,
    // and deliver then calls neither callback.
    return IbanBankData{textOf(bank.value(QLatin1String("name"))), textOf(bank.value(QLatin1String("bic")))};
}

IbanLookup::IbanLookup() : _lookupDebounce(new QTimer(this))
{
    // Starting a running timer again restarts its wait, so a burst of calls ends in one timeout.
    _lookupDebounce->setSingleShot(true);
    connect(_lookupDebounce, &QTimer::timeout, this, &IbanLookup::sendPending);
}

IbanLookup &IbanLookup::instance()
{
    // Lives as long as the process, like the cache it holds.
    static IbanLookup *lookup = new IbanLookup;
    return *lookup;
}

void IbanLookup::_scheduleOpenIbanLookup(const QString &iban, QObject *context, Callback onBankDetected,
                                         Callback onBicDetected)
{
    // Only a request that is really sent sets this value, not a cache hit. After A fails and B is
    // sent, asking for A again therefore starts a new wait.
    if (_lastLookupIban == iban)
        return;
    const Pending asker{iban, context, std::move(onBankDetected), std::move(onBicDetected)};
    if (const auto cached = _ibanCache.constFind(iban); cached != _ibanCache.constEnd()) {
        deliver(asker, *cached);
        return;
    }
    m_pending = asker;
    _lookupDebounce->start(Platform::clock().scaled(debounce));
}

void IbanLookup::sendPending()
{
    // Empties the member before sending, so its callbacks are not held on to and the next call
    // finds a clean slot.
    Pending pending = std::exchange(m_pending, {});
    // Nobody would see the answer: the account number stays on this machine.
    if (!pending.context)
        return;
    request(std::move(pending));
}

// Takes the request by value: the coroutine outlives sendPending, and a reference to that
// function's local would dangle after the co_await. QCoro starts the task at once and lets it run
// on when the caller drops the returned object.
QCoro::Task<void> IbanLookup::request(Pending pending)
{
    // Checked before the IBAN is marked as asked, so with no allowed origin nothing is remembered.
    const QString origin = serviceOrigin();
    if (origin.isEmpty())
        co_return;
    // Set before sending, so a request that fails is not repeated for the same IBAN.
    _lastLookupIban = pending.iban;

    HttpRequest request;
    request.url = QUrl(origin + QStringLiteral("/validate/") + Http::segment(pending.iban)
                       + QStringLiteral("?getBIC=true&validateBankCode=true"));
    request.headers = {{"Accept", "application/json"}};
    request.timeout = Platform::clock().scaled(timeLimit);
    // Copied before the wait and compared after it. If it was 3 and forgetSession ran meanwhile,
    // the member is 4 and the answer is dropped before it can refill the cleared cache.
    const quint64 generation = m_generation;
    const HttpResponse response = co_await Http::send(std::move(request));
    if (generation != m_generation)
        co_return;
    if (!response.errorText.isEmpty() || response.status != 200)
        co_return;
    const std::optional<IbanBankData> data = readIbanServiceAnswer(response.body);
    if (!data)
        co_return;
    // The instance outlives every request; the form may not (deliver checks it).
    _ibanCache.insert(pending.iban, *data);
    deliver(pending, *data);
}

void IbanLookup::deliver(const Pending &to, const IbanBankData &data)
{
    // The QPointer turns null by itself when the form is destroyed.
    if (!to.context)
        return;
    // An empty text calls nothing, so a form is not handed a blank name.
    if (!data.name.isEmpty() && to.onBankDetected)
        to.onBankDetected(data.name);
    // The bank callback may have closed the form.
    if (to.context && !data.bic.isEmpty() && to.onBicDetected)
        to.onBicDetected(data.bic);
}

QString IbanLookup::serviceOrigin()
{
    QString origin = originOverride().value_or(QString::fromUtf8(deploy::ibanServiceUrl.data(),
                                                                 qsizetype(deploy::ibanServiceUrl.size())));
    origin = origin.trimmed();
    // Every trailing slash goes, because request() appends a path that begins with one.
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return isAllowedServiceOrigin(origin, deploy::developmentBuild) ? origin : QString();
}

bool IbanLookup::isAllowedServiceOrigin(const QString &origin, bool developmentBuild)
{
    const QUrl url(origin, QUrl::StrictMode);
    // A query or fragment is refused because the path appended later would become part of it
    // instead of the address path.
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // Plain HTTP is readable on the network path: only to this machine, only while developing.
    return developmentBuild && ApiConfig::isAllowedBackendOrigin(origin);
}

void IbanLookup::setServiceOriginForTesting(QString origin)
{
    originOverride() = std::move(origin);
}

void IbanLookup::resetForTesting()
{
    originOverride().reset();
    instance().forgetSession();
}

// Stopping the timer and clearing the pending request go together: one prevents the timeout, the
// other lets go of the callbacks. Resetting the last IBAN allows the same number to be asked for
// again.
void IbanLookup::forgetSession()
{
    _ibanCache.clear();
    _lastLookupIban.reset();
    _lookupDebounce->stop();
    m_pending = {};
    ++m_generation;   // answers still under way belong to the state before
}

bool IbanLookup::isWaitingForTesting()
{
    return instance()._lookupDebounce->isActive();
}

bool IbanLookup::isCachedForTesting(const QString &iban)
{
    return instance()._ibanCache.contains(iban);
}
