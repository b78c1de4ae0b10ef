// The card of the vehicle the dashboard shows, under "My Vehicle": its icon (green with a star
// for the primary vehicle), year, make and model, plate and type, and "Active today" for the
// primary one. A chevron ends the row when the driver has two or more vehicles; the card
// itself takes no taps (the vehicles are switched by the chips and the load block's selector).
#pragma once

#include "shared/appearance/app_view.h"
#include "shared/widgets/velkaro_icons.h"

#include <QPointer>

class RoventoHomePageState;
class VelkaroCard;
class VelkaroIconView;
class VelkaroSurface;
class VelkaroText;

// The vehicle's icon in a rounded box: green with a white star in a green dot at its top-right
// corner for the primary vehicle, else in the ink.
class VehicleIconBox final : public QWidget {
    Q_OBJECT

public:
    explicit VehicleIconBox(QWidget *parent = nullptr);

    void setVehicle(VelkaroIcon icon, bool primary);
    VelkaroIcon icon() const { return m_icon; }
    bool isPrimary() const { return m_primary; }
    QSize sizeHint() const override { return {54, 54}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VelkaroIcon m_icon;
    bool m_primary = false;
};

class ActiveVehicleCard final : public AppView {
    Q_OBJECT

public:
    // Redraws whenever `state` changes.
    explicit ActiveVehicleCard(RoventoHomePageState *state, QWidget *parent = nullptr);

protected:
    void retranslate() override;
    void appearanceChanged() override;

private:
    void refresh();

    QPointer<RoventoHomePageState> m_state;
    VelkaroCard *m_card;
    QWidget *m_loading;
    QWidget *m_empty;
    QWidget *m_vehicle;
    VelkaroText *m_noVehicle;
    VehicleIconBox *m_iconBox;
    VelkaroText *m_title;
    VelkaroText *m_subtitle;
    VelkaroSurface *m_activeChip;
    VelkaroText *m_activeText;
    VelkaroIconView *m_chevron;
};
