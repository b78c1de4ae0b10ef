// The two confirmations of a trip of several orders, opened from the driver's orders page:
// adding one order to the running route, and starting a trip of the orders the driver selected.
// Each draws the texts it is given and closes with its confirming value, or with none when
// the driver cancels or dismisses it; the orders page decides what happens next.
#pragma once

#include <QStringList>
#include <QWidget>

class VelkaroButton;

class AddToRouteSheet final : public QWidget {
    Q_OBJECT

public:
    // The value the sheet closes with when the driver chooses "Add To Route".
    static inline const QString confirmResult = QStringLiteral("addToRoute");

    // `ordersInRoute` is how many orders the running route holds; `orderLabel` names the one
    // to add (its business).
    AddToRouteSheet(int ordersInRoute, const QString &orderLabel, bool isLightMode, QWidget *parent = nullptr);

    VelkaroButton *cancelButton() const { return m_cancel; }
    VelkaroButton *confirmButton() const { return m_confirm; }

    // "1 order already in route", "2 orders already in route".
    static QString routeCountLine(int ordersInRoute);

private:
    VelkaroButton *m_cancel;
    VelkaroButton *m_confirm;
};

class MultiOrderConfirmationSheet final : public QWidget {
    Q_OBJECT

public:
    static inline const QString confirmResult = QStringLiteral("startNavigation");

    // `stopLabels` name the selected orders in stop order; they are numbered from 1.
    MultiOrderConfirmationSheet(const QStringList &stopLabels, bool isLightMode, QWidget *parent = nullptr);

    VelkaroButton *cancelButton() const { return m_cancel; }
    VelkaroButton *confirmButton() const { return m_confirm; }

private:
    VelkaroButton *m_cancel;
    VelkaroButton *m_confirm;
};
