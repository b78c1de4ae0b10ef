/*
 * Builds a scrolling sheet for one order: its status, certificate, codes, customer, pickup point,
 * items, pay and contact actions. The helpers below each build one row or card from plain data,
 * and the constructor stacks them once; after that this code only fills in item pictures as they
 * arrive and rewrites the money labels. That rewrite finds the item labels by their object names,
 * so the names given while building a row are relied on later. Every action on the sheet leaves
 * through closeThen, which closes the sheet first and then calls the orders page if it still
 * exists. The page state may be null, the order may not.
 */
#include "modules/rovento/pages/driver_order_details_sheet.h"

#include "modules/rovento/orders/order_details_rules.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "modules/rovento/pages/order_sheet_parts.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/media/media_loader.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/qr_code_view.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
namespace Parts = OrderSheetParts;

namespace {

// Compares with the exact setting value, so anything other than "Pounds" counts as not pounds.
// Both the first build of the rows and each money refresh ask here, so they read the unit the same
// way.
bool userWeighsInPounds()
{
    return AppSettings::instance().effectiveWeightUnit() == "Pounds"_L1;
}

QString detailsText(QStringView key, const QString &english)
{
    return localizedText(key, english);
}

// The colour is used at full strength for the glyph and again, with alpha 0.15, for the tile
// behind it. There is no default case, so a compiler that warns about unhandled enum values points
// here when StatusIcon grows; until then a new value would get the faint ink at the end.
QColor statusColorOf(OrderDetailsRules::StatusIcon icon)
{
    switch (icon) {
    case OrderDetailsRules::StatusIcon::delivered: return AccentColors::green;
    case OrderDetailsRules::StatusIcon::pickedUp: return AccentColors::orange;
    case OrderDetailsRules::StatusIcon::waiting: return AccentColors::blue;
    case OrderDetailsRules::StatusIcon::other: break;
    }
    return VelkaroTheme::withAlpha(VelkaroTheme::ink(true), 0.45);
}

// Takes the same cases as statusColorOf, so a new status kind needs an entry in both, or its glyph
// and colour will not match. Statuses without a glyph of their own end up with the plain circle.
VelkaroIcon statusGlyphOf(OrderDetailsRules::StatusIcon icon)
{
    switch (icon) {
    case OrderDetailsRules::StatusIcon::delivered: return VelkaroIcons::checkCircle;
    case OrderDetailsRules::StatusIcon::pickedUp: return VelkaroIcons::shoppingBag;
    case OrderDetailsRules::StatusIcon::waiting: return Parts::schedule;
    case OrderDetailsRules::StatusIcon::other: break;
    }
    return Parts::circle;
}

// A 60 × 60 picture of an item: the backend's picture through the media loader, else a box.
class DetailsItemPicture final : public QWidget {
public:
    // The caption is decided only when there is no image address: quantity 3 without an image
    // gives the quantity text followed by "x", quantity 1 gives the bare glyph. An item that has
    // an address never gets a caption, even if its fetch brings nothing.
    DetailsItemPicture(const QString &image, double quantity, bool isLight) : m_isLight(isLight)
    {
        setFixedSize(60, 60);
        setObjectName(u"itemPicture"_s);
        if (!image.isEmpty()) {
            m_loading = true;
            // The returned task is not awaited: the constructor goes on while the picture is
            // fetched, and the row shows the placeholder box until then.
            load(image);
        } else if (quantity > 1) {
            m_caption = OrderDetailsRules::quantityText(quantity) + u'x';
        }
    }
    // False while the fetch is running, and still false afterwards if it returned a null image.
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        // The clip rounds the corners of both the picture and the placeholder, so it has to be set
        // before either is drawn.
        clip.addRoundedRect(QRectF(rect()), 12, 12);
        painter.setClipPath(clip);
        if (!m_picture.isNull()) {
            // Scales in device pixels so the picture stays sharp on dense screens, and expands it
            // so that the shorter side fills the box. At ratio 2 the target is 120 × 120, and a
            // 300 × 200 picture becomes 180 × 120.
            const QImage cropped = m_picture.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding,
                                                    Qt::SmoothTransformation);
            // Cuts the middle out of the scaled picture: with 180 × 120 at ratio 2, the 120 × 120
            // source is centred on (90, 60) and so covers x from 30 to 150. The overhang is cut
            // equally on both sides instead of squeezing the picture.
            QRectF source(QPointF(), QSizeF(size()) * devicePixelRatioF());
            source.moveCenter(QRectF(cropped.rect()).center());
            painter.drawImage(QRectF(rect()), cropped, source);
            return;
        }
        // Reached while loading, when there is no image, and when the fetch returned a null one.
        VelkaroPaint::fillRect(painter, rect(), VelkaroTheme::withAlpha(AccentColors::blue, 0.12));
        // The slightly smaller glyph marks a picture still on its way; load() clears the flag, and
        // the repaint goes back to 28.
        QFont glyphs = VelkaroTheme::iconFont(m_loading ? 24 : 28);
        painter.setFont(glyphs);
        painter.setPen(AccentColors::blue);
        // With a caption the glyph is centred in the upper 44 of the 60 pixels, which leaves the
        // bottom strip for the text.
        const QRect glyphBox = m_caption.isEmpty() ? rect() : rect().adjusted(0, 0, 0, -16);
        painter.drawText(glyphBox, Qt::AlignCenter, VelkaroIcons::inventory.text());
        if (!m_caption.isEmpty()) {
            painter.setFont(VelkaroText::inkStyle(10, 600)(this).font());
            // The text box runs from y 30 to y 56 and the text sits at its bottom, so the caption
            // ends 4 pixels above the edge of the box.
            painter.drawText(rect().adjusted(0, 30, 0, -4), Qt::AlignHCenter | Qt::AlignBottom, m_caption);
        }
        Q_UNUSED(m_isLight);
    }

