// The gallery's sections for payment cards, payment input, QR codes and the two-factor set-up.
// Nothing here reaches a backend: the IBAN look-up asks the configured service only for IBANs
// the offline tables do not know, and the two-factor sheet runs on a stand-in service.
#include "shared/widgets/gallery/kit_gallery.h"

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/qr_scanner.h"
#include "shared/widgets/credit_card_widget.h"
#include "shared/widgets/payment_input_formatters.h"
#include "shared/widgets/qr_code_view.h"
#include "shared/widgets/qr_scanner_overlay.h"
#include "shared/widgets/qr_scanner_sheet.h"
#include "shared/widgets/two_factor_setup_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

using namespace std::chrono_literals;

namespace {

constexpr int cardWidth = 300;

// A template, so the caller gets its own type back. The face has to work out its height from a
// width: QWidget's own heightForWidth gives −1 when there is no layout, which is no usable size.
template<typename Face>
Face *sized(Face *face)
{
    face->setFixedSize(cardWidth, face->heightForWidth(cardWidth));
    return face;
}

// The inputs vary in form as well as in content: "ACH" in capitals beside "sepa" in lower case, a
// year of "2027" beside "5", and details left out.
QWidget *paymentCards(bool)
{
    return KitGallery::column({
        KitGallery::caption(QStringLiteral("Payment cards: the default with a holder; one without a holder or digits")),
        sized(new CreditCardWidget(QStringLiteral("visa"), QStringLiteral("4242"), QStringLiteral("3"),
                                   QStringLiteral("2027"), true, QStringLiteral("Mara Demo"))),
        sized(new CreditCardWidget(QStringLiteral("american_express"), {}, QStringLiteral("11"), QStringLiteral("5"),
                                   false, {})),
        KitGallery::caption(QStringLiteral("Bank accounts: SEPA, ACH without a holder, wire transfer")),
        sized(new BankAccountWidget(QStringLiteral("sepa"), QStringLiteral("3000"), QStringLiteral("Dario Demo"),
                                    QStringLiteral("COBADEFFXXX"))),
        sized(new BankAccountWidget(QStringLiteral("ACH"), QStringLiteral("6789"), {}, QStringLiteral("021000021"))),
        sized(new BankAccountWidget(QStringLiteral("wire"), {}, QStringLiteral("Demo Bakery GmbH"),
                                    QStringLiteral("BOFAUS3N"))),
    }, 24);
}

VelkaroTextField *paymentField(const QString &label, const QString &hint, std::shared_ptr<TextInputFormatter> formatter,
                               int maxLength, QWidget *parent)
{
    VelkaroTextField::Options options;
    options.label = label;
    options.hint = hint;
    options.inputFormatters = {std::move(formatter)};
    // Counts what stands in the field, including the separators a formatter puts in, so callers
    // have to allow for them.
    options.maxLength = maxLength;
    options.counterText = QString();   // the layout shows the length
    auto *field = new VelkaroTextField(std::move(options), parent);
    field->setFixedWidth(420);
    return field;
}

// A payment form: what the formatters do while typing, and the bank they name.
QWidget *input(bool)
{
    auto *form = new QWidget;
    auto *bank = new VelkaroText(QStringLiteral("Bank: type an IBAN"), &VelkaroTheme::bodySmall, form);
    // Made before the IBAN field, although it is shown below it, because the IBAN formatter's
    // callback needs it to fill in the code that goes with the bank.
    auto *bic = paymentField(QStringLiteral("BIC / SWIFT"), QStringLiteral("DEUTDEFFXXX"),
                             std::make_shared<BicInputFormatter>(), 11, form);
    // Reads as null once the field has been destroyed, so a code that arrives after that is
    // dropped.
    QPointer<VelkaroTextField> bicField(bic);
    // The limit of 34 + 8 is the longest IBAN, 34 characters, plus the spaces between its groups
    // of four: eight full groups and a rest of two have 8 gaps.
    auto *iban = paymentField(
        QStringLiteral("IBAN"), QStringLiteral("DE89 3704 0044 0532 0130 00"),
        std::make_shared<IbanInputFormatter>(
            form, [bank](const QString &name) { bank->setText(QStringLiteral("Bank: ") + name); },
            [bicField](const QString &code) {
                if (bicField)
                    bicField->setText(code);
            }),
        34 + 8, form);
    auto *routingNote = new VelkaroText(QStringLiteral("A complete routing number is handed to the form"),
                                        &VelkaroTheme::bodySmall, form);
    auto *routing = paymentField(QStringLiteral("Routing number"), QStringLiteral("021000021"),
                                 std::make_shared<RoutingNumberInputFormatter>(form, [routingNote](const QString &) {
                                     routingNote->setText(QStringLiteral("Routing number complete"));
                                 }),
                                 9, form);
    // 19 is 16 digits and the 3 spaces between their groups.
    auto *number = paymentField(QStringLiteral("Card number"), QStringLiteral("4242 4242 4242 4242"),
                                std::make_shared<CardNumberInputFormatter>(), 19, form);
    auto *expiry = paymentField(QStringLiteral("Expiry"), QStringLiteral("MM/YY"),
                                std::make_shared<CardExpiryInputFormatter>(), 5, form);
    expiry->setFixedWidth(200);
    // Four and not three, as American Express prints a four-digit code.
    auto *cvc = paymentField(QStringLiteral("CVC"), QStringLiteral("123"), std::make_shared<CardCvcInputFormatter>(), 4, form);
    cvc->setFixedWidth(200);
    cvc->setObscureText(true);

    auto *layout = KitGallery::column({
        KitGallery::caption(QStringLiteral("Try DE89370400440532013000 (offline bank) or AT611904300234573201 (look-up)")),
        iban, bank, bic, routing, routingNote, number, KitGallery::row({expiry, cvc}),
    });
    layout->setParent(form);
    auto *box = new QVBoxLayout(form);
    // The form is only a holder around the column and must not add a margin of its own.
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(layout);
    return form;
}

// One scan as the stop workflow runs it: a scanner, the overlays, and a code accepted after a
// short check.
class ScanDemo final : public QObject {
public:
    // Lives as a child of the button that opened it and deletes itself when the sheet has closed.
    // A scanned code goes to check; an accepted one starts the success animation, whose end closes
    // the sheet, and the sheet's result then stops the scanner.
    explicit ScanDemo(QWidget *from)
        : QObject(from), m_scanner(Platform::qrScanning().createScanner(this)), m_overlay(new QrScannerOverlay(this))
    {
        connect(m_scanner, &QrScanner::failed, this, [this](QrScanner::Failure failure) {
            if (failure == QrScanner::Failure::NoCamera)
                m_overlay->setStatusMessage(QStringLiteral("❌ No cameras found on this device. Drop a picture of a code here."));
            else if (failure == QrScanner::Failure::Camera)
                m_overlay->setStatusMessage(QStringLiteral("❌ Camera error. Please try again."));
            else
                m_overlay->setStatusMessage(QStringLiteral("❌ The picture could not be read."));
        });
        connect(m_overlay->scanSuccessController(), &QAbstractAnimation::finished, this, [this] {
            // Empty until the sheet has handed over its controls, and again once it has closed;
            // calling an empty std::function would throw.
            if (m_close)
                m_close();
        });
        // Started only after the failure signal is connected, so a failure reported from within
        // start() still reaches the overlay.
        m_scanner->start();
        // The result's value is ignored: a sheet closed by the user and one closed after a good
        // code go through the same clean-up.
        showQRScannerSheet(from, m_scanner, m_overlay, [this](const QString &code) { check(code); },
                           [this](const QrScannerSheetControls &controls) { m_close = controls.close; })
            .then(this, [this](const QVariant &) {
                // Cleared first, so an animation that ends before the deletion finds nothing left
                // to close.
                m_close = {};
                m_scanner->stop();
                // Deferred, because this runs inside a callback that belongs to the object itself.
                deleteLater();
            });
    }

private:
    void check(const QString &code)
    {
        // A camera may report the same code many times over. Codes are dropped while one is being
        // checked or the success is showing; after a rejection the next one is checked again.
        if (m_overlay->isValidating() || m_overlay->isSuccessShown())
            return;
        m_overlay->setStatusMessage({});
        m_overlay->setValidating(true);
        // With this object as context, the timer's callback is dropped if the demo goes within the
        // delay. The code is copied, as the reference does not outlive the call.
        QTimer::singleShot(Platform::clock().scaled(700ms), this, [this, code] {
            m_overlay->setValidating(false);
            // The comparison is case-sensitive: "PICKUP-4711-9F3A" passes, "pickup-4711" is
            // refused and leaves the sheet open for another try.
            if (code.startsWith(QStringLiteral("PICKUP-")))
                m_overlay->scanSuccessController()->start();
            else
                m_overlay->setStatusMessage(QStringLiteral("❌ This is not a pickup code"));
        });
    }

