// The account page's reading of a profile (`user` of `GET /api/users/profile`): any JSON object
// gives the record with its fixed keys and never the second-factor code; the verification
// checks agree with each other; the editor opens on it, and saving it unedited gives back the
// stored phone and address exactly; a logo reference reads without a crash.
#include "fuzz_support.h"

#include "modules/ravevidi/account/account_images.h"
#include "modules/ravevidi/account/personal_editor_state.h"
#include "modules/ravevidi/account/ravevidi_verification.h"
#include "modules/ravevidi/records/ravevidi_account_data_record.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const bool savedMethod = input.flag();
    const QJsonObject user = QJsonDocument::fromJson(input.rest()).object();

    const RavevidiAccountDataRecord record = RavevidiAccountDataRecord::fromProfile(user);
    FUZZ_CHECK(record.keys() == RavevidiAccountDataRecord::recordKeys());
    FUZZ_CHECK(!record.contains(u"twofa"));
    FUZZ_CHECK(!record.merged({{QStringLiteral("twofa"), user.value(QStringLiteral("twofa"))}}).contains(u"twofa"));
    FUZZ_CHECK(record.value(u"isActive").isBool() || record.value(u"isActive") == user.value(QStringLiteral("isActive"))
               || record.value(u"isActive") == user.value(QStringLiteral("is_active")));

    const QJsonObject &map = record.json();
    const RavevidiVerification::Status status = RavevidiVerification::statusOf(&map, savedMethod);
    FUZZ_CHECK(status.score() == 50 * status.metCount());
    FUZZ_CHECK(status.fullyVerified() == (status.profileComplete && status.paymentConnected));
    FUZZ_CHECK(status.profileComplete == RavevidiVerification::hasCompleteRavevidiProfile(&map));
    FUZZ_CHECK(RavevidiVerification::isFullyVerified(&map, savedMethod) == status.fullyVerified());
    if (!savedMethod)
        FUZZ_CHECK(status.paymentConnected == RavevidiVerification::hasConnectedPaymentSetup(&map));

    const PersonalEditorValues values = PersonalEditorValues::from(record);
    const QString phone = record.textOr(u"phone");
    FUZZ_CHECK(PersonalInfo::joinPhoneNumber(phone, values.phone) == phone);
    const QString address = record.textOr(u"ravevidiAddress");
    const QString joined = PersonalInfo::joinRavevidiAddress(address, values.country, values.address, values.country);
    const PersonalInfo::AddressParts parts = values.address;
    const bool noParts = parts.street.trimmed().isEmpty() && parts.houseNumber.trimmed().isEmpty()
        && parts.zipCode.trimmed().isEmpty() && parts.city.trimmed().isEmpty() && parts.state.trimmed().isEmpty();
    FUZZ_CHECK(joined == (noParts ? QString() : address));
    FUZZ_CHECK(!values.birthdate.contains(u'T'));

    const QString logo = record.textOr(u"profilePic");
    (void)AccountImages::dataImage(logo);
    if (AccountImages::showsPlaceholder(logo))
        FUZZ_CHECK(AccountImages::imageUrlCandidates(logo).isEmpty() || logo.trimmed().startsWith(u"<svg"));
    return 0;
}