private:
    // Takes the address by value, so the coroutine holds its own copy while it is suspended; a
    // reference could outlive the string it points to.
    QCoro::Task<void> load(QString image)
    {
        // The sheet can be closed during the fetch, which destroys this widget. The guarded
        // pointer is made before the wait and tested after it, and no member may be touched
        // between the wait and that test.
        QPointer<DetailsItemPicture> self(this);
        const QStringList candidates{image};
        const QImage picture =
            co_await MediaLoader::fetchImage(candidates, MediaLoader::Use::Attachment, MediaLoader::devicePixels(QSizeF(60, 60)));
        if (!self)
            co_return;
        // Cleared for a null result too, so a failed fetch ends in the ordinary placeholder and
        // does not look as if it were still loading.
        m_loading = false;
        m_picture = picture;
        update();
    }

    // Kept as fetched; cropping and scaling happen at each paint, so a move to a screen with
    // another pixel ratio needs no new fetch.
    QImage m_picture;
    QString m_caption;
    bool m_loading = false;
    bool m_isLight;
};

// Lays out picture, texts and prices from left to right, with only the texts stretching. Category,
// description, delivery line, amount and unit price are left out when they have no value, so code
// that looks for their labels must accept a null result.
QWidget *detailsItemRow(const OrderDetailsRules::ItemLine &line, const QString &deliveryLine, bool isLight, int index)
{
    auto *box = new QWidget;
    // refreshMoney looks the row up by this name, so `index` must be the item's position in the
    // cart, counted from 0.
    box->setObjectName(u"itemRow"_s + QString::number(index));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(14);
    row->addWidget(new DetailsItemPicture(line.image, line.quantity, isLight), 0, Qt::AlignTop);

    auto *texts = new QWidget;
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    VelkaroText *name = Parts::text(line.name, 16, 700);
    name->setMaxLines(2);
    name->setObjectName(u"itemName"_s);
    column->addWidget(name);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    chips->addWidget(Parts::chip(line.badge, AccentColors::blue, u"itemBadge"_s));
    if (!line.category.isEmpty())
        chips->addWidget(Parts::chip(line.category, VelkaroTheme::withAlpha(VelkaroTheme::ink(isLight), 0.6), u"itemCategory"_s));
    chips->addStretch(1);
    column->addLayout(chips);
    if (!line.description.isEmpty()) {
        VelkaroText *description = Parts::text(line.description, 13, 400, 0.7);
        description->setMaxLines(2);
        column->addWidget(description);
    }
    if (!deliveryLine.isEmpty()) {
        VelkaroText *delivery = Parts::text(deliveryLine, 11, 500, 0.6);
        delivery->setObjectName(u"itemDelivery"_s);
        column->addWidget(delivery);
    }
    row->addWidget(texts, 1);

    auto *prices = new QWidget;
    auto *priceColumn = new QVBoxLayout(prices);
    priceColumn->setContentsMargins(0, 0, 0, 0);
    priceColumn->setSpacing(2);
    VelkaroText *total = Parts::text(AppSettings::instance().formatCurrency(line.lineTotalUsd), 16, 700, 1, false);
    // Label names such as this one repeat in each row; they are only unique when searched for
    // inside one itemRow widget.
    total->setObjectName(u"itemTotal"_s);
    total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    priceColumn->addWidget(total);
    if (!line.amountText.isEmpty()) {
        VelkaroText *amount = Parts::text(line.amountText, 12, 500, 0.7, false);
        amount->setObjectName(u"itemAmount"_s);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        priceColumn->addWidget(amount);
    }
    // The label exists only if the item had a unit price when the row was built. A later refresh
    // can change its text but does not create it.
    if (line.unitPriceUsd) {
        VelkaroText *unit = Parts::text(AppSettings::instance().formatCurrency(*line.unitPriceUsd) + line.unitPriceSuffix, 10,
                                        500, 0.55, false);
        unit->setObjectName(u"itemUnitPrice"_s);
        unit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        priceColumn->addWidget(unit);
    }
    // Keeps the price labels together at the top if the column gets more height than they need.
    priceColumn->addStretch(1);
    row->addWidget(prices, 0, Qt::AlignTop);
    return box;
}

