// One line of an order: an element of its `items` or `cart` list.
#pragma once

#include <QJsonObject>
#include <QString>

struct OrderItemRecord {
    QJsonObject fields;

    // `name`, else product_name, productName, title; "Item" without any.
    QString name() const;
    // `quantity` as written; "1" when absent.
    QString quantity() const;
    // `price`, else product_price; a number or numeric text, 0 otherwise.
    double price() const;
    // Where this line is picked up: the address, then ", zip city" and ", country" where given.
    QString pickupAddress() const;
    QString pickupLine() const;
};
