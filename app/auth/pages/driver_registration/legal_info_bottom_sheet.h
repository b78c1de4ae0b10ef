// The legal texts of the delivery service and the platform's contact details, in sheets.
#pragma once

class QWidget;

class LegalInfoBottomSheet {
public:
    LegalInfoBottomSheet() = delete;
    // Shows the main sheet and returns at once.
    static void show(QWidget *context, bool isLightMode);
};
