// One open delivery near the driver that could be taken on top of the current work: an element
// of `opportunities` in the answer of `GET /api/rovento/last-mile-opportunities`, kept as it
// arrived and read through the accessors below. Absent means missing or null everywhere.
//
// The order suggestion offers a copy of the best entry with two distances added
// (`withDistances`); the navigation screen's own offer reads the same record.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

class LastMileOpportunityRecord {
public:
    LastMileOpportunityRecord() = default;
    explicit LastMileOpportunityRecord(QJsonObject fields) : m_fields(std::move(fields)) {}

    const QJsonObject &fields() const { return m_fields; }

    // `order_id` as it arrived (an integer or text); undefined when absent.
    QJsonValue orderIdValue() const;
    // `order_id` written as text, as it goes into paths and banners; empty when absent or
    // neither a number nor a text.
    QString orderIdText() const;
    // `order_id` as a whole number, or text holding one; -1 for anything else. An order with
    // the id -1 is never muted.
    qint64 orderIdNumber() const;

    // Positions in degrees and the order value in US dollars: 0 when absent, nothing when the
    // value is there but is no number (a latitude sent as text): such an entry is not scored.
    std::optional<double> pickupLat() const;
    std::optional<double> pickupLng() const;
    std::optional<double> deliveryLat() const;
    std::optional<double> deliveryLng() const;
    std::optional<double> totalPrice() const;

    // The pickup address parts, any value shown as text; empty when absent.
    QString pickupStreet() const;
    QString pickupCity() const;
    QString pickupZip() const;
    QString pickupCountry() const;

    struct DeliveryAddress {
        QString street;   // `street`, else `address`
        QString city;
        QString country;
    };
    // `deliveryAddress`: a map, or a text holding one as JSON; nothing when absent or unreadable.
    std::optional<DeliveryAddress> deliveryAddress() const;

    // The metres added to the offered copy: from the driver to the pickup, and from the pickup
    // to the delivery; 0 when absent.
    double distanceToPickup() const;
    double pickupToDelivery() const;
    LastMileOpportunityRecord withDistances(double toPickupMeters, double pickupToDeliveryMeters) const;

    // The entries of `opportunities`; none when it is missing or not a list, entries that are
    // not maps left out.
    static QList<LastMileOpportunityRecord> listFromReply(const QJsonObject &reply);

private:
    std::optional<double> numberOrZero(QLatin1StringView key) const;

    QJsonObject m_fields;
};
