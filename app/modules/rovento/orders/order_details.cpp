// The order details sheet's refresh and the cleaning certificates: the scope and source
// questions, the multipart upload and the viewer.
#include "modules/rovento/orders/orders_page_state.h"

#include "config/api_config.h"
#include "core/console.h"
#include "core/net/http_client.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/image_picker.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"
#include "shared/services/document_upload.h"
#include "shared/services/image_picker_texts.h"

#include <QScopeGuard>

using namespace Qt::Literals::StringLiterals;

namespace {

// The upload's form: the fields in this order, the picture last.
HttpRequest certificateUploadRequest(const QString &orderIdText, const QString &driverId, const QString &scope,
                                     const QByteArray &picture, const std::optional<QString> &token,
                                     std::chrono::milliseconds timeout)
{
    // A missing token becomes an empty bearer token. The caller passes a timeout already scaled by
    // the platform clock.
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(ApiConfig::baseUrl() + u"/api/rovento/cleaning-certificate/upload"_s);
    request.bearerToken = token.value_or(QString());
    request.timeout = timeout;
    request.parts = {
        HttpPart{u"orderId"_s, orderIdText.toUtf8(), {}, {}},
        HttpPart{u"driverId"_s, driverId.toUtf8(), {}, {}},
        HttpPart{u"cleaningScope"_s, scope.toUtf8(), {}, {}},
        HttpPart{u"certificate"_s, picture, OrderDetailsRules::certificateFileName(orderIdText), "application/octet-stream"},
    };
    return request;
}

} // namespace

// Refreshes the order from the backend, then opens the sheet. The refresh is optional: if it
// fails, the sheet opens with the local record. An order without an id skips the request, and the
// sheet opens at once.
QCoro::Task<void> RoventoOrdersPageState::_openOrderDetailsModal(DriverOrderRef order, bool isLight)
{
    if (!order)
        co_return;
    QPointer<RoventoOrdersPageState> self(this);
    const QString key = order->idText();
    if (!key.isEmpty()) {
        // While a refresh for this order is running, another tap ends here, so one opening does
        // not become two sheets. Other orders are not held back.
        if (m_detailsOpening.contains(key))
            co_return;
        m_detailsOpening.insert(key);
        const RunningLoad running;
        // Releases the key on every way out of this block, early returns included; otherwise the
        // order could not be opened again. It also runs before the sheet is shown below. The page
        // may be gone by then, hence the check.
        const auto done = qScopeGuard([self, key] {
            if (self)
                self->m_detailsOpening.remove(key);
        });
        const std::optional<QString> token = co_await BackendApi::storedAuthToken();
        // Repeated after each wait, because the page can be destroyed while the coroutine is
        // suspended.
        if (!self)
            co_return;
        const HttpResponse response = co_await BackendApi::get(u"/api/rovento/orders/"_s + Http::segment(key), token,
                                                               Platform::clock().scaled(detailsRefreshTimeout));
        if (!self)
            co_return;
        // A transport error is only logged, and the flow carries on to the sheet with the status
        // already held.
        if (!response.errorText.isEmpty()) {
            consoleLine(u"⚠️ Could not load fresh status from database: "_s + response.errorText);
            consoleLine(u"📋 Using local status as fallback: "_s + order->status());
        } else if (const std::optional<QJsonObject> fresh = OrderDetailsRules::freshOrderOf(response)) {
            // The fresh values go into the same record that the sheet receives below. Listeners
            // are told only when at least one field was changed.
            if (OrderDetailsRules::applyFreshOrder(*order, *fresh) > 0)
                emit changed();
        }
    }
    if (hooks.showOrderDetailsSheet)
        hooks.showOrderDetailsSheet(order, isLight);
}

// First step of a chain: scope, then picture source, then upload. An order without a section name
// goes straight on as "full_truck"; one with a section asks the driver which scope was cleaned,
// and the chain continues from the dialog's answer.
void RoventoOrdersPageState::_uploadCleaningCertificate(DriverOrderRef order, bool isLight)
{
    if (!order)
        return;
    const QString section = order->textOf(u"section_name");
    if (section.isEmpty()) {
        _showCertificateImagePicker(order, isLight, u"full_truck"_s);
        return;
    }
    if (!hooks.showCleaningScopeDialog)
        return;
    // The answer may come after the page has gone, so the callback holds a guarded pointer and
    // then does nothing.
    QPointer<RoventoOrdersPageState> self(this);
    hooks.showCleaningScopeDialog(order, isLight, section, [self, order, isLight](const QString &scope) {
        if (self)
            self->_showCertificateImagePicker(order, isLight, scope);
    });
}