// The certificate part of the sheet: what the buyer asks for and what was uploaded.
QWidget *detailsCertificateSection(const DriverOrderRecord &order, bool isLight, std::function<void()> upload)
{
    const bool required = order.requiresCleaningCertificate();
    const bool uploaded = order.hasCleaningCertificate();
    auto *box = new QWidget;
    QVBoxLayout *column = Parts::cardColumn(box);
    // The starting values describe a certificate that is not required. The branches below replace
    // them for a required one, so an optional certificate that was uploaded keeps the neutral tint
    // and the "Optional" badge, and only its note tells of the upload.
    QColor tint = VelkaroTheme::withAlpha(VelkaroTheme::ink(isLight), 0.6);
    VelkaroIcon glyph = VelkaroIcons::checkCircle;
    QString line = detailsText(u"notRequiredForThisOrder", u"Not Required For This Order"_s);
    QString badge = detailsText(u"optional", u"Optional"_s);
    QString note = uploaded ? detailsText(u"certificateUploadedSuccess", u"Certificate Uploaded Success"_s)
                            : u"You can optionally upload a cleaning certificate for this order."_s;
    // Required and missing is the one case that asks the driver to act: it replaces all five
    // values and also turns the upload button orange.
    if (required && !uploaded) {
        tint = AccentColors::orange;
        glyph = Parts::document;
        line = detailsText(u"requiredByBuyer", u"Required By Buyer"_s);
        badge = u"Required"_s;
        note = detailsText(u"pleaseUploadCleaningCertificate", u"Please Upload Cleaning Certificate"_s);
    } else if (required && uploaded) {
        tint = AccentColors::green;
        glyph = Parts::verifiedUser;
        line = detailsText(u"certificateUploaded", u"Certificate Uploaded"_s) + u" ✓"_s;
        badge = detailsText(u"done", u"Done"_s);
    }
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    // Tile, glyph and badge all take their colour from `tint`, so a new state needs only one
    // colour to stay consistent.
    head->addWidget(Parts::iconTile(glyph, VelkaroTheme::withAlpha(tint, 0.15), tint, 44, 22));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Parts::text(detailsText(u"cleaningCertificate", u"Cleaning Certificate"_s), 16, 700));
    VelkaroText *stateLine = Parts::text(line, 13, 500, 0.8);
    stateLine->setObjectName(u"certificateLine"_s);
    texts->addWidget(stateLine);
    head->addLayout(texts, 1);
    head->addWidget(Parts::chip(badge, tint, u"certificateBadge"_s), 0, Qt::AlignTop);
    column->addLayout(head);
    VelkaroText *noteText = Parts::text(note, 13, 400, 0.75);
    noteText->setObjectName(u"certificateNote"_s);
    column->addWidget(noteText);
    // Once a certificate is there the button is left out and the `upload` callback is dropped
    // unused. Otherwise the callback moves into the button, so it must not be used after this
    // point.
    if (!uploaded) {
        auto *button = new VelkaroButton(detailsText(u"uploadCertificate", u"Upload Certificate"_s), std::move(upload));
        button->setObjectName(u"certificateUpload"_s);
        button->setIcon(Parts::upload);
        button->setBackgroundColor(required ? AccentColors::orange : AccentColors::blue);
        button->setForegroundColor(Qt::white);
        button->setButtonWidth(VelkaroButton::fullWidth);
        column->addWidget(button);
    }
    VelkaroCard *section = Parts::card(box, isLight, u"certificateSection"_s);
    return section;
}

