// The payment section of the driver account page, and the payout sheet it opens: the balance,
// the totals, the host's group block, the payout schedule, the instant payout, the bank block
// (card with swipe-to-delete, or the add tile) and the payout history with its invoices.
#pragma once

#include "shared/appearance/app_view.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>

class QVBoxLayout;
class RoventoAccountPage;

class DriverPayoutSheet final : public AppView {
    Q_OBJECT

public:
    explicit DriverPayoutSheet(RoventoAccountPage &page, QWidget *parent = nullptr);

    bool isLoadingHistory() const { return m_loadingHistory; }
    const QList<QJsonObject> &history() const { return m_history; }

protected:
    void retranslate() override { rebuild(); }

private:
    void rebuild();
    void loadHistory();
    QWidget *bankBlock(bool isLight);
    QWidget *historyBlock(bool isLight);

    QPointer<RoventoAccountPage> m_page;
    QVBoxLayout *m_body;
    QPointer<QWidget> m_content;
    QVBoxLayout *m_column = nullptr;
    QList<QJsonObject> m_history;
    bool m_loadingHistory = false;
    int m_historyRequests = 0;
};

namespace DriverPayoutViews {

// `_showPaymentSetupModal`.
void showPaymentSetupModal(RoventoAccountPage &page);
// `_showAddPaymentMethodModal`: the bank account sheet, whose save goes to the page's state.
void showAddPaymentMethodModal(RoventoAccountPage &page);
// `_showDeletePaymentConfirmation`, above `context`.
void showDeletePaymentConfirmation(RoventoAccountPage &page, const QWidget *context);

} // namespace DriverPayoutViews
