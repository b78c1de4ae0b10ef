// The map's auction sheet: countdown header, facts card, the required vehicle set against the
// driver's own, pickup, delivery and items, the driver's own bid, and "Show Route". It is
// rebuilt at every tick of its state's ticker; the values fixed at opening live in the state,
// which the sheet owns (so the ticker ends with the sheet, however it closes).
#pragma once

#include "modules/rovento/bidding/auction_sheet_state.h"
#include "modules/rovento/records/vehicle_record.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QVBoxLayout;
class VelkaroButton;
class VelkaroText;

class AuctionSheet : public QWidget {
    Q_OBJECT

public:
    // `vehicles` and `wagonType` are read again at each build (the page's current ones);
    // `onShowRoute` runs after the sheet has asked to close.
    AuctionSheet(std::unique_ptr<AuctionSheetState> state, std::function<QList<VehicleRecord>()> vehicles,
                 std::function<QString()> wagonType, std::function<void(const AuctionRecord &, const LatLng &)> onShowRoute,
                 QWidget *parent = nullptr);

    AuctionSheetState *state() const { return m_state; }
    // For tests: the texts on the sheet now, in order, and the Show Route button (null with a bid).
    QStringList shownTexts() const;
    VelkaroButton *showRouteButton() const { return m_showRoute; }

    void rebuild();

private:
    void addText(QVBoxLayout *into, const QString &text, qreal size, int weight, const QColor &colour = {});

    AuctionSheetState *m_state = nullptr;   // owned (child)
    std::function<QList<VehicleRecord>()> m_vehicles;
    std::function<QString()> m_wagonType;
    std::function<void(const AuctionRecord &, const LatLng &)> m_onShowRoute;
    QWidget *m_body = nullptr;
    QPointer<VelkaroButton> m_showRoute;
};