// The QR plate: the code 200 × 200 on white, or the "not available" placeholder.
QWidget *detailsQrPlate(const QString &qrText)
{
    auto *plateContent = new QWidget;
    auto *plate = new VelkaroCard(plateContent);
    plate->setObjectName(u"qrPlate"_s);
    plate->setColor(Qt::white);
    plate->setBorderRadius(16);
    auto *column = new QVBoxLayout(plateContent);
    column->setContentsMargins(16, 16, 16, 16);
    auto *view = new QrCodeView;
    view->setObjectName(u"qrCodeView"_s);
    view->setFixedSize(200, 200);
    // Whether the text can be shown as a code is known only after it has been set, so the view is
    // built first and then asked.
    view->setText(qrText);
    if (view->hasCode()) {
        column->addWidget(view, 0, Qt::AlignCenter);
        return plate;
    }
    // The view has not been put in a layout and has no parent, so nothing else would delete it.
    delete view;
    auto *placeholder = new QWidget;
    placeholder->setObjectName(u"qrPlaceholder"_s);
    // The same size as the code view, so the plate measures 232 × 232 inside (200 plus 16 on each
    // side) with or without a code.
    placeholder->setFixedSize(200, 200);
    auto *inner = new QVBoxLayout(placeholder);
    auto *glyph = new VelkaroIconView(Parts::qrCode, 60);
    // Fixed greys here and in the label below, because the plate is white whatever the theme; a
    // theme ink could be too light to read on it.
    glyph->setColor(QColor(0x9E, 0x9E, 0x9E));
    inner->addStretch(1);
    inner->addWidget(glyph, 0, Qt::AlignHCenter);
    VelkaroText *label = new VelkaroText(localizedText(u"qrCodeNotAvailable", u"QR Code\nNot Available"_s),
                                         [](const QWidget *context) {
                                             return VelkaroText::inkStyle(13, 600)(context).withColor(QColor(0x75, 0x75, 0x75));
                                         });
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    inner->addWidget(label);
    inner->addStretch(1);
    column->addWidget(placeholder, 0, Qt::AlignCenter);
    return plate;
}

