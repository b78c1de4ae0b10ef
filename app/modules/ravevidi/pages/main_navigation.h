// The merchant's main window frame.
#pragma once

#include "modules/ravevidi/shell/main_navigation_state.h"
#include "shared/appearance/placeholder_page.h"

class MainNavigationPage : public PlaceholderPage {
    Q_OBJECT

public:
    explicit MainNavigationPage(QWidget *parent = nullptr);
    MainNavigationPageState *state() const { return m_state; }

private:
    MainNavigationPageState *m_state;
};
