// The sheet of one load section: its name, whether it holds a load, its share of the cargo
// area and its order count, and the load it holds or a note that it is ready for cargo. Built
// from the dashboard as it stands when the sheet opens; it does not follow later changes.
#pragma once

#include "modules/rovento/home/vehicle_rules.h"
#include "shared/appearance/app_view.h"

class RoventoHomePageState;
class VelkaroText;

class SectionDetailsSheet final : public AppView {
    Q_OBJECT

public:
    explicit SectionDetailsSheet(VehicleRules::SectionDetails details, QWidget *parent = nullptr);

    const VehicleRules::SectionDetails &details() const { return m_details; }

    // Opens the sheet of section `index` of the shown vehicle's sections.
    static void open(const QWidget *context, const RoventoHomePageState &state, int index);

protected:
    void retranslate() override;

private:
    VehicleRules::SectionDetails m_details;
    VelkaroText *m_status;
    VelkaroText *m_capacityCaption;
    VelkaroText *m_ordersCaption;
    VelkaroText *m_loadCaption = nullptr;
    VelkaroText *m_emptyNote = nullptr;
};
