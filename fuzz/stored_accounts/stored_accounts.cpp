// Remembered accounts as stored texts: whatever a text holds, decoding never fails loudly,
// and a decoded account written again reads back to the same values. The user name taken
// from a session token is trimmed, non-empty and holds no space.
#include "fuzz_support.h"

#include "shared/services/app_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);

    const AccountMap decoded = decodeStoredAccount(input.text());
    FUZZ_CHECK(decodeStoredAccount(encodeStoredAccount(decoded)) == decoded);

    // Any keys and values, as a newer version might write them.
    AccountMap built;
    for (int i = input.byte() % 4; i > 0; --i) {
        const QString key = input.text();
        if (key.isEmpty() || accountValue(built, key))
            continue;
        built.append({key, input.text()});
    }
    FUZZ_CHECK(decodeStoredAccount(encodeStoredAccount(built)) == built);

    const std::optional<QString> name = AppSettings::extractUsernameFromToken(input.text());
    if (name) {
        FUZZ_CHECK(!name->isEmpty() && *name == name->trimmed() && !name->contains(u' '));
        FUZZ_CHECK(AppSettings::sanitizeUsername(name) == name);
    }
    return 0;
}
