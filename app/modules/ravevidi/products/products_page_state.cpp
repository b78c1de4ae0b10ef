/*
 * Holds the state behind the products page: the product list, the selection, the merchant's
 * profile and its verification. Two coroutines start with the object and load products and profile
 * independently; each stores its result and emits changed(), on which a view can redraw. Deletions
 * go through the backend one at a time and take a product out of the list after the server has
 * confirmed it. The object may be destroyed while a coroutine waits, so those that use members
 * hold a QPointer and test it after each wait before touching them. gate() turns the profile's
 * outcome into what may happen next.
 */
#include "modules/ravevidi/products/products_page_state.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "modules/ravevidi/products/product_rules.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "platform/secure_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// The first of `names` that is present and, with `skipBlank`, not blank text; the value as it is.
std::optional<QJsonValue> firstFilled(const QJsonObject &user, std::initializer_list<QLatin1StringView> names,
                                      bool skipBlank = true)
{
    for (QLatin1StringView name : names) {
        const QJsonValue value = user.value(name);
        // Null counts as absent even when blank text is accepted, so a later name still gets its
        // turn.
        if (value.isUndefined() || value.isNull())
            continue;
        if (skipBlank && value.isString() && value.toString().trimmed().isEmpty())
            continue;
        // For example, a "ravevidiAddress" of "  " is passed over and a filled "street" is taken,
        // with its own spaces kept.
        return value;
    }
    return std::nullopt;
}

QString reasonOf(const QJsonObject &body, const QString &fallback)
{
    const QString reason = ProductRules::refusalReason(body);
    return reason.isEmpty() ? fallback : reason;
}

} // namespace

ProductsPageState::ProductsPageState(QObject *parent) : QObject(parent)
{
    // Both tasks run at once up to their first wait, and neither waits for the other. Signals sent
    // during that stretch reach nobody, since nothing can be connected to the object yet.
    _loadProducts();
    _loadUserData();
}

void ProductsPageState::setLoading(bool loading)
{
    if (_isLoading == loading)
        return;
    _isLoading = loading;
    emit changed();
}

QCoro::Task<void> ProductsPageState::_loadProducts()
{
    QPointer<ProductsPageState> self(this);
    // Later loads leave the flag alone, so a reload does not by itself put the page back into its
    // loading state.
    if (_isFirstLoad)
        setLoading(true);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const QString path = u"/api/ravevidi/products"_s;
    const HttpResponse response = co_await BackendApi::get(path, token);
    if (!self)
        co_return;
    consoleLine(u"📦 Products status: "_s + QString::number(response.status));
    std::optional<ProductList> products;
    QString why;
    if (!response.errorText.isEmpty()) {
        why = response.errorText;
        consoleLine(u"❌ Error loading products: "_s + response.errorText);
    } else {
        consoleLine(u"📦 Products body: "_s + BackendApi::bodyExcerpt(response.body));
        if (response.status == 200) {
            const std::optional<QJsonObject> body = response.jsonObject();
            // An empty list is a valid result and differs from nullopt: the first replaces the
            // products shown, the second is reported as an error.
            products = body ? ProductRecord::listFromReply(*body) : std::nullopt;
            if (!products) {
                why = u"the reply holds no list of products"_s;
                consoleLine(u"❌ Error loading products: "_s + why);
            }
        } else {
            why = u"Server error: "_s + QString::number(response.status);
        }
    }
    // A failed load keeps what was shown: an empty list would read as a merchant without products.
    if (products) {
        _products = std::move(*products);
        _loadError.clear();
    } else {
        _loadError = why;
    }
    consoleLine(u"📦 Products loaded: "_s + QString::number(_products.size()));
    // The flag is set directly, not through setLoading(), so that the list, the error and the end
    // of loading are announced by one signal.
    _isLoading = false;
    _isFirstLoad = false;
    emit changed();
}

