#include "modules/rovento/shell/ai_order_suggestions.h"

AiOrderSuggestions::AiOrderSuggestions(QWidget *shell) : QObject(shell), m_shell(shell)
{
}
