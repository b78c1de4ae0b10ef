// The "Join Order" sheet: one security code field (capitals, centred, focused at once), Join
// and Cancel. Its state is `JoinOrderSheetState`; while a join runs neither button acts.
#pragma once

#include <QWidget>

class JoinOrderSheetState;
class RoventoOrdersPageState;
class VelkaroButton;
class VelkaroTextField;

class JoinOrderSheet final : public QWidget {
    Q_OBJECT

public:
    JoinOrderSheet(RoventoOrdersPageState *page, bool isLight, QWidget *parent = nullptr);

    JoinOrderSheetState *state() const { return m_state; }
    VelkaroTextField *codeField() const { return m_code; }
    VelkaroButton *joinButton() const { return m_join; }
    VelkaroButton *cancelButton() const { return m_cancel; }

private:
    void refresh();

    JoinOrderSheetState *m_state;
    VelkaroTextField *m_code;
    VelkaroButton *m_join;
    VelkaroButton *m_cancel;
};