// Reduces the profile reply to the keys used here, bringing its various spellings to one name
// each. A key without a value is left out instead of being stored as null, so a reply with none of
// them gives an empty object.
QJsonObject ProductsPageState::userDataOf(const QJsonObject &user)
{
    QJsonObject data;
    const auto take = [&](const QString &key, std::optional<QJsonValue> value) {
        if (value)
            data.insert(key, *value);
    };
    for (QLatin1StringView key : {"username"_L1, "firstname"_L1, "lastname"_L1, "email"_L1, "phone"_L1,
                                  "isRavevidi"_L1, "stripeAccountId"_L1, "stripeCustomerId"_L1,
                                  "stripe_customer_id"_L1, "tax_form_status"_L1, "tax_form_type"_L1})
        take(key, firstFilled(user, {key}, false));
    take(u"ravevidiName"_s, Json::value(user, {u"ravevidiName", u"ravevidi_company"}));
    take(u"ravevidiAddress"_s,
         firstFilled(user, {"ravevidiAddress"_L1, "ravevidi_address"_L1, "address"_L1, "street"_L1}));
    take(u"iban"_s, firstFilled(user, {"iban"_L1}));
    take(u"account_number"_s, firstFilled(user, {"account_number"_L1, "accountNumber"_L1}));
    return data;
}

QCoro::Task<void> ProductsPageState::_loadUserData()
{
    QPointer<ProductsPageState> self(this);
    _isUserDataLoading = true;
    emit changed();
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const QString path = u"/api/users/profile"_s;
    const HttpResponse response = co_await BackendApi::get(path, token);
    if (!self)
        co_return;
    const std::optional<QJsonObject> body = response.status == 200 ? response.jsonObject() : std::nullopt;
    const QJsonValue user = body ? body->value("user"_L1) : QJsonValue();
    QJsonObject data;
    // `success` must be the boolean true; the text "true" or the number 1 is treated as a failed
    // load.
    if (body && body->value("success"_L1) == QJsonValue(true) && user.isObject()) {
        data = userDataOf(user.toObject());
    } else {
        consoleLine(u"❌ Profile for the product gate unavailable: "_s
                    + (response.errorText.isEmpty() ? QString::number(response.status) : response.errorText));
    }
    // The account page's rule, saved payment methods included; no profile meets nothing.
    RavevidiVerification::Status status;
    // Without data no check is made and `status` keeps its default value, which gate() then reads.
    if (!data.isEmpty()) {
        status = co_await RavevidiVerification::check(data, token);
        if (!self)
            co_return;
    }
    // Data and verification are stored together after the last wait, while the loading flag still
    // stands, so gate() does not judge by one without the other.
    _userData = data;
    _verification = status;
    _isUserDataLoading = false;
    emit changed();
}

int ProductsPageState::activeCount() const
{
    return int(std::count_if(_products.cbegin(), _products.cend(), [](const ProductRef &p) { return p->isActive(); }));
}

int ProductsPageState::draftCount() const
{
    return int(std::count_if(_products.cbegin(), _products.cend(),
                             [](const ProductRef &p) { return p->countsAsDraft(); }));
}

// Takes the first of id, product_id and title that gives text. A record with none of them is known
// by its address, so that key holds for this one object and not for a copy of it.
QString ProductsPageState::_productSelectionKey(const ProductRecord &product)
{
    for (QLatin1StringView key : {"id"_L1, "product_id"_L1, "title"_L1}) {
        if (const std::optional<QString> text = Json::asText(product.fields().value(key)))
            return *text;
    }
    return QString::number(quintptr(&product));
}

bool ProductsPageState::_isProductSelected(const ProductRecord &product) const
{
    return _selectedKeys.contains(_productSelectionKey(product));
}

void ProductsPageState::_toggleProductSelection(const ProductRecord &product)
{
    const QString key = _productSelectionKey(product);
    // remove() tells whether the key was there: if so the product is now deselected, otherwise it
    // is added.
    if (!_selectedKeys.remove(key))
        _selectedKeys.insert(key);
    emit changed();
}

void ProductsPageState::clearSelection()
{
    if (_selectedKeys.isEmpty())
        return;
    _selectedKeys.clear();
    emit changed();
}