// Shows up to three parts, each only if its optional value is set: the driver's name, the security
// code and the QR code. Widgets join the column as they are made, so the order of the blocks is
// their order on the card.
QWidget *detailsCodeCard(const OrderDetailsRules::CodeCard &code)
{
    auto *content = new QWidget;
    auto *card = new VelkaroCard(content);
    card->setObjectName(u"codeCard"_s);
    card->setColor(AccentColors::blue600);
    card->setBorderRadius(VelkaroTheme::borderRadiusLarge);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    // Makes a style function for white text on the blue card. The inner function is kept by the
    // label and runs after this call has returned, so it captures the numbers by value.
    const auto onBlue = [](qreal size, int weight, qreal opacity = 1, qreal spacing = 0) {
        return [=](const QWidget *context) {
            return VelkaroText::inkStyle(size, weight, 1, spacing)(context).withColor(VelkaroTheme::withAlpha(Qt::white, opacity));
        };
    };
    // Names, centres and appends a label in one step, so calling it also fixes the label's place
    // in the column. It holds `column` by reference and is only usable inside this function.
    const auto centred = [&column](VelkaroText *label, const QString &name) {
        label->setObjectName(name);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
    };
    if (code.driverName) {
        auto *glyph = new VelkaroIconView(VelkaroIcons::inventory, 28);
        glyph->setColor(Qt::white);
        column->addWidget(glyph, 0, Qt::AlignHCenter);
        centred(new VelkaroText(localizedText(u"driverLabel", u"Driver"_s), onBlue(13, 500, 0.8)), u"codeDriverLabel"_s);
        centred(new VelkaroText(*code.driverName, onBlue(22, 800)), u"codeDriverName"_s);
        column->addWidget(new VelkaroDivider);
    }
    if (code.securityCode) {
        centred(new VelkaroText(localizedText(u"securityCode", u"Security Code"_s), onBlue(13, 500, 0.8)), u"codeLabel"_s);
        auto *value = new VelkaroText(*code.securityCode, [](const QWidget *context) {
            // The last argument is the letter spacing: 6 sets the characters of the code apart,
            // which makes them easier to read out one by one.
            VelkaroTextStyle style = VelkaroText::inkStyle(30, 800, 1, 6)(context).withColor(Qt::white);
            return style;
        });
        value->setObjectName(u"codeValue"_s);
        value->setAlignment(Qt::AlignCenter);
        auto *plate = new VelkaroCard(value);
        plate->setColor(VelkaroTheme::withAlpha(Qt::white, 0.18));
        plate->setBorderRadius(12);
        column->addWidget(plate);
        centred(new VelkaroText(localizedText(u"showThisCodeToCustomer", u"Show this code to customer"_s), onBlue(12, 500, 0.8)),
                u"codeHint"_s);
    }
    if (code.qrText) {
        column->addWidget(new VelkaroDivider);
        centred(new VelkaroText(localizedText(u"qrCode", u"QR Code"_s), onBlue(13, 500, 0.8)), u"qrLabel"_s);
        column->addWidget(detailsQrPlate(*code.qrText), 0, Qt::AlignHCenter);
        centred(new VelkaroText(localizedText(u"customerCanScanForVerification", u"Customer can scan for verification"_s),
                                onBlue(12, 500, 0.8)),
                u"qrHint"_s);
    }
    return card;
}

} // namespace

