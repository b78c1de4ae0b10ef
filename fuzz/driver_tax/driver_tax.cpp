// The driver sign-up's readers of outside input: any answer to the tax session or the
// completion check reads as success or as one known error kind, never both; a session's
// address is opened only when it is https (or plain http to this machine in a development
// build); and the personal page's formatters keep their alphabets whatever is typed or pasted.
#include "fuzz_support.h"

#include "auth/pages/driver_registration/driver_registration_answers.h"
#include "auth/pages/driver_registration/driver_step1_rules.h"
#include "auth/pages/driver_registration/driver_tax_rules.h"
#include "config/api_config.h"
#include "support/fake_platform.h"

#include <QCoreApplication>
#include <QHostAddress>

namespace {

// Names each accepted kind, so any value outside these five stops the run. A reader that gains a
// new kind needs it listed here too.
bool isKnownKind(DriverRequestError::Kind kind)
{
    using Kind = DriverRequestError::Kind;
    return kind == Kind::Timeout || kind == Kind::Network || kind == Kind::Format || kind == Kind::Status || kind == Kind::Refused;
}

// Builds one answer from the input in a fixed order: a byte for the status, a byte for the
// transport fault, then a length-prefixed body. The order decides how a kept input is read, so
// changing it changes what old inputs test.
HttpResponse taxAnswerOf(FuzzInput &input)
{
    // 200 fills three of the eight places, so the success path is reached more often than by an
    // even choice. A byte of 11 gives 11 % 8 = 3, which is 201.
    static const int statuses[] = {200, 200, 200, 201, 400, 404, 500, 0};
    HttpResponse response;
    response.status = statuses[input.byte() % 8];
    // Two of the eight values make a failed transfer and overwrite the status picked above with 0.
    // The others keep that status and leave the error text empty.
    switch (input.byte() % 8) {
    case 1:
        response.timedOut = true;
        response.errorText = QStringLiteral("Timeout");
        response.status = 0;
        break;
    case 2:
        response.errorText = QStringLiteral("Connection refused");
        response.status = 0;
        break;
    default:
        break;
    }
    // The body is filled after a failed transfer too, so the readers also meet a timeout or
    // refused connection that carries data.
    response.body = input.bytes();
    return response;
}

// Only ASCII counts: a capital or an accented letter fails. An empty text passes, since there is
// nothing in it to reject.
bool keepsUsernameAlphabet(const QString &text)
{
    for (const QChar c : text)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_'))
            return false;
    return true;
}

// Compares with '0' to '9' instead of asking for any Unicode digit, so digits of other scripts are
// not counted. keepsDigitsOnly relies on this.
int digitCount(const QString &text)
{
    int count = 0;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            ++count;
    }
    return count;
}

// The limit is on digits, not characters, because the separators come on top: "(555) 123-4567" is
// 14 characters long but counts as 10 digits.
bool keepsUsPhoneAlphabet(const QString &text)
{
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || c == u'(' || c == u')' || c == u' ' || c == u'-'))
            return false;
    return digitCount(text) <= DriverPersonalRules::usPhoneDigits;
}

// The count equals the length only when each character is an ASCII digit: "12a" gives 2 against 3
// and fails.
bool keepsDigitsOnly(const QString &text)
{
    return digitCount(text) == text.size() && text.size() <= DriverPersonalRules::otherPhoneDigits;
}

