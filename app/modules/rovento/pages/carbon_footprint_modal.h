// The carbon footprint sheet: the last 12 months, current first, each with its readings or a
// prompt, one row at a time open for entry in the driver's unit, the CO₂ total of those months
// and the certificate. It draws `CarbonFootprintModalState`, which holds its copy of the
// readings; the page that opened it stores and sends what it hands back.
#pragma once

#include "modules/rovento/account/mileage_rules.h"

#include <QWidget>

class CarbonFootprintModalState;
class QVBoxLayout;
class RoventoAccountPage;
class VelkaroText;

class CarbonFootprintModal final : public QWidget {
    Q_OBJECT

public:
    CarbonFootprintModal(bool isLight, MileageEntries entries,
                         std::function<void(const QString &, double, double)> onSave,
                         std::function<void(const QString &)> onDelete, QWidget *parent = nullptr);

    CarbonFootprintModalState *state() const { return m_state; }
    bool isLight() const { return m_isLight; }

    // `_showCarbonFootprintModal`: the sheet over the page, its header hidden meanwhile (the
    // shell's sheet flag is left alone); saves and removals go to the page's odometer log.
    static CarbonFootprintModal *open(RoventoAccountPage &page);

private:
    void rebuildRows();
    QWidget *buildRow(const QString &monthKey, bool useMiles);

    bool m_isLight;
    CarbonFootprintModalState *m_state;
    VelkaroText *m_total;
    QVBoxLayout *m_rows;
};
