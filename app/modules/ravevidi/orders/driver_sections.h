// The platform driver in the order-details sheet: the acceptance section (who, which vehicle,
// and while the position poll runs, how far and how recent the driver's position is), the
// "Live Location" button, and the live-location sheet with its map.
#pragma once

#include <QPointer>
#include <QWidget>

class LiveLocationState;
class MapView;
class OrderDetailsState;
class VelkaroButton;
class VelkaroText;
class QVBoxLayout;

class DriverAcceptanceSection final : public QWidget {
    Q_OBJECT

public:
    explicit DriverAcceptanceSection(OrderDetailsState *state, QWidget *parent = nullptr);

    // The live card again, from the page's latest position (the rest stays).
    void refreshLiveCard();

private:
    QPointer<OrderDetailsState> m_state;
    QWidget *m_liveCard = nullptr;
    QVBoxLayout *m_column;
};

QWidget *buildLiveLocationButton(const QWidget *context, const QString &orderId);
// Opens the map sheet of the order's driver.
void _showLiveLocationModal(const QWidget *context, const QString &orderId);

class LiveLocationSheet final : public QWidget {
    Q_OBJECT

public:
    explicit LiveLocationSheet(LiveLocationState *state, QWidget *parent = nullptr);

    LiveLocationState *state() const { return m_state; }
    MapView *map() const { return m_map; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void refreshStatus();

    LiveLocationState *m_state;
    QWidget *m_dot;
    VelkaroText *m_status;
    VelkaroButton *m_reload;
    MapView *m_map;
    QWidget *m_spinner;
};
