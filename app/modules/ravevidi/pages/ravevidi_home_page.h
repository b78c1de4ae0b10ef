// The merchant's home dashboard: the greeting, the revenue of the chosen period, three figures
// that each open their chart, and the top products.
#pragma once

#include "modules/ravevidi/home/ravevidi_home_state.h"
#include "shared/appearance/app_view.h"
#include "shared/widgets/velkaro_icons.h"

class PenviraSliverRefreshControl;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class VelkaroButton;
class VelkaroCard;
class VelkaroListTile;
class VelkaroSectionHeader;
class VelkaroText;

class RavevidiHomePage final : public AppView {
    Q_OBJECT

public:
    explicit RavevidiHomePage(QWidget *parent = nullptr);

    RavevidiHomePageState *state() const { return m_state; }
    PenviraSliverRefreshControl *refreshControl() const { return m_refresh; }

    // The figure of a stats row as shown: plain digits.
    // Digit groups as the money beside it has them ("1,234", German "1.234").
    static QString figureText(qint64 value);
    // The label of a top product's title: the title, else "Unknown Product".
    static QString productTitle(const TopProductEntry &entry);

protected:
    void retranslate() override;
    void appearanceChanged() override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void applyColours(bool isLight);
    void rebuildTopProducts();
    void _showPeriodSelectionModal();
    void _showChartModal(const QString &label, qint64 value);
    void endSession();

    struct StatRow {
        VelkaroListTile *tile;
        VelkaroText *figure;
    };
    StatRow _buildStatRow(QWidget *parent, const QString &name, VelkaroIcon icon, qint64 RavevidiStatsRecord::*count);

    RavevidiHomePageState *m_state;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QScrollArea *m_scroll;
    PenviraSliverRefreshControl *m_refresh;
    VelkaroText *m_welcome;
    VelkaroText *m_handle;
    VelkaroText *m_revenue;
    VelkaroText *m_revenueLabel;
    VelkaroCard *m_loadFailure;
    VelkaroText *m_loadErrorText;
    VelkaroButton *m_retry;
    VelkaroCard *m_period;
    VelkaroText *m_periodLabel;
    StatRow m_orders;
    StatRow m_followers;
    StatRow m_views;
    VelkaroSectionHeader *m_topHeader;
    VelkaroText *m_topCount;
    VelkaroCard *m_topCard;
    QVBoxLayout *m_topList;
    bool m_firstFrameDone = false;
    bool m_sessionEnded = false;
};
