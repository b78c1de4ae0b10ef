// The "Request Settings" sheet of the Requests tab: the transport price per kilometre or mile
// and the cleaning certificate price, both typed from the right like on a cash register, and
// Save. Its state is `RequestPricingSheetState`; the sheet redraws on its own, not the page.
#pragma once

#include <QScrollArea>

class RequestPricingSheetState;
class RoventoOrdersPageState;
class VelkaroButton;
class VelkaroText;
class VelkaroTextField;

class RequestPricingSheet final : public QScrollArea {
    Q_OBJECT

public:
    RequestPricingSheet(RoventoOrdersPageState *page, bool isLight, QWidget *parent = nullptr);

    RequestPricingSheetState *state() const { return m_state; }
    VelkaroTextField *priceField() const { return m_price; }
    VelkaroTextField *cleaningField() const { return m_cleaning; }
    VelkaroButton *saveButton() const { return m_save; }
    VelkaroText *conversionLine() const { return m_line; }

private:
    void refresh();

    RequestPricingSheetState *m_state;
    VelkaroTextField *m_price;
    VelkaroTextField *m_cleaning;
    VelkaroText *m_line;
    VelkaroButton *m_save;
};
