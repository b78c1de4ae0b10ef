// A payout's invoice, fetched from the history's payout rows: the PDF is saved in the
// application's temporary folder and opened in the desktop's viewer, with a "Downloading
// invoice..." sheet while it comes.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

class RavevidiAccountPage;

namespace PayoutInvoice {

// Fetches, saves and opens the invoice of the payout `entry` (by its `id`); banners say why
// not. Nothing is sent for an entry without an id or without a token.
QCoro::Task<void> download(RavevidiAccountPage &page, QJsonObject entry);

// A history row's date: an ISO 8601 text in the merchant's date format, other text as it
// came, nothing for none.
QString rowDate(const QJsonValue &text);

} // namespace PayoutInvoice