// Builds the whole sheet from the order as it is now; later changes to its status, certificate or
// contacts do not reach an open sheet. `order` must not be null. A null `state` is allowed: the
// texts that come from the page stay empty or fall back to the raw value, and the actions only
// close the sheet.
DriverOrderDetailsSheet::DriverOrderDetailsSheet(RoventoOrdersPageState *state, DriverOrderRef order, bool isLight, QWidget *parent)
    : QWidget(parent), m_state(state), m_order(std::move(order)), m_isLight(isLight)
{
    setObjectName(u"driverOrderDetailsSheet"_s);
    QVBoxLayout *outer = Parts::sheetColumn(this);
    // Reads through m_order because the `order` parameter has been moved from and may be empty by
    // now.
    const DriverOrderRecord &record = *m_order;

    // Header: title, the resume button while this order is navigated, the id chip.
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(Parts::iconTile(VelkaroIcons::shoppingBag, VelkaroTheme::withAlpha(VelkaroTheme::ink(isLight), 0.08),
                                      VelkaroTheme::ink(isLight), 40, 20));
    VelkaroText *title = Parts::text(localizedText(u"orderDetails", u"Order Details"_s), 20, 700);
    title->setObjectName(u"detailsTitle"_s);
    header->addWidget(title, 1);
    // Tested once while building, so the button does not appear or vanish if navigation starts or
    // stops while the sheet is open.
    if (m_state && m_state->_isOrderActiveInNavigation(record)) {
        VelkaroButton *resume = VelkaroButton::icon(Parts::navigation, [this] {
            Platform::haptics().mediumImpact();
            closeThen([isLight = m_isLight](RoventoOrdersPageState &page) {
                // Takes the page's active navigation order at the moment the sheet has closed, not
                // the order this sheet was opened with.
                page._openNavigationModal(page._activeNavigationOrder, isLight);
            });
        });
        resume->setObjectName(u"detailsResumeNavigation"_s);
        resume->setBackgroundColor(AccentColors::green);
        resume->setForegroundColor(Qt::white);
        header->addWidget(resume);
    }
    // An order without an id shows "#N/A" in the chip instead of a lone "#".
    const QString idText = record.idText().isEmpty() ? localizedText(u"naValue", u"N/A"_s) : record.idText();
    header->addWidget(Parts::chip(u"#"_s + idText, VelkaroTheme::ink(isLight), u"detailsIdChip"_s));
    outer->addLayout(header);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"detailsScroll"_s);
    // Lets the content follow the width of the area, so the cards fill the sheet and it is the
    // height that scrolls. The header is outside the area and stays in view.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 30);
    column->setSpacing(20);

    // Status.
    {
        // The kind is worked out once and drives both glyph and colour, while the label below is
        // made from the status text itself.
        const OrderDetailsRules::StatusIcon icon = OrderDetailsRules::statusIconOf(record.status());
        auto *box = new QWidget;
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(14);
        QWidget *tile = Parts::iconTile(statusGlyphOf(icon), VelkaroTheme::withAlpha(statusColorOf(icon), 0.15),
                                        statusColorOf(icon), 48, 26);
        tile->setObjectName(u"statusIcon"_s);
        row->addWidget(tile);
        auto *texts = new QVBoxLayout;
        texts->addWidget(Parts::text(localizedText(u"orderStatus", u"Order Status"_s), 13, 500, 0.6));
        VelkaroText *label = Parts::text(m_state ? m_state->_getStatusDisplayText(record.status()) : record.status(), 17, 700);
        label->setObjectName(u"statusLabel"_s);
        texts->addWidget(label);
        row->addLayout(texts, 1);
        column->addWidget(Parts::card(box, isLight, u"statusCard"_s));
    }

    column->addWidget(detailsCertificateSection(record, isLight, [this] {
        // The order and the theme flag are copied into the inner function because it runs after
        // the sheet has been closed, when `this` may be gone. The other actions below do the same.
        closeThen([order = m_order, isLight = m_isLight](RoventoOrdersPageState &page) {
            page._uploadCleaningCertificate(order, isLight);
        });
    }));

    // The card is skipped altogether when the order has nothing to show on it, so no empty blue
    // box takes up space.
    if (const OrderDetailsRules::CodeCard code = OrderDetailsRules::codeCardOf(record); code.shown())
        column->addWidget(detailsCodeCard(code));

    const QString notProvided = localizedText(u"notProvided", u"Not provided"_s);
    // The fallback for a missing name differs by use: the customer row says "Unknown User", the
    // message tile "customer", and the chat gets the localized "Customer" as its partner. A name
    // such as anna becomes "@anna" in all three.
    const std::optional<QString> username = record.username();
    // Customer.
    {
        auto *box = new QWidget;
        QVBoxLayout *rows = Parts::cardColumn(box, 16);
        rows->addWidget(Parts::sectionHeader(VelkaroIcons::person, localizedText(u"customerInformation", u"Customer Information"_s), isLight));
        rows->addWidget(Parts::detailRow(localizedText(u"name", u"Name"_s),
                                         username ? u"@"_s + *username : localizedText(u"unknownUser", u"Unknown User"_s),
                                         VelkaroIcons::person, isLight, u"customerName"_s));
        // A missing field gives "Not provided" rather than an empty row, so the driver can tell
        // that the data is absent.
        rows->addWidget(Parts::detailRow(localizedText(u"phone", u"Phone"_s),
                                         record.has(u"customer_phone") ? record.textOf(u"customer_phone") : notProvided,
                                         Parts::phone, isLight, u"customerPhone"_s));
        rows->addWidget(Parts::detailRow(localizedText(u"email", u"Email"_s),
                                         record.has(u"customer_email") ? record.textOf(u"customer_email") : notProvided,
                                         VelkaroIcons::email, isLight, u"customerEmail"_s));
        rows->addSpacing(24);
        rows->addWidget(Parts::detailRow(localizedText(u"deliveryAddress", u"Delivery Address"_s),
                                         m_state ? m_state->_getDeliveryAddressText(record) : QString(), Parts::place, isLight,
                                         u"deliveryAddress"_s));
        column->addWidget(Parts::card(box, isLight, u"customerCard"_s));
    }
    // Pickup.
    {
        auto *box = new QWidget;
        QVBoxLayout *rows = Parts::cardColumn(box, 16);
        rows->addWidget(Parts::sectionHeader(VelkaroIcons::shoppingBag, localizedText(u"pickupInformation", u"Pickup Information"_s), isLight));
        rows->addWidget(Parts::detailRow(localizedText(u"ravevidi", u"Ravevidi"_s), m_state ? m_state->_getRavevidiName(record) : QString(),
                                         Parts::store, isLight, u"pickupBusiness"_s));
        rows->addWidget(Parts::detailRow(localizedText(u"pickupAddress", u"Pickup Address"_s),
                                         m_state ? m_state->_getPickupAddress(record) : QString(), Parts::place, isLight,
                                         u"pickupAddress"_s));
        rows->addWidget(Parts::detailRow(localizedText(u"contactPhone", u"Contact Phone"_s),
                                         m_state ? m_state->_getSellerPhone(record) : QString(), Parts::phone, isLight,
                                         u"pickupPhone"_s));
        column->addWidget(Parts::card(box, isLight, u"pickupCard"_s));
    }
    // Items and earnings.
    {
        auto *box = new QWidget;
        QVBoxLayout *rows = Parts::cardColumn(box, 12);
        rows->addWidget(Parts::sectionHeader(VelkaroIcons::inventory, localizedText(u"orderItems", u"Order Items"_s), isLight));
        // Kept as a member because refreshMoney searches it for the item rows.
        m_items = buildOrderItemsList(record, isLight);
        rows->addWidget(m_items);
        rows->addWidget(new VelkaroDivider);
        auto *earningsBox = new QWidget;
        auto *earnings = new QHBoxLayout(earningsBox);
        earnings->setContentsMargins(12, 12, 12, 12);
        earnings->setSpacing(10);
        auto *glyph = new VelkaroIconView(VelkaroIcons::creditCard, 20);
        glyph->setColor(AccentColors::green);
        earnings->addWidget(glyph);
        VelkaroText *label = Parts::text(localizedText(u"yourEarnings", u"Your Earnings (Total)"_s), 14, 600, 1, false);
        earnings->addWidget(label, 1);
        // Created empty; the refreshMoney call at the end of the constructor writes the first
        // amount, so the formatting is in one place.
        m_earnings = new VelkaroText(QString(), [](const QWidget *context) {
            return VelkaroText::inkStyle(18, 700)(context).withColor(AccentColors::green);
        });
        m_earnings->setObjectName(u"earningsAmount"_s);
        earnings->addWidget(m_earnings);
        auto *tinted = new VelkaroCard(earningsBox);
        tinted->setColor(VelkaroTheme::withAlpha(AccentColors::green, 0.1));
        tinted->setBorderRadius(12);
        rows->addWidget(tinted);
        column->addWidget(Parts::card(box, isLight, u"itemsCard"_s));
    }
    // Contacts.
    {
        auto *box = new QWidget;
        QVBoxLayout *rows = Parts::cardColumn(box, 12);
        rows->addWidget(Parts::sectionHeader(VelkaroIcons::chatBubble, localizedText(u"contact", u"Contact"_s), isLight));
        // Read once here, so the tile and the chat it opens name the same business.
        const QString business = m_state ? m_state->_getRavevidiName(record) : QString();
        rows->addWidget(Parts::choiceTile(
            VelkaroIcons::person, AccentColors::blue, localizedText(u"messageCustomer", u"Message Customer"_s),
            u"Send a message to "_s + (username ? u"@"_s + *username : u"customer"_s),
            [this, username] {
                Platform::haptics().lightImpact();
                const QString partner = username ? u"@"_s + *username : localizedText(u"customer", u"Customer"_s);
                // The last argument of the page call tells it which side the chat is with:
                // "customer" here, "seller" for the tile below.
                closeThen([order = m_order, isLight = m_isLight, partner](RoventoOrdersPageState &page) {
                    page._showMessageBottomSheet(order, isLight, partner, u"customer"_s);
                });
            },
            u"contactCustomer"_s));
        rows->addWidget(Parts::choiceTile(VelkaroIcons::shoppingBag, AccentColors::orange,
                                          localizedText(u"messageSeller", u"Message Seller"_s), u"Send a message to "_s + business,
                                          [this, business] {
                                              Platform::haptics().lightImpact();
                                              closeThen([order = m_order, isLight = m_isLight, business](RoventoOrdersPageState &page) {
                                                  page._showMessageBottomSheet(order, isLight, business, u"seller"_s);
                                              });
                                          },
                                          u"contactSeller"_s));
        column->addWidget(Parts::card(box, isLight, u"contactCard"_s));
    }
    auto *report = new VelkaroButton(localizedText(u"reportIssue", u"Report Issue"_s), [this] {
        Platform::haptics().mediumImpact();
        closeThen([order = m_order, isLight = m_isLight](RoventoOrdersPageState &page) {
            page._showReportIssueBottomSheet(order, isLight);
        });
    });
    report->setObjectName(u"detailsReportIssue"_s);
    report->setIcon(VelkaroIcons::warning);
    report->setButtonHeight(48);
    report->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(report);
    // Takes up the spare height when the cards are shorter than the view, so they stay at the top
    // instead of spreading out.
    column->addStretch(1);

    // Handed over only after its layout is complete, since the area takes the content's size from
    // that layout.
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // Has to come after m_items and m_earnings are set, as it uses both without a null test. The
    // connection below names the sheet as receiver, so Qt drops it when the sheet is destroyed.
    refreshMoney();
    // Amounts follow a change of currency while the sheet is open.
    connect(&AppSettings::instance(), &AppSettings::changed, this, &DriverOrderDetailsSheet::refreshMoney);
}

