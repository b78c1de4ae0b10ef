/*
 * Holds the working copy of a product while it is edited: edits land in a list of JSON variants,
 * step moves only change a counter, and advancing past the last step turns the list into one POST.
 * `m_handles` runs parallel to `_variants`, so code that adds or removes a variant must change
 * both at the same index. The save is a coroutine that suspends once, at the request, so it
 * encodes the body beforehand and checks afterwards that the object still exists.
 */
#include "modules/ravevidi/products/product_editor_state.h"

#include "config/api_config.h"
#include "core/console.h"
#include "core/json/json_fields.h"
#include "modules/ravevidi/products/product_rules.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"

#include <QJsonDocument>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The timeout message in `_saveProduct` spells out "30 seconds", so the two must change together.
constexpr auto saveTimeout = 30s;

// The text of a refused save, as the error banner shows it after "Exception: ".
QString refusalText(const HttpResponse &response)
{
    const std::optional<QJsonObject> body = response.jsonObject();
    QString text = body ? ProductRules::refusalReason(*body) : QString();
    // A body that is not a JSON object also ends here, because it leaves `text` empty. Past this
    // line `body` is therefore known to hold a value.
    if (text.isEmpty())
        return u"Failed to save: "_s + response.text();
    const QJsonValue openOrders = body->value("openOrdersCount"_L1);
    // Only a positive JSON number adds the suffix: 0, a missing field or the string "3" leaves the
    // reason as it is.
    if (openOrders.isDouble() && openOrders.toDouble() > 0)
        text += u" ("_s + Json::asText(openOrders).value_or(QString()) + u" open orders)"_s;
    return text;
}

} // namespace

ProductEditorState::ProductEditorState(VariantDrafts::Variants variants, std::optional<QString> publishStatus,
                                       std::optional<qint64> productId, QObject *parent)
    : QObject(parent), productId(productId)
{
    if (!variants.isEmpty()) {
        _variants = std::move(variants);
        _publishStatus = publishStatus.value_or(u"draft"_s);
    } else {
        // Without variants the passed status is ignored and the member's initial "draft" stays.
        _variants = {VariantDrafts::defaultVariant()};
    }
    for (qsizetype i = 0; i < _variants.size(); ++i)
        m_handles << m_nextHandle++;
    // Taken after the default variant is filled in, so an untouched new product does not count as
    // edited.
    m_opened = _variants;
    m_openedStatus = _publishStatus;
}

qint64 ProductEditorState::variantHandle(qsizetype index) const
{
    return index >= 0 && index < m_handles.size() ? m_handles.at(index) : -1;
}

// Gives -1 once the variant is gone. Handles are not reused: with 0, 1, 2, removing index 1 leaves
// 0, 2, and the next added variant gets 3.
qsizetype ProductEditorState::indexOfHandle(qint64 handle) const
{
    return m_handles.indexOf(handle);
}

void ProductEditorState::editVariant(qsizetype index, const std::function<void(QJsonObject &)> &change, bool redraw)
{
    if (index < 0 || index >= _variants.size())
        return;
    change(_variants[index]);
    if (redraw)
        emit changed();
}

void ProductEditorState::editNested(qsizetype index, const QString &key, const std::function<void(QJsonObject &)> &change,
                                    bool redraw)
{
    editVariant(index, [&](QJsonObject &variant) {
        QJsonObject nested = variant.value(key).toObject();
        change(nested);
        // `nested` is a copy, so without this insert the edit would be lost. A missing or
        // non-object value starts as an empty record.
        variant.insert(key, nested);
    }, redraw);
}

void ProductEditorState::addVariant()
{
    _variants << VariantDrafts::addedVariant();
    m_handles << m_nextHandle++;
    emit changed();
}

void ProductEditorState::removeVariant(qsizetype index)
{
    // The last remaining variant cannot be removed, so the list never becomes empty here.
    if (_variants.size() < 2 || index < 0 || index >= _variants.size())
        return;
    VariantDrafts::removeVariant(_variants, index);
    m_handles.removeAt(index);
    emit changed();
}

