// The earnings of one period on the driver's dashboard, and the sheet that chooses the period:
// all time, or one of the months the history holds. Reads the statistics and the history of
// the dashboard state and writes only its selected period.
#pragma once

#include "modules/rovento/home/dashboard_rules.h"
#include "shared/appearance/app_view.h"
#include "shared/widgets/velkaro_icons.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class RoventoHomePageState;
class VelkaroCard;
class VelkaroTap;
class VelkaroText;

// The amount, "Total Earnings" and the period chip that opens the selector.
class EarningsCard final : public QWidget {
    Q_OBJECT

public:
    explicit EarningsCard(RoventoHomePageState *state, QWidget *parent = nullptr);
    void refresh();

    VelkaroText *amountView() const { return m_amount; }
    VelkaroText *periodLabelView() const { return m_periodLabel; }
    VelkaroCard *periodChip() const { return m_chip; }

    // The card's amount (US dollars) and period label for the state's selected period.
    static double amountOf(const RoventoHomePageState &state);
    static QString periodLabelOf(const RoventoHomePageState &state);

private:
    void _showPeriodSelector();

    QPointer<RoventoHomePageState> m_state;
    VelkaroText *m_amount;
    VelkaroText *m_caption;
    VelkaroCard *m_chip;
    VelkaroText *m_periodLabel;
};

// One row of the selector: icon, title over subtitle, the amount at the right, and a check
// mark when it is the period shown.
class PeriodOptionRow final : public QWidget {
    Q_OBJECT

public:
    PeriodOptionRow(const DashboardRules::PeriodOption &option, VelkaroIcon icon, std::function<void()> onChoose,
                    QWidget *parent = nullptr);
    const DashboardRules::PeriodOption &option() const { return m_option; }
    VelkaroTap *tap() const { return m_tap; }

private:
    DashboardRules::PeriodOption m_option;
    VelkaroTap *m_tap;
};

// The selector's content: the all-time row, "MONTHLY PERIODS", one row per month. Built from
// what the state holds when it opens; a choice sets the state's period and closes the sheet.
class PeriodSelectorSheet final : public AppView {
    Q_OBJECT

public:
    explicit PeriodSelectorSheet(RoventoHomePageState *state, QWidget *parent = nullptr);
    QList<PeriodOptionRow *> rows() const { return m_rows; }

private:
    PeriodOptionRow *_buildPeriodOption(const DashboardRules::PeriodOption &option, VelkaroIcon icon);

    QPointer<RoventoHomePageState> m_state;
    QList<PeriodOptionRow *> m_rows;
};