// What the formatters show after each piece is typed or pasted at the end of what they show.
QString typedInPieces(const TextInputFormatters &formatters, const QStringList &pieces)
{
    TextEditingValue value;
    for (const QString &piece : pieces) {
        // The caret is put after the appended piece, as it stands after typing or pasting at the
        // end.
        TextEditingValue next{value.text + piece, value.text.size() + piece.size()};
        for (const auto &formatter : formatters) {
            // The formatters form a chain: each gets the output of the one before as the new
            // value, while the old value stays the one from before this piece. The caret is
            // checked after each link, so a bad one is caught before the next formatter uses it.
            next = formatter->formatEditUpdate(value, next);
            FUZZ_CHECK(next.caret >= 0 && next.caret <= next.text.size());
        }
        value = next;
    }
    return value.text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Static, so the application outlives this call and is there for every input. libFuzzer calls
    // this function once, before the first input.
    static QCoreApplication application(*argc, *argv);
    FakePlatform::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);

    // The two answers.
    const HttpResponse sessionResponse = taxAnswerOf(input);
    const DriverTaxRules::TaxSessionAnswer session = DriverTaxRules::readTaxSession(sessionResponse);
    // The two branches keep success and failure apart: an error must leave no address or account
    // id behind, and no error is allowed only for status 200 without an error text.
    if (session.error) {
        FUZZ_CHECK(isKnownKind(session.error->kind));
        FUZZ_CHECK(session.url.isEmpty() && session.accountId.isEmpty());
    } else {
        FUZZ_CHECK(sessionResponse.status == 200 && sessionResponse.errorText.isEmpty());
    }
    // The same response goes through the general reader, which uses up no input. Here exactly one
    // of ok() and error must hold, and Refused is not an allowed kind, though the session reader
    // above may give it.
    const DriverAnswer answer = DriverRegistration::readAnswer(sessionResponse);
    FUZZ_CHECK(answer.ok() != answer.error.has_value());
    if (answer.error)
        FUZZ_CHECK(isKnownKind(answer.error->kind) && answer.error->kind != DriverRequestError::Kind::Refused);

    // Drawn from the bytes that follow the first answer, so the two answers vary independently.
    const HttpResponse checkResponse = taxAnswerOf(input);
    const DriverTaxRules::TaxCompletionAnswer completion = DriverTaxRules::readTaxCompletion(checkResponse);
    using Outcome = DriverTaxRules::TaxCompletionAnswer::Outcome;
    FUZZ_CHECK(completion.outcome == Outcome::Completed || completion.outcome == Outcome::NotCompleted
               || completion.outcome == Outcome::Ignored || completion.outcome == Outcome::Failed);
    if (completion.outcome == Outcome::Completed || completion.outcome == Outcome::NotCompleted)
        FUZZ_CHECK(checkResponse.status == 200 && !checkResponse.timedOut);

    // The address rule.
    const bool development = input.flag();
    // Set for every input because the setting belongs to the process: a value left by an earlier
    // input would make the same bytes behave differently.
    ApiConfig::setDevelopmentBuildForTesting(development);
    // The session's own address is tried when the flag is set and there is one. Otherwise a text
    // is read, so only then does the input move on before the pieces below.
    const QString address = input.flag() && !session.url.isEmpty() ? session.url : input.text();
    const QUrl url(address);
    if (DriverTaxRules::isOpenableTaxFormUrl(url)) {
        FUZZ_CHECK(!url.host().isEmpty() && url.userInfo().isEmpty());
        // QHostAddress parses numeric addresses and does not look up names, so "localhost" has to
        // be compared as text; any other host must parse and be loopback.
        if (url.scheme() != QLatin1String("https")) {
            FUZZ_CHECK(url.scheme() == QLatin1String("http") && development);
            const QHostAddress host(url.host());
            FUZZ_CHECK(url.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback()));
        }
    }

    // The formatters.
    QStringList pieces;
    // The count is read once, before the loop, and gives 0 to 5 pieces. With none, the checks
    // below run on empty texts.
    for (int i = 0, n = input.byte() % 6; i < n; ++i)
        pieces << input.text();
    FUZZ_CHECK(keepsUsernameAlphabet(typedInPieces(DriverPersonalRules::usernameFormatters(), pieces)));
    FUZZ_CHECK(keepsUsPhoneAlphabet(typedInPieces(DriverPersonalRules::phoneFormatters(QStringLiteral("+1")), pieces)));
    FUZZ_CHECK(keepsDigitsOnly(typedInPieces(DriverPersonalRules::phoneFormatters(QStringLiteral("+49")), pieces)));
    const QString joined = pieces.join(QString());
    (void)DriverPersonalRules::isoToFlag(joined.left(4));
    if (const auto phone = DriverPersonalRules::restorePhone(joined))
        FUZZ_CHECK(!phone->dialCode.contains(u' '));
    // A fixed day instead of the current one, so that an input gives the same result whenever it
    // is run again.
    const QDate today(2026, 12, 16);
    const QDate start = DriverPersonalRules::pickerStartDate(joined, today);
    FUZZ_CHECK(start >= DriverPersonalRules::earliestBirthdate && start <= DriverPersonalRules::latestBirthdate(today));
    return 0;
}
