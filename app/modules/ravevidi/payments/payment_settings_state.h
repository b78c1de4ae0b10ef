// The values of an open payment settings sheet: the payout schedule its selector shows, the
// history tab, and the group members' earnings, which the sheet asks for anew on each redraw.
// Made when the sheet opens (from the profile's schedule and the earnings tab), gone when it
// closes; the figures themselves are the account page's.
#pragma once

#include "modules/ravevidi/payments/payment_sheet_sections.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class RavevidiAccountPageState;

class PaymentSettingsState final : public QObject {
    Q_OBJECT

public:
    PaymentSettingsState(RavevidiAccountPageState &page, QString schedule, QObject *parent = nullptr);

    // nullptr once the page is gone.
    RavevidiAccountPageState *page() const;

    QString selectedPayoutSchedule;
    int selectedHistoryTab = 0;          // 0 earnings, any other value payouts
    // The members' earnings of the latest request; none while it runs.
    std::optional<QList<QJsonObject>> memberEarnings;

    // The sheet's rebuild callback: runs `change`, draws the sheet again and asks for its lists
    // anew (the member earnings here; `rebuilt` tells the other sections).
    void rebuild(const std::function<void()> &change = {});
    // The sections that show now.
    QList<PaymentSheetSection> shownSections() const;

    // The selector chose option `index`: the sheet shows it at once and the choice is saved
    // without waiting. True for "manual": the sheet then gives way to the manual payout.
    bool chooseSchedule(int index);
    void selectHistoryTab(int index);

signals:
    void changed();
    void rebuilt();

private:
    QCoro::Task<void> loadMemberEarnings();

    QPointer<RavevidiAccountPageState> m_page;
    int m_memberRequest = 0;
};