// Rewrites the texts of existing labels rather than rebuilding the rows, so the scroll position
// and the loaded pictures stay. Amounts are formatted afresh from the order's dollar values each
// time, so repeated currency changes do not add up rounding errors.
void DriverOrderDetailsSheet::refreshMoney()
{
    m_earnings->setText(AppSettings::instance().formatCurrency(m_order->pay()));
    const QList<OrderItemRecord> cart = m_order->cart();
    const bool pounds = userWeighsInPounds();
    for (int i = 0; i < cart.size(); ++i) {
        // findChild compares the full name, so "itemRow1" does not match "itemRow10". An item
        // without a row is passed over.
        QWidget *row = m_items->findChild<QWidget *>(u"itemRow"_s + QString::number(i));
        if (!row)
            continue;
        const OrderDetailsRules::ItemLine line = OrderDetailsRules::itemLineOf(cart[i], pounds);
        if (auto *total = row->findChild<VelkaroText *>(u"itemTotal"_s))
            total->setText(AppSettings::instance().formatCurrency(line.lineTotalUsd));
        // Needs both the label from the build and a price now; if either is missing, the label is
        // left as it is.
        if (auto *unit = row->findChild<VelkaroText *>(u"itemUnitPrice"_s); unit && line.unitPriceUsd)
            unit->setText(AppSettings::instance().formatCurrency(*line.unitPriceUsd) + line.unitPriceSuffix);
    }
}

