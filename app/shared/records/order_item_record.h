// One line of an order: an element of its `items` or `cart` list. Both sides read it: the
// merchant accessors first, then the driver's, whose alias chains differ (the driver's name
// tries `title` before the product names, for one).
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

struct OrderItemRecord {
    QJsonObject fields;

    // --- the merchant side ----------------------------------------------------------------------
    // `name`, else product_name, productName, title; "Item" without any.
    QString name() const;
    // `quantity` as written; "1" when absent.
    QString quantity() const;
    // `price`, else product_price; a number or numeric text, 0 otherwise.
    double price() const;
    // Where this line is picked up: the address, then ", zip city" and ", country" where given.
    QString pickupAddress() const;
    QString pickupLine() const;

    // --- the driver side: each the text (or number) of the first present alias, else nothing ---
    std::optional<QString> driverName() const;          // name, title, product_name, productName
    // seller, else sellerName; "Unknown Seller" and empty text count as absent.
    std::optional<QString> driverSeller() const;
    std::optional<QString> driverQuantity() const;      // quantity, selectedWeight
    std::optional<double> driverUnitPrice() const;      // price, unitPrice
    std::optional<QString> driverUnit() const;          // unit, quantity_unit, fillUnit
    // The quantity badge's weight: weight, product_weight, total_weight, fillAmount.
    std::optional<QString> driverBadgeWeight() const;
    // The price column's weight: weight, product_weight, total_weight, selectedWeight, amount.
    std::optional<double> driverPriceWeight() const;
    std::optional<double> driverLineTotal() const;      // totalPrice, total, lineTotal, subtotal
    std::optional<QString> driverDescription() const;   // description, short_description, subtitle
    std::optional<QString> driverImage() const;         // image, imageUrl, product_image
    std::optional<QString> driverCategory() const;      // category, product_category, mainCategory
};
