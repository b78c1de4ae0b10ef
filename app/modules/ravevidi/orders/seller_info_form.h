// The seller information of an order: the form for the best-before and production dates, the
// batch number and notes, with its save button, until the data is recorded; then a read-only
// summary. The typed values live in the details sheet's state, so a redrawn sheet keeps them.
#pragma once

class MerchantOrderRecord;
class OrderDetailsState;
class QWidget;

QWidget *buildSellerInfoSection(OrderDetailsState *state, const MerchantOrderRecord &order);