void RoventoOrdersPageState::_showCertificateImagePicker(DriverOrderRef order, bool isLight, QString scope)
{
    if (!order || !hooks.showCertificateImagePicker)
        return;
    QPointer<RoventoOrdersPageState> self(this);
    // Order and scope are captured by value, as this function has returned by the time the driver
    // chooses a source.
    hooks.showCertificateImagePicker(order, isLight, [self, order, scope](bool fromCamera) {
        if (self)
            self->_pickAndUploadCertificate(order, scope, fromCamera);
    });
}

// Picks a picture, checks it, uploads it and records the result on the order. Each check that
// fails ends the run before the order is touched, so its certificate fields change only after an
// accepted upload.
QCoro::Task<void> RoventoOrdersPageState::_pickAndUploadCertificate(DriverOrderRef order, QString scope, bool fromCamera)
{
    if (!order)
        co_return;
    QPointer<RoventoOrdersPageState> self(this);
    const RunningLoad running;
    // The id and driver are read before the picker opens, so the upload uses the values that held
    // when the driver started.
    const QString orderIdText = order->idText();
    const QString driver = _getDriverIdForSettings();

    const PickedImage picked = co_await Platform::imagePicker().pickImage(
        fromCamera ? ImageSource::camera : ImageSource::photoLibrary, QSize(1920, 1920), imagePickerTexts());
    // Closing the picker without a picture is a choice, not a failure, so it ends without a
    // notice.
    if (!self || !picked.hasImage())
        co_return;
    // One exit for failures: the reason goes to the console and, while the page exists, into the
    // error notice as well.
    const auto fail = [self](const QString &reason) {
        consoleLine(u"❌ Error uploading cleaning certificate: "_s + reason);
        if (self)
            emit self->notice(NotificationType::error,
                              localizedText(u"failedToUploadCertificate", u"Failed To Upload Certificate"_s) + u": "_s + reason);
    };
    if (driver.isEmpty()) {
        // Nothing goes out without an identity.
        fail(u"Exception: no driver is signed in"_s);
        co_return;
    }
    // From here on the upload uses the bytes of this result, not the picked data itself.
    const std::optional<DocumentUpload::Picture> picture = DocumentUpload::uploadablePicture(picked.data);
    if (!picture) {
        fail(u"Exception: the picked file is no picture"_s);
        co_return;
    }
    // Announced only after the identity and picture checks, so a run that sends nothing never
    // claims to be uploading.
    emit notice(NotificationType::info, localizedText(u"uploadingCertificate", u"Uploading Certificate"_s));

    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await Http::send(certificateUploadRequest(
        orderIdText, driver, scope, picture->bytes, token, Platform::clock().scaled(certificateUploadTimeout)));
    if (!self)
        co_return;
    const OrderDetailsRules::CertificateReply reply = OrderDetailsRules::certificateReplyOf(response, scope);
    if (!reply.ok) {
        // An empty error text means the server did answer, so its status and an excerpt of the
        // body are logged. The driver's notice comes from `reply.failure` in both cases.
        if (response.errorText.isEmpty())
            consoleLine(u"❌ Upload refused: HTTP "_s + QString::number(response.status) + u": "_s +
                        BackendApi::bodyExcerpt(response.body));
        fail(reply.failure);
        co_return;
    }
    // URL and scope are both written before `changed`, so listeners never see a new certificate
    // beside the old scope. The values come from the parsed reply, not from the request.
    order->setField(u"cleaning_certificate_url"_s, reply.url);
    order->setField(u"cleaning_scope"_s, reply.scope);
    emit changed();
    emit notice(NotificationType::success, localizedText(u"certificateUploadedSuccess", u"Certificate Uploaded Success"_s));
}

void RoventoOrdersPageState::_viewCleaningCertificate(const QString &storedUrl, bool isLight)
{
    // The page shows nothing itself; without a hook the call has no effect.
    if (hooks.viewCleaningCertificate)
        hooks.viewCleaningCertificate(storedUrl, isLight);
}
