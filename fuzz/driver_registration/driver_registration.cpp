// The driver sign-up's answers and formatters. Whatever the backend sends, the submission, the
// code check and the resend each read to success or to exactly one failure: a submission is
// taken only for status 200 with `success` true, a code only for status 200 with `success` true.
// The company formatters keep their alphabets and lengths, whatever is typed or pasted.
#include "fuzz_support.h"

#include "auth/pages/driver_registration/company_formatters.h"
#include "auth/pages/driver_registration/registration_answers.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace Answers = DriverRegistrationAnswers;

namespace {

bool onlyOf(const QString &text, QStringView alphabet)
{
    for (const QChar c : text) {
        if (!alphabet.contains(c))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    HttpResponse response;
    const std::uint8_t shape = input.byte();
    response.status = shape & 0x80 ? 200 : int(input.byte()) * 3;
    if (shape & 0x40) {
        response.errorText = QStringLiteral("Timeout");
        response.timedOut = true;
        response.status = 0;
    }
    response.body = input.bytes();
    const QString typed = input.text();

    const std::optional<QJsonObject> body = response.jsonObject();
    const bool accepted = response.errorText.isEmpty() && response.status == 200 && body
        && body->value(QStringLiteral("success")) == QJsonValue(true);

    const std::optional<QString> failure = Answers::submissionFailure(response);
    FUZZ_CHECK(failure.has_value() != accepted);
    if (failure)
        FUZZ_CHECK(!failure->isEmpty() || (body && body->value(QStringLiteral("message")) == QJsonValue(QString())));

    const Answers::CodeFailure verify = Answers::verifyFailure(response);
    FUZZ_CHECK((verify == Answers::CodeFailure::None) == accepted);
    FUZZ_CHECK(accepted || !Answers::verifyFailureText(verify).isEmpty());
    if (response.timedOut)
        FUZZ_CHECK(verify == Answers::CodeFailure::Timeout && Answers::resendFailure(response) == Answers::CodeFailure::Timeout);
    const Answers::CodeFailure resend = Answers::resendFailure(response);
    FUZZ_CHECK((resend == Answers::CodeFailure::None) == accepted);
    FUZZ_CHECK(resend != Answers::CodeFailure::InvalidCode);

    // The posted copy changes the birthdate only, and only into year-month-day.
    const QJsonObject record{{QStringLiteral("birthdate"), typed}, {QStringLiteral("password"), typed}};
    const QJsonObject sent = Answers::submittedRecord(record);
    FUZZ_CHECK(sent.keys() == record.keys() && sent.value(QStringLiteral("password")) == record.value(QStringLiteral("password")));
    if (sent.value(QStringLiteral("birthdate")) != record.value(QStringLiteral("birthdate")))
        FUZZ_CHECK(typed.count(u'/') == 2 && sent.value(QStringLiteral("birthdate")).toString().count(u'-') >= 2);

    FUZZ_CHECK(Answers::normalizedName(typed) == Answers::normalizedName(Answers::normalizedName(typed)));

    const QString usdot = CompanyFormatters::usdotText(typed);
    FUZZ_CHECK(usdot.size() <= 8 && onlyOf(usdot, u"0123456789"));
    const QString mc = CompanyFormatters::mcNumberText(typed);
    FUZZ_CHECK(mc.size() <= 7 && onlyOf(mc, u"0123456789"));
    const QString us = CompanyFormatters::usPhoneText(typed);
    FUZZ_CHECK(us.size() <= 14 && onlyOf(us, u"0123456789() -"));
    FUZZ_CHECK(CompanyFormatters::usPhoneText(us) == us);   // formatting again changes nothing
    const QString german = CompanyFormatters::germanPhoneText(typed);
    FUZZ_CHECK(german.size() <= 12 && onlyOf(german, u"0123456789 "));
    FUZZ_CHECK(CompanyFormatters::germanPhoneText(german) == german);
    return 0;
}