QCoro::Task<void> ProductsPageState::deleteSelection()
{
    QPointer<ProductsPageState> self(this);
    // Both are copied because _deleteProduct() removes entries from _products and the selection
    // can change during the waits; looping over the members would leave the iterators invalid.
    const QSet<QString> selected = _selectedKeys;
    const ProductList products = _products;
    int deleted = 0;
    for (const ProductRef &product : products) {
        if (!selected.contains(_productSelectionKey(*product)))
            continue;
        const std::optional<qint64> id = product->wholeId();
        // A product without a whole-number id cannot be named in the request, so it is skipped and
        // not counted.
        if (!id)
            continue;
        const bool ok = co_await _deleteProduct(*id);
        if (!self)
            co_return;
        deleted += ok ? 1 : 0;
    }
    // The selection is emptied whatever the outcome. Each failed deletion has already given its
    // own error notice, and the summary below counts the successes alone.
    _selectedKeys.clear();
    emit changed();
    if (deleted > 0)
        emit notice(NotificationType::success, localizedText(u"deleted", u"Deleted"_s) + u": "_s
                                                   + QString::number(deleted) + u' '
                                                   + localizedText(u"products", u"Products"_s));
}

// Tries three keys of the secure store in this order, then the session token in the settings. A
// failed read counts like a blank value: if "auth_token" is blank and "ravevidi_auth_token" holds
// " abc ", the result is "abc". No member is used, so no QPointer is needed.
QCoro::Task<std::optional<QString>> ProductsPageState::_resolveAuthToken()
{
    const QStringList keys{u"auth_token"_s, u"ravevidi_auth_token"_s, u"token"_s};
    for (const QString &key : keys) {
        const SecretResult read = co_await Platform::secureStore().read(key);
        const QString value = read.ok ? read.value.value_or(QString()).trimmed() : QString();
        if (!value.isEmpty())
            co_return value;
    }
    const QString session = AppSettings::instance().authToken.value_or(QString()).trimmed();
    co_return session.isEmpty() ? std::nullopt : std::optional(session);
}

QCoro::Task<bool> ProductsPageState::_deleteProduct(qint64 id)
{
    QPointer<ProductsPageState> self(this);
    setLoading(true);
    QString failure;
    const std::optional<QString> token = co_await _resolveAuthToken();
    if (!self)
        co_return false;
    if (!token) {
        failure = u"Exception: Authentication required"_s;
    } else {
        const QString path = u"/api/ravevidi/products/"_s + Http::segment(id);
        const QByteArray method = "DELETE";
        const HttpResponse response = co_await BackendApi::send(method, path, token);
        if (!self)
            co_return false;
        // A reply that is no JSON object becomes an empty one, so the fallback texts below apply
        // and a status of 200 without `success` still counts as a failure.
        const QJsonObject body = response.jsonObject().value_or(QJsonObject());
        // The transport error comes first, as no server answer stands behind it. Then the status
        // decides, and `success` is read for a 200 alone.
        if (!response.errorText.isEmpty())
            failure = response.errorText;
        else if (response.status == 403)
            failure = u"Exception: "_s + reasonOf(body, u"No permission to delete this product"_s);
        else if (response.status == 401)
            failure = u"Exception: "_s + reasonOf(body, u"Session expired. Please login again."_s);
        else if (response.status != 200)
            failure = u"Exception: Server error: "_s + QString::number(response.status);
        else if (body.value("success"_L1) != QJsonValue(true))
            failure = u"Exception: "_s
                + Json::asText(body.value("message"_L1)).value_or(u"Failed to delete product"_s);
    }
    if (failure.isEmpty()) {
        Platform::haptics().mediumImpact();
        const QString idText = QString::number(id);
        // Removed before setLoading(false) sends its signal, so a view that redraws on it no
        // longer sees the product.
        _products.removeIf([&idText](const ProductRef &p) { return p->idText() == idText; });
        emit notice(NotificationType::success,
                    localizedText(u"productDeletedSuccessfully", u"Product Deleted Successfully"_s));
    } else {
        consoleLine(u"❌ Error deleting product "_s + QString::number(id) + u": "_s + failure);
        emit notice(NotificationType::error,
                    localizedText(u"errorDeletingProduct", u"Error Deleting Product"_s) + u": "_s + failure);
    }
    setLoading(false);
    // Needed besides setLoading(), which stays silent if a product load that finished meanwhile
    // has already cleared the flag; the changed list would then go unannounced.
    emit changed();
    co_return failure.isEmpty();
}

ProductsPageState::Gate ProductsPageState::gate() const
{
    // Tested first, because until the profile is loaded _verification does not hold its result,
    // and a verified merchant could be sent to the verification view.
    if (_isUserDataLoading)
        return Gate::waitForProfile;
    return _verification.fullyVerified() ? Gate::openEditor : Gate::showVerification;
}
