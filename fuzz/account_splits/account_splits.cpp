// The personal editor's splits of a stored phone and address, and their joins: unedited parts
// give back the stored text; edited ones give a phone without spaces (or none at all) and an
// address when any part is left (none when all are cleared); nothing crashes on any text.
#include "fuzz_support.h"

#include "modules/ravevidi/account/personal_info_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QString storedPhone = input.text();
    const PersonalInfo::PhoneParts phone = PersonalInfo::splitPhoneNumber(storedPhone);
    FUZZ_CHECK(phone.dialCode.startsWith(u'+'));
    FUZZ_CHECK(PersonalInfo::joinPhoneNumber(storedPhone, phone) == storedPhone);
    // The dial code is the split's or a row of the picker's table.
    const auto codes = PersonalInfo::dialCodes();
    const std::uint8_t row = input.byte();
    const PersonalInfo::PhoneParts edited{row >= codes.size() ? phone.dialCode : QString(codes[row].code), input.text()};
    const QString savedPhone = PersonalInfo::joinPhoneNumber(storedPhone, edited);
    if (savedPhone != storedPhone)
        FUZZ_CHECK(!savedPhone.contains(u' ') && (savedPhone.isEmpty() || !edited.number.trimmed().isEmpty()));

    const QString storedAddress = input.text();
    const QString country = input.text();
    const PersonalInfo::AddressParts address = PersonalInfo::splitRavevidiAddress(storedAddress);
    for (const QString &part : {address.street, address.houseNumber, address.zipCode, address.city, address.state})
        FUZZ_CHECK(part == part.trimmed() && !part.contains(u','));
    const QString unchanged = PersonalInfo::joinRavevidiAddress(storedAddress, country, address, country);
    const bool noParts = address.street.isEmpty() && address.houseNumber.isEmpty() && address.zipCode.isEmpty()
        && address.city.isEmpty() && address.state.isEmpty();
    FUZZ_CHECK(unchanged == (noParts ? QString() : storedAddress));

    PersonalInfo::AddressParts changed{input.text(), input.text(), input.text(), input.text(), input.text(), {}};
    const QString other = input.text();
    const QString saved = PersonalInfo::joinRavevidiAddress(storedAddress, country, changed, other);
    const bool cleared = changed.street.trimmed().isEmpty() && changed.houseNumber.trimmed().isEmpty()
        && changed.zipCode.trimmed().isEmpty() && changed.city.trimmed().isEmpty() && changed.state.trimmed().isEmpty();
    if (cleared)
        FUZZ_CHECK(saved.isEmpty());
    else
        FUZZ_CHECK(!saved.isEmpty());

    const QDate start = PersonalInfo::birthdatePickerStart(input.text(), QDate(2024, 6, 1));
    FUZZ_CHECK(start.isValid());
    FUZZ_CHECK(QDate::fromString(PersonalInfo::birthdateText(start), Qt::ISODate) == start);
    return 0;
}
