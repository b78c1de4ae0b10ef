// The sheets a pin of the driver's map opens.
//
// `MapClusterSheet`: the orders of one cluster (or one lone order without an auction), a row
// each in cluster order. A row the driver has taken without an issue is dimmed and takes no
// tap; any other row hands its order to `onOrder`. The sheet keeps the orders it was opened
// with: later loads do not change it.

#pragma once

#include "modules/rovento/records/auction_record.h"
#include "platform/geo.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>
#include <functional>

class MapClusterSheet : public QWidget {
    Q_OBJECT

public:
    MapClusterSheet(const QList<QJsonObject> &orders, std::function<void(const QJsonObject &)> onOrder,
                    std::function<bool(const QJsonObject &)> hasAuction, QWidget *parent = nullptr);

    const QList<QJsonObject> &orders() const { return m_orders; }
    // The rows, in order (tests tap them).
    QList<QWidget *> rows() const { return m_rows; }

private:
    QList<QJsonObject> m_orders;
    QList<QWidget *> m_rows;
};
