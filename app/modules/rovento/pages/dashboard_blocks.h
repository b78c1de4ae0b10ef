// The blocks of the driver's dashboard that draw its own figures: the welcome line, the row of
// vehicle chips, the statistics grid and the period statistics. Each draws from the dashboard
// state when its page calls `refresh`.
#pragma once

#include "shared/widgets/velkaro_animation.h"
#include "shared/widgets/velkaro_control.h"
#include "shared/widgets/velkaro_icons.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class QHBoxLayout;
class QScrollArea;
class RoventoHomePageState;
class VehicleRecord;
class VelkaroIconView;
class VelkaroTap;
class VelkaroText;

// The dashboard's text and glyphs: the kit's font at `size` and `weight`, and the ink of the
// theme around them at `opacity`.
namespace DashboardViews {
VelkaroText *text(QWidget *parent, const QString &name, qreal size, int weight, qreal opacity, qreal letterSpacing = 0);
VelkaroIconView *icon(QWidget *parent, VelkaroIcon glyph, qreal size, qreal opacity);
} // namespace DashboardViews

// "Welcome back," over the driver's handle.
class DashboardWelcomeHeader final : public QWidget {
    Q_OBJECT

public:
    explicit DashboardWelcomeHeader(RoventoHomePageState *state, QWidget *parent = nullptr);
    void refresh();
    VelkaroText *nameView() const { return m_name; }

private:
    QPointer<RoventoHomePageState> m_state;
    VelkaroText *m_greeting;
    VelkaroText *m_name;
};

// One vehicle as a chip: its icon and label, filled with the ink when it is the vehicle shown.
// Only an unselected chip reacts: a light haptic, then its action.
class VehicleChip final : public VelkaroControl {
    Q_OBJECT

public:
    VehicleChip(VelkaroIcon icon, QString label, std::function<void()> onChoose, QWidget *parent = nullptr);

    const QString &label() const { return m_label; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // Moves from the unselected look (0) to the selected one (1) over 200 ms.
    qreal selection() const { return m_selection.value(); }

    QSize sizeHint() const override;

protected:
    void activate() override;
    void paintEvent(QPaintEvent *event) override;

private:
    VelkaroIcon m_icon;
    QString m_label;
    std::function<void()> m_onChoose;
    bool m_selected = false;
    Implicit<qreal> m_selection;
};

// The chips of the driver's vehicles, scrolling sideways; hidden with fewer than two vehicles.
class VehicleChipRow final : public QWidget {
    Q_OBJECT

public:
    explicit VehicleChipRow(RoventoHomePageState *state, QWidget *parent = nullptr);
    void refresh();
    QList<VehicleChip *> chips() const { return m_chips; }

private:
    QPointer<RoventoHomePageState> m_state;
    QScrollArea *m_scroll;
    QHBoxLayout *m_row;
    QList<VehicleChip *> m_chips;
    // The vehicles the chips were made for, by id text: a reload of the same list keeps the
    // chips, so a change of the selection fades instead of jumping.
    QStringList m_chipIds;
};

// Runs once, the first time `target` is shown: `apply` gets the progress from 0 to 1 over
// `duration`, then the look is at rest.
class FirstShowEntrance final : public QObject {
    Q_OBJECT

public:
    FirstShowEntrance(QWidget *target, std::chrono::milliseconds duration, std::function<void(qreal)> apply);
    bool hasRun() const { return m_started; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::chrono::milliseconds m_duration;
    std::function<void(qreal)> m_apply;
    bool m_started = false;
};

// Two half-width cards (deliveries, distance) over one full-width card (average rating);
// each opens the chart sheet of its metric.
class DashboardStatsGrid final : public QWidget {
    Q_OBJECT

public:
    // `openChart` gets the sheet's title and the metric.
    DashboardStatsGrid(RoventoHomePageState *state, std::function<void(QString, QString)> openChart,
                       QWidget *parent = nullptr);
    void refresh();
    // Cards 0 (deliveries), 1 (distance) and 2 (average rating).
    VelkaroTap *card(int index) const { return m_cards[index].tap; }
    VelkaroText *figure(int index) const { return m_cards[index].figure; }

private:
    struct StatCard {
        VelkaroTap *tap = nullptr;
        VelkaroText *figure = nullptr;
        VelkaroText *label = nullptr;
    };
    QWidget *buildCard(int index, VelkaroIcon icon, QStringView metric);

    QPointer<RoventoHomePageState> m_state;
    std::function<void(QString, QString)> m_openChart;
    StatCard m_cards[3];
};

// "Time Period Stats": today, this week and this month, each with its deliveries, distance
// and earnings.
class DashboardPeriodStatistics final : public QWidget {
    Q_OBJECT

public:
    explicit DashboardPeriodStatistics(RoventoHomePageState *state, QWidget *parent = nullptr);
    void refresh();
    // The three figures of card `index` (0 today, 1 this week, 2 this month).
    QStringList figuresOf(int index) const;

private:
    struct PeriodCard {
        VelkaroText *title = nullptr;
        VelkaroText *values[3] = {};
        VelkaroText *labels[3] = {};
    };
    QWidget *buildCard(int index);

    QPointer<RoventoHomePageState> m_state;
    VelkaroText *m_heading;
    PeriodCard m_cards[3];
};
