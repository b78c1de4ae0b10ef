// The sheets of the products page: the confirmation of a bulk deletion and the verification
// sheet that stands in for the editor while the business is not fully verified.
#pragma once

#include "modules/ravevidi/account/ravevidi_verification.h"

#include <functional>

class QWidget;

namespace ProductsSheets {

// "Delete Product?" for `count` selected products; `onDelete` runs after the sheet has closed.
void showBulkDeleteConfirmation(QWidget *page, int count, std::function<void()> onDelete);
// What is missing for product creation, and the way to the account page.
void showVerificationRequired(QWidget *page, const RavevidiVerification::Status &status);

} // namespace ProductsSheets
