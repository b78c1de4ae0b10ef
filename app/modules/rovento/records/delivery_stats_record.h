// The driver's delivery statistics: the object `data` of `GET /api/delivery-stats`, kept by the
// dashboard flattened under fifteen keys. Every value may arrive as a JSON number or as text;
// distances are kilometres, earnings US dollars.
//
// Counts (`totalDeliveries` and the three periods' `deliveries`) are the integer their text
// spells: 7 and "7" read 7, while the real 7.0 and the text "7.0" read 0, as the backend's
// other clients read them. Every other figure is a real; missing or unreadable values read 0.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class DeliveryStatsRecord {
public:
    DeliveryStatsRecord() = delete;

    // The fifteen keys of the flattened statistics, in a fixed order.
    static const QStringList &flatKeys();
    // The counts among them.
    static bool isCountKey(const QString &key);

    // `data` flattened: every one of the fifteen keys present. A missing or non-object `today`,
    // `thisWeek` or `thisMonth` counts as an empty object.
    static QMap<QString, double> flatten(const QJsonObject &data);
    // The fifteen keys at 0: what a failed load leaves.
    static QMap<QString, double> zeros();

    // The flattened statistics of an answer's body, when `success` is true and `data` is an
    // object; nothing otherwise, with the reason (for the console) in `why`.
    static std::optional<QMap<QString, double>> fromAnswer(const QJsonObject &body, QString *why = nullptr);

    // The count rule above: a JSON integer, or text spelling one; 0 for anything else.
    static qint64 countOf(const QJsonValue &value);
    // A number, or text holding a finite one; 0 for anything else.
    static double realOf(const QJsonValue &value);
};
