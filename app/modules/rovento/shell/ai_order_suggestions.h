// The AI order suggestions of the driver shell: every 120 s (first 15 s after the shell opens)
// the best open delivery near the driver is offered in a sheet, for a bid or an acceptance.
// Lives as long as the shell view that creates it; sheets and banners show over that view.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class AiOrderSuggestions final : public QObject {
    Q_OBJECT

public:
    // Starts the 120 s timer and the first check 15 s later.
    explicit AiOrderSuggestions(QWidget *shell);

private:
    QPointer<QWidget> m_shell;
};
