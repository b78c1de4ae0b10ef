// The "Fuel & Emissions" block of the dashboard: fuel used, its cost, the CO₂ it emitted and
// the consumption behind them, then what filling empty return runs saved (CO₂, trees, runs,
// distance, fuel). Worked out again on every change of the statistics, the vehicles or the
// unit and currency settings.
#pragma once

#include "shared/appearance/app_view.h"
#include "shared/widgets/velkaro_icons.h"

#include <QColor>
#include <QPointer>

class RoventoHomePageState;
class VelkaroText;

// One figure: its icon on a rounded square tinted with the icon's colour, the value in bold
// below, the caption below that.
class FuelStatItem final : public QWidget {
    Q_OBJECT

public:
    FuelStatItem(const QString &name, VelkaroIcon icon, QColor iconColour, QWidget *parent = nullptr);
    // None: the page's ink.
    FuelStatItem(const QString &name, VelkaroIcon icon, QWidget *parent = nullptr);

    void setTexts(const QString &value, const QString &caption);
    QString value() const;
    QString caption() const;

private:
    VelkaroText *m_value;
    VelkaroText *m_caption;
};

class FuelEmissionsSection final : public AppView {
    Q_OBJECT

public:
    // Redraws whenever `state` changes.
    explicit FuelEmissionsSection(RoventoHomePageState *state, QWidget *parent = nullptr);

protected:
    void retranslate() override;
    void appearanceChanged() override;

private:
    void refresh();

    QPointer<RoventoHomePageState> m_state;
    VelkaroText *m_title;
    FuelStatItem *m_fuelUsed;
    FuelStatItem *m_fuelCost;
    FuelStatItem *m_co2Emissions;
    FuelStatItem *m_consumption;
    VelkaroText *m_savedCaption;
    VelkaroText *m_co2Saved;
    VelkaroText *m_trees;
    FuelStatItem *m_filledRuns;
    FuelStatItem *m_distanceSaved;
    FuelStatItem *m_fuelSaved;
    VelkaroText *m_footnote;
};
