#include "auth/pages/driver_registration/legal_info_bottom_sheet.h"

void LegalInfoBottomSheet::show(QWidget *context, bool isLightMode)
{
    Q_UNUSED(context);
    Q_UNUSED(isLightMode);
}
