// One month of the driver's history: an entry of the `data` list of
// `GET /api/delivery-stats/monthly`. The dashboard keeps the entries as they arrived and reads
// them through this record where it uses them: `month` (text "YYYY-MM"), `earnings` (US
// dollars), `deliveries` (a count) and `distance` (km), each a number or text.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class MonthlyStatsRecord {
public:
    explicit MonthlyStatsRecord(QJsonObject fields) : m_fields(std::move(fields)) {}

    // `month` when it is text; nothing otherwise.
    std::optional<QString> month() const;
    // The text the history is ordered by: `month`, or empty when it is not text.
    QString sortKey() const { return month().value_or(QString()); }
    // The figure under `key` ("earnings", "deliveries", "distance") as a real: a number, or text
    // holding one; 0 when missing or unreadable.
    double figure(QStringView key) const;
    double earnings() const { return figure(u"earnings"); }
    // `deliveries` by the count rule of the statistics: 3 and "3" read 3, 3.0 reads 0.
    qint64 deliveries() const;

    // The entries of an answer's body, when `success` is true and `data` is a list; entries
    // that are not objects are left out. Nothing otherwise.
    static std::optional<QList<QJsonObject>> listFromAnswer(const QJsonObject &body);

    // The entries in ascending order of `sortKey` (entries of equal keys keep their order).
    static QList<QJsonObject> chronological(QList<QJsonObject> entries);

private:
    QJsonObject m_fields;
};
