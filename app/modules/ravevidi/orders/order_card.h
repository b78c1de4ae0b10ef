// One order of the merchant's list, drawn in one piece (a list of a thousand stays light): the
// status dot, the customer with the pin, NEW and missing-information marks, the order number
// with its status, the amount and date, and, for an order whose driver the merchant pays, the
// "Pay Driver" strip below. The card reports the strip; the row around it reports taps.
#pragma once

#include "modules/ravevidi/records/merchant_order_record.h"

#include <QFont>
#include <QStaticText>
#include <QWidget>

#include <functional>

class OrderCard final : public QWidget {
    Q_OBJECT

public:
    struct Look {
        QString customer;
        QString number;        // "#100.2"
        QString statusLabel;
        QColor statusColour;
        QString amount;
        QString date;
        bool pinned = false;
        bool isNew = false;
        bool needsInfo = false;
        std::optional<QString> payDriver;   // the strip's text when it shows

        bool operator==(const Look &) const = default;
    };

    explicit OrderCard(QWidget *parent = nullptr);

    // What the card shows for `order`; `money` writes an amount in dollars as the settings
    // show money (by default AppSettings' own format).
    static Look lookOf(const MerchantOrderRecord &order, bool pinned, bool isNew);
    static Look lookOf(const MerchantOrderRecord &order, bool pinned, bool isNew,
                       const std::function<QString(double)> &money);
    // Its height for `order`, without making the look: a list asks it of every order.
    static int heightFor(const MerchantOrderRecord &order);

    // Cards share the lines they lay out (customers, statuses, amounts, days); this drops them,
    // so the next cards lay theirs out anew.
    static void forgetShapedLines();

    const OrderRef &order() const { return m_order; }
    // The order's revision when its look was made.
    int drawnRevision() const { return m_revision; }
    void setOrder(OrderRef order, Look look);
    const Look &look() const { return m_look; }
    // Where the strip is, in the card's coordinates (empty without one).
    QRect payDriverRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {240, sizeHint().height()}; }

signals:
    void payDriverPressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // The card's texts laid out for its look, width and fonts: a repaint (every frame of a
    // scroll moves the cards) draws them without shaping or eliding anything again.
    struct Texts {
        int width = -1;
        qreal scale = 0;   // the theme's text scale the fonts were made at
        QFont amountFont;
        QFont smallFont;
        QFont nameFont;
        QFont badgeFont;
        QFont stripFont;
        QStaticText badge;
        QStaticText amount;
        QStaticText date;
        QStaticText name;
        QStaticText number;
        QStaticText status;
        QStaticText payDriver;
        int amountWidth = 0;
        int nameWidth = 0;
        int numberWidth = 0;
        int badgeWidth = 0;
        int columnRight = 0;
    };
    const Texts &texts();

    OrderRef m_order;
    int m_revision = -1;
    Look m_look;
    bool m_stripPressed = false;
    bool m_stripHovered = false;
    Texts m_texts;
};
