// The chat pages and sheets of the driver's messages page, installed on its state's hooks: the
// conversation and group chat pages pushed over the window, the settings sheet, the delete
// confirmation, the read marker of a conversation being opened, and the direct messages and
// bubbles of the page the new-chat search opens. The list page's view calls
// this once with itself as `view`.
#pragma once

#include "modules/rovento/messages/messages_page_state.h"

class QWidget;

void installDriverChatHooks(RoventoMessagesPageState *state, QWidget *view);
