// The driver's home dashboard.
#pragma once

#include "modules/rovento/home/home_page_state.h"
#include "shared/appearance/placeholder_page.h"

class RoventoHomePage : public PlaceholderPage {
    Q_OBJECT

public:
    explicit RoventoHomePage(QWidget *parent = nullptr);
    RoventoHomePageState *state() const { return m_state; }

private:
    RoventoHomePageState *m_state;
};
