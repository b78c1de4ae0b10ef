// Platform delivery against self-shipping in the order-details sheet: the "Shipping Method"
// card whose switch gives up platform delivery after a confirmation sheet, and the card a
// self-shipped order shows once the seller's part is done.
#pragma once

class OrderDetailsState;
class QWidget;

QWidget *buildShippingMethodCard(OrderDetailsState *state);
QWidget *_buildSelfShippedWaitingCard();