void ProductEditorState::previous()
{
    if (_currentStep <= 1)
        return;
    --_currentStep;
    emit changed();
}

// Steps count from 1. On the last step the counter stays put and the save starts; its task is
// dropped because a QCoro task starts at once and runs on without its handle.
void ProductEditorState::advance()
{
    if (_currentStep >= ProductRules::stepCount) {
        _isStep5Valid();
        _saveProduct();
        return;
    }
    if (_currentStep == 5)
        _isStep5Valid();
    ++_currentStep;
    emit changed();
}

bool ProductEditorState::_isStep5Valid()
{
    _invalidFields.clear();
    return true;
}

void ProductEditorState::_clearValidationError()
{
    // `remove` tells whether the entry was there, so repeated calls cause no further redraws.
    if (_invalidFields.remove(u"deliveryTime"_s))
        emit changed();
}

void ProductEditorState::setPublishStatus(const QString &status)
{
    _publishStatus = status;
    emit changed();
}

QJsonObject ProductEditorState::saveBody() const
{
    return VariantDrafts::saveBody(_publishStatus, _variants, productId);
}

QCoro::Task<void> ProductEditorState::_saveProduct()
{
    QPointer<ProductEditorState> self(this);
    _invalidFields.clear();
    // The progress sheet covers the editor while a save runs; this is the same rule in code.
    if (m_saving)
        co_return;
    const QString token = AppSettings::instance().authToken.value_or(QString());
    if (token.isEmpty()) {
        emit validationRequested(localizedText(u"authenticationError", u"Authentication Error"_s),
                                 localizedText(u"needToBeLoggedInToSaveProducts",
                                               u"You need to be logged in to save products. Please log out and log in again."_s));
        co_return;
    }
    // Encoded before the request suspends, so edits made while it runs are not part of what is
    // sent.
    const QByteArray encoded = Json::Ordered(saveBody()).toJson();
    const QString path = u"/api/ravevidi/products"_s;
    consoleLine(u"💾 Saving product: status "_s + _publishStatus + u", "_s + QString::number(_variants.size())
                + u" variants"_s);
    for (const QJsonObject &variant : std::as_const(_variants))
        consoleLine(VariantDrafts::summaryLine(variant));
    consoleLine(u"💾 "_s + QString::number(encoded.size()) + u" bytes to POST "_s + ApiConfig::baseUrl() + path);

    m_saving = true;
    emit savingChanged(true);
    const QByteArray method = "POST";
    const std::optional<QString> bearer = token;
    const std::optional<std::chrono::milliseconds> timeout = Platform::clock().scaled(saveTimeout);
    const HttpResponse response = co_await BackendApi::sendJsonText(method, path, bearer, encoded, timeout);
    // The editor may be destroyed while the request is out, so no member may be touched before
    // this check.
    if (!self)
        co_return;
    m_saving = false;
    emit savingChanged(false);
    consoleLine(u"💾 Save answer "_s + QString::number(response.status) + u": "_s
                + BackendApi::bodyExcerpt(response.body));

    QString failure;
    // The order matters: a timeout wins over any `errorText`, and the status is judged only when
    // neither is set. Only 200 and 201 count as success, so a 204 ends as a failure.
    if (response.timedOut)
        failure = u"Exception: Request timed out after 30 seconds"_s;
    else if (!response.errorText.isEmpty())
        failure = response.errorText;
    else if (response.status == 200 || response.status == 201) {
        emit saved(_publishStatus);
        co_return;
    } else
        failure = u"Exception: "_s + refusalText(response);
    consoleLine(u"❌ Error saving product: "_s + failure);
    emit notice(NotificationType::error,
                localizedText(u"errorSavingProduct", u"Error saving product"_s) + u": "_s + failure);
}
