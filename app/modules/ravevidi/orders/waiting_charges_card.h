// The waiting charges of an order in its details sheet: the time the driver waited and the
// amount, and while unpaid an itemised invoice and the transfer to the driver (after a
// confirmation; the pay button is off while a transfer runs).
#pragma once

#include <QDate>
#include <QStringList>

class MerchantOrderRecord;
class OrderDetailsState;
class QWidget;

QWidget *buildWaitingChargesCard(OrderDetailsState *state);

// The invoice's rows, label and value, as the sheet lists them (for `today`).
QList<QPair<QString, QString>> waitingInvoiceRows(const MerchantOrderRecord &order, QDate today);
void _showWaitingInvoice(const QWidget *context, const MerchantOrderRecord &order);
