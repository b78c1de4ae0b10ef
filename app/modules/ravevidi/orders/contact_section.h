// Who the merchant can write to about an order: the customer, and the platform driver once
// the sheet knows the driver. A tap opens the message sheet; the text goes to the backend as a
// message about the order. The sheet stays open, with the text, until the message is sent.
#pragma once

#include "modules/ravevidi/records/order_driver_record.h"

#include <QJsonValue>
#include <QPointer>
#include <QWidget>

class MerchantOrderRecord;
class OrdersPageState;
class VelkaroButton;
class VelkaroTextField;

QWidget *_buildContactSection(OrdersPageState *page, const MerchantOrderRecord &order,
                              const std::optional<OrderDriverRecord> &driverInfo);

class MessageSheet final : public QWidget {
    Q_OBJECT

public:
    MessageSheet(OrdersPageState *page, QString recipientName, QString roleLabel, QJsonValue orderId,
                 QString email, QString phone, QWidget *parent = nullptr);

    VelkaroTextField *messageField() const { return m_field; }
    // Sends the typed text; a blank one only warns.
    void send();

private:
    QPointer<OrdersPageState> m_page;
    QString m_name;
    QString m_role;
    QJsonValue m_orderId;
    VelkaroTextField *m_field;
    VelkaroButton *m_send;
};
