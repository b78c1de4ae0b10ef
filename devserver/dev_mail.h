// The e-mails the development server would send: second-factor codes, password-reset codes and
// the verification codes of new accounts. Nothing is mailed and nothing is printed: each message
// is appended to the outbox file (readable by its owner only), where the developer looks the code
// up. Without an outbox file the codes go nowhere.
#pragma once

#include <QString>

class DevSeed;

namespace DevMail {

// $XDG_DATA_HOME/penvira-devserver/outbox.txt
QString defaultOutbox();

// Appends one message to `seed.outboxFile`. False when there is no outbox or it cannot be written.
bool send(const DevSeed &seed, const QString &to, const QString &subject, const QString &text);

// A fresh code of eight digits from the system's secure random source.
QString newCode();

} // namespace DevMail
