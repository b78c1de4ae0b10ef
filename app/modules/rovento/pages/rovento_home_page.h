// The driver's home dashboard: the welcome line, the vehicle shown with the chips of the
// others, the earnings of a period, the statistics that open their charts, the vehicle's load,
// fuel and emissions, and the figures of today, this week and this month.
//
// Until the first statistics load ends it shows only the spinner; then its six blocks come in
// one after the other. A pull-to-refresh keeps everything on screen and does not replay that.
#pragma once

#include "modules/rovento/home/home_page_state.h"
#include "shared/appearance/app_view.h"

#include <QList>

class ActiveVehicleCard;
class DashboardPeriodStatistics;
class DashboardStatsGrid;
class DashboardWelcomeHeader;
class EarningsCard;
class FuelEmissionsSection;
class PenviraSliverRefreshControl;
class QScrollArea;
class QStackedLayout;
class TransformEffect;
class VehicleChipRow;
class VehicleLoadView;
class VelkaroText;

class RoventoHomePage final : public AppView {
    Q_OBJECT

public:
    explicit RoventoHomePage(QWidget *parent = nullptr);

    RoventoHomePageState *state() const { return m_state; }
    PenviraSliverRefreshControl *refreshControl() const { return m_refresh; }
    bool showsLoadingView() const;
    // The six entering blocks' holders, in their order (welcome header first).
    QList<QWidget *> blocks() const { return m_blocks; }
    QWidget *content() const { return m_content; }

    DashboardWelcomeHeader *welcomeHeader() const { return m_header; }
    VehicleChipRow *vehicleChips() const { return m_chips; }
    EarningsCard *earningsCard() const { return m_earnings; }
    DashboardStatsGrid *statsGrid() const { return m_grid; }
    DashboardPeriodStatistics *periodStatistics() const { return m_periodStats; }

    // Opens the chart sheet of `metric` under `title`.
    void _showChartModal(const QString &title, const QString &metric, bool isLight);

protected:
    void retranslate() override;
    void appearanceChanged() override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    QWidget *_buildAnimatedContainer(QWidget *block, int index, bool fromBelow);
    void applyEntrance(double value);
    void showStatsFailure();

    RoventoHomePageState *m_state;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QScrollArea *m_scroll;
    QWidget *m_content;
    PenviraSliverRefreshControl *m_refresh;
    DashboardWelcomeHeader *m_header;
    VelkaroText *m_vehicleLabel;
    ActiveVehicleCard *m_vehicleCard;
    VehicleChipRow *m_chips;
    EarningsCard *m_earnings;
    DashboardStatsGrid *m_grid;
    VehicleLoadView *m_loadView;
    FuelEmissionsSection *m_fuel;
    DashboardPeriodStatistics *m_periodStats;

    struct EnteringBlock {
        TransformEffect *effect;
        int index;
        bool fromBelow;
    };
    QList<EnteringBlock> m_entering;
    QList<QWidget *> m_blocks;
    bool m_firstFrameDone = false;
};
