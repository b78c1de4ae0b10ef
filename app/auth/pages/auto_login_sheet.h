// The re-authentication sheet of the automatic login: the greeting, the kind of account, the
// ways to confirm (biometric, code, password) and Cancel / Switch Account; its own code and
// password sheets open above it.
#pragma once

#include "auth/pages/auto_login_modal_state.h"
#include "shared/widgets/velkaro_icons.h"

#include <QPointer>
#include <QWidget>

class VelkaroButton;

class AutoLoginSheet final : public QWidget {
    Q_OBJECT

public:
    AutoLoginSheet(AutoLoginModalState *state, bool isLight, QWidget *parent = nullptr);

    AutoLoginModalState *state() const { return m_state; }
    // The sub-sheet on screen (its content), or nullptr.
    QWidget *openSheet() const { return m_sheet; }
    // The panel colour of this sheet and its sub-sheets: white, or 0xFF0B0B0D on dark.
    static QColor backgroundFor(bool isLight);

private:
    QWidget *option(const QString &name, VelkaroIcon icon, const QString &label, std::function<void()> onTap);
    void syncSheet();
    QWidget *buildSheet(AutoLoginModalState::Sheet sheet);

    QPointer<AutoLoginModalState> m_state;
    bool m_light;
    QPointer<QWidget> m_sheet;
    AutoLoginModalState::Sheet m_sheetKind = AutoLoginModalState::Sheet::None;
    quint64 m_sheetId = 0;
};
