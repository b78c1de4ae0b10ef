// What the backend says about the platform driver of an order: who accepted it with which
// vehicle (`GET .../driver-acceptance`), and where the driver was last (`GET .../driver-location`).
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

struct OrderDriverRecord {
    QString driverName;
    QString driverPhone;
    QString driverEmail;
    QString vehicleInfo;
    QString licensePlate;
    QString licenseState;
    QString licenseCountry;
    QString licenseCountryCode;
    QString sectionName;
    QString acceptedAt;
    QString rating;               // empty when the driver has none
    QJsonValue sectionIndex;
    QJsonValue totalDeliveries;
    QJsonValue driverId;
    QJsonValue estimatedDelivery;

    // A reply with `success` true and a `driverAcceptance` that holds a `driver` and a
    // `vehicle` object; nothing for anything else.
    static std::optional<OrderDriverRecord> fromReply(const QJsonObject &body);
    // The shipping cost the acceptance names (`shipping_cost`, else `shippingCost`); nothing
    // when the reply is no success or the first present one holds no number.
    static std::optional<double> shippingCostOf(const QJsonObject &body);

    // The plate with its country code (else country) and state: "AB-123 (DE / BY)"; empty
    // for a plate of blanks.
    QString plateText() const;
};

struct DriverLocationRecord {
    QString orderId;              // the order it was fetched for
    std::optional<double> latitude;
    std::optional<double> longitude;
    QString timestamp;            // as sent; empty when absent
    double speed = 0;
    double heading = 0;
    double accuracy = 0;
    QString driverName;           // empty: shown as "Driver"
    std::optional<QString> estimatedArrival;
    std::optional<QString> distanceToPickup;

    // A reply with `success` true and a `location` object; nothing for anything else.
    static std::optional<DriverLocationRecord> fromReply(const QString &orderId, const QJsonObject &body);
    bool hasPosition() const { return latitude && longitude; }
};
