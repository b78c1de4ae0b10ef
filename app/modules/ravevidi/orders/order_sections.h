// The building blocks of the order-details sheet: titled sections of rows, the customer,
// delivery, pickup and item sections, the total, the order progress and the pickup code with
// its enlarged QR, and the small coloured pieces the other sections share.
#pragma once

#include "modules/ravevidi/records/merchant_order_record.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_text.h"

#include <QColor>
#include <QList>
#include <QWidget>

class VelkaroCard;
class VelkaroListTile;

namespace OrderSections {

// Text in a size and weight, in a fixed colour or the ink at `opacity`.
VelkaroText *text(const QString &content, qreal size, int weight, std::optional<QColor> colour = std::nullopt,
                  qreal opacity = 1, qreal letterSpacing = 0);
// A card on a tint of `colour` (none: the faint ink of list cards).
VelkaroCard *tintedCard(QWidget *content, std::optional<QColor> colour = std::nullopt, qreal alpha = 0.1);
// An icon in a rounded square of `colour` (white glyph), or on a tint of it.
QWidget *iconBox(VelkaroIcon icon, QColor colour, qreal side = 40, qreal glyph = 20, qreal radius = 12,
                 bool tinted = false);
// A row of an info card: a coloured icon box and a title over a subtitle.
QWidget *noteRow(VelkaroIcon icon, QColor colour, const QString &title, const QString &subtitle);

// A heading and a card holding `rows` with hairlines between them.
QWidget *buildDetailSection(const QString &title, const QList<QWidget *> &rows);
// A row whose bold title is the value and whose subtitle is the label.
VelkaroListTile *buildInfoDisplayRow(const QString &label, const QString &value, VelkaroIcon icon);

QWidget *buildCustomerSection(const MerchantOrderRecord &shown);
QWidget *buildDeliverySection(const MerchantOrderRecord &shown, const std::optional<QString> &orderDate);
QWidget *buildPickupSection(const QList<OrderItemRecord> &items, const MerchantOrderRecord &opened);
QWidget *buildItemsSection(const QList<OrderItemRecord> &items);
QWidget *buildTotalCard(const MerchantOrderRecord &shown);

// The step of the progress block for a status: 0 paid, 1 ready, 2 picked up, 3 delivered.
int progressStep(const QString &status);
QWidget *buildOrderProgressBar(const QString &status);
QWidget *buildSecurityCodeSection(const MerchantOrderRecord &opened);
// The enlarged pickup code, in a sheet of its own.
void _showQRCodeFullScreen(const QWidget *context, const QString &code);

} // namespace OrderSections
