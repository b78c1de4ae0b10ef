// The waiting-charge invoice of one deduction, as the sheet lists it: the texts apart from
// the view, so they can be checked without a window.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class QWidget;

namespace WaitingInvoice {

struct Row {
    enum Kind { heading, line, highlight };
    Kind kind = line;
    QString label;
    QString value;
};

// "Order #" + the order id.
QString orderLine(const QJsonObject &deduction);
// "Driver: <name> • <waiting> Min (<free> Min)", the line under a section row's order.
QString driverLine(const QJsonObject &deduction);
// The driver's name, else "Unknown".
QString displayedDriver(const QJsonObject &deduction);
// The driver, time breakdown and cost calculation, top to bottom (the total comes after).
QList<Row> rows(const QJsonObject &deduction);
// The note at the invoice's end, with the free minutes and the hourly rate filled in.
QString infoText(const QJsonObject &deduction);

} // namespace WaitingInvoice

// Opens the invoice of `deduction` in a sheet over `context` (the payment settings sheet).
void showWaitingChargeInvoice(const QWidget *context, const QJsonObject &deduction);