// Returns the list without setting m_items; the caller stores it. An empty cart gives a box with a
// single "No items found" label and no item rows, and the refresh then has nothing to look up.
QWidget *DriverOrderDetailsSheet::buildOrderItemsList(const DriverOrderRecord &order, bool isLight)
{
    auto *box = new QWidget;
    box->setObjectName(u"orderItemsList"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QList<OrderItemRecord> cart = order.cart();
    if (cart.isEmpty()) {
        auto *empty = new VelkaroText(localizedText(u"noItemsFound", u"No items found"_s), [](const QWidget *context) {
            VelkaroTextStyle style = VelkaroText::inkStyle(14, 400, 0.6)(context);
            return style;
        });
        empty->setObjectName(u"noItemsFound"_s);
        column->addWidget(empty);
        return box;
    }
    // The unit in force when the sheet is built decides the badge.
    const bool pounds = userWeighsInPounds();
    // Worked out once from the order and repeated in each row, because it belongs to the order and
    // not to an item.
    const QString delivery = OrderDetailsRules::deliveryLineOf(order);
    for (int i = 0; i < cart.size(); ++i) {
        // Dividers go between items only, so three items get two. The left margin of 74 is the 60
        // of the picture plus the 14 of spacing, which starts the line under the texts.
        if (i > 0) {
            column->addWidget(new VelkaroDivider(nullptr, QMarginsF(74, 0, 0, 0)));
        }
        column->addWidget(detailsItemRow(OrderDetailsRules::itemLineOf(cart[i], pounds), delivery, isLight, i));
    }
    return box;
}

// Closes first so that the next sheet or page does not open on top of this one. `next` is a
// parameter of this call, not a member, so it lives until the call ends whatever happens to the
// sheet.
void DriverOrderDetailsSheet::closeThen(std::function<void(RoventoOrdersPageState &)> next)
{
    // Copied to a local before closing, because closing may destroy the sheet and its members with
    // it; nothing after the close may use `this`. The guarded pointer turns null if the page goes
    // away as well, and then `next` is not run.
    const QPointer<RoventoOrdersPageState> state = m_state;
    VelkaroBottomSheet::close(this);
    if (state)
        next(*state);
}