    QrScanner *m_scanner;
    QrScannerOverlay *m_overlay;
    std::function<void()> m_close;
};

QWidget *qrCodes(bool)
{
    auto *code = new QrCodeView;
    // Begins with the prefix that the scan demo accepts, so this sample can be scanned from the
    // screen.
    code->setText(QStringLiteral("PICKUP-4711-9F3A"));
    code->setFixedSize(180, 180);
    auto *scan = new VelkaroButton(QStringLiteral("Open the QR scanner"));
    // Nothing keeps the pointer: the button owns the demo as its parent, and each press makes a
    // new one.
    scan->setOnPressed([scan] { new ScanDemo(scan); });
    return KitGallery::column({
        KitGallery::caption(QStringLiteral("A pickup code; the scanner accepts codes that begin with PICKUP-")),
        KitGallery::row({code, scan}, 24),
    });
}

// The two-factor sheet on a stand-in service: a code "kept on this device" and a save that
// takes a moment.
TwoFactorSetupState::Service demoSecondFactor()
{
    // First the look-up of the code, then the save. Neither lambda captures anything, so the
    // coroutines do not depend on the lambda objects while they wait. The save takes its string by
    // value for the same reason, which keeps it alive across the wait. It always answers true.
    return {[]() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("31415926"); },
            [](QString) -> QCoro::Task<bool> {
                co_await QCoro::sleepFor(Platform::clock().scaled(600ms));
                co_return true;
            }};
}

QWidget *twoFactor(bool)
{
    auto *enable = new VelkaroButton(QStringLiteral("Enable two-factor authentication"));
    // A fresh service is made for each press, so one opening of the sheet leaves nothing behind
    // for the next.
    enable->setOnPressed([enable] { TwoFactorSetupBottomSheet::show(enable, false, demoSecondFactor()); });
    auto *change = new VelkaroButton(QStringLiteral("Change the 2FA code"));
    change->setSecondary(true);
    change->setOnPressed([change] { TwoFactorSetupBottomSheet::show(change, true, demoSecondFactor()); });
    return KitGallery::row({enable, change});
}

// The calls are chained with &&, so a section is added only if the one before it reported true.
// The constant is there to run them during static initialisation.
const bool registeredPayments = KitGallery::addSection({QStringLiteral("Payment cards"), 500, paymentCards})
    && KitGallery::addSection({QStringLiteral("Payment input"), 510, input})
    && KitGallery::addSection({QStringLiteral("QR codes"), 520, qrCodes})
    && KitGallery::addSection({QStringLiteral("Two-factor set-up"), 530, twoFactor});

} // namespace
