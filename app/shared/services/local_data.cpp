/*
 * Both wipes wait for the secure store before they touch the preferences; they differ only in
 * whether a failure there stops the second step.
 */
#include "shared/services/local_data.h"

#include "platform/platform.h"
#include "platform/preference_store.h"

namespace LocalData {

QCoro::Task<SecretResult> clearEverything()
{
    const SecretResult secrets = co_await Platform::secureStore().clear();
    if (!secrets.ok)
        co_return secrets;
    Platform::preferences().clear();
    co_return secrets;
}

QCoro::Task<SecretResult> clearAfterAccountDeletion()
{
    const SecretResult secrets = co_await Platform::secureStore().clear();
    Platform::preferences().clear();
    co_return secrets;
}

} // namespace LocalData
