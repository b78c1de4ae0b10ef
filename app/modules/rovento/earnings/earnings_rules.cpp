/*
 * Reads loosely typed backend JSON into plain values with defaults, and derives amounts, dates,
 * texts and request maps from them. The small helpers at the top settle missing, null and
 * non-finite values, so the functions below them work on usable input. A charge goes through
 * readCredit before its minutes, receipt date or share of the total are worked out. For the bank
 * account, formFromStored fills a form, validateBankForm checks it, accountMap turns it into a map
 * and storeBody wraps such a map for sending. No result is kept between calls, and the current
 * date or time comes in as an argument.
 */
#include "modules/rovento/earnings/earnings_rules.h"

#include "core/json/json_fields.h"
#include "shared/widgets/accent_colors.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace EarningsRules {

namespace {

// The fallback stands in for a value that is missing, unreadable, infinite or NaN. Fractions are
// cut toward zero: 59.9 gives 59 and -1.5 gives -1.
qint64 earningsWholeNumber(const QJsonObject &entry, QStringView key, qint64 fallback)
{
    const std::optional<double> number = Json::asNumber(entry.value(key));
    if (!number || !std::isfinite(*number))
        return fallback;
    // Out-of-range counts are clamped before truncation (a cast of them would be undefined).
    constexpr double limit = 9.0e15;
    // The limit lies below 2^53, so a double holds it exactly, and two clamped counts can still be
    // added in a qint64 without overflow, as creditMinutes and chargeableSeconds do.
    return static_cast<qint64>(std::trunc(std::clamp(*number, -limit, limit)));
}

// Infinity and NaN become 0, so one odd entry cannot turn the sum in totalReceived into NaN.
double earningsReal(const QJsonObject &entry, QStringView key)
{
    const std::optional<double> number = Json::asNumber(entry.value(key));
    return number && std::isfinite(*number) ? *number : 0.0;
}

// ISO 8601 as the backend writes it: with a zone read in UTC, without one in local time.
std::optional<QDateTime> earningsParsedTime(const QString &text)
{
    QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    // The move to UTC can change the calendar day: "2024-03-05T23:30:00-02:00" becomes 01:30 on 6
    // March, and creditDate and payoutRowDate then show the 6th.
    if (parsed.timeSpec() != Qt::LocalTime)
        parsed = parsed.toUTC();
    return parsed;
}

// An empty text still counts as present here, unlike in earningsFilled.
bool earningsHas(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    return !value.isUndefined() && !value.isNull();
}

// Present with something in it: a blank text (what an empty profile field arrives as) names no
// account.
bool earningsFilled(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return !value.toString().trimmed().isEmpty();
    // Anything that is not text, such as a number, counts as filled as long as it is not null.
    return !value.isUndefined() && !value.isNull();
}

// Absent and empty look the same to the caller; code that must tell them apart asks earningsHas
// first.
QString earningsText(const QJsonObject &object, Json::Names keys)
{
    return Json::text(object, keys).value_or(QString());
}

// The last four characters as stored (spaces included); empty when there are fewer.
QString earningsLastFour(const QString &number)
{
    return number.size() >= 4 ? number.right(4) : QString();
}

} // namespace

// --- waiting-time credits -----------------------------------------------------------------------

WaitingChargeCredit readCredit(const QJsonObject &entry, const QString &unknownSeller)
{
    WaitingChargeCredit credit;
    credit.orderId = earningsText(entry, {u"order_id"});
    credit.seller = Json::text(entry, {u"seller_name", u"seller_username"}).value_or(unknownSeller);
    credit.totalCharges = earningsReal(entry, u"total_charges");
    credit.sellerSeconds = earningsWholeNumber(entry, u"seller_waiting_seconds", 0);
    credit.buyerSeconds = earningsWholeNumber(entry, u"buyer_waiting_seconds", 0);
    // A missing or null date leaves the field unset, while a value that cannot be read as text
    // becomes an empty one. receiptDate depends on the difference: unset shows today, empty does
    // not parse and shows the dash.
    if (earningsHas(entry, u"order_date"))
        credit.orderDate = Json::asText(entry.value("order_date"_L1)).value_or(QString());
    // The 15 applies only when the entry has no usable number; a sent 0 stays 0 and means no free
    // time.
    credit.freeMinutes = earningsWholeNumber(entry, u"waiting_free_minutes", 15);
    credit.ratePerHour = earningsReal(entry, u"waiting_rate_per_hour");
    const QJsonValue paid = entry.value("waiting_charges_paid"_L1);
    // Only the JSON boolean true or the number 1 counts as paid. A text such as "1" or "true"
    // leaves the credit pending, and totalReceived then leaves it out.
    credit.paid = paid == QJsonValue(true) || (paid.isDouble() && paid.toDouble() == 1.0);
    return credit;
}

QString fmtSec(qint64 seconds)
{
    const qint64 n = std::max<qint64>(seconds, 0);
    const qint64 hours = n / 3600;
    const qint64 minutes = (n % 3600) / 60;
    const qint64 rest = n % 60;
    // From one hour on the seconds are dropped: 3725 gives 1 hour, 125 / 60 = 2 minutes and shows
    // "1h 2m".
    if (hours > 0)
        return QString::number(hours) + u"h "_s + QString::number(minutes) + u'm';
    if (minutes < 1)
        return QString::number(rest) + u's';
    return QString::number(minutes) + u"m "_s + QString::number(rest) + u's';
}

qint64 creditMinutes(const WaitingChargeCredit &credit)
{
    const qint64 waited = std::max<qint64>(credit.sellerSeconds + credit.buyerSeconds, 0);
    // Adding 59 before the integer division rounds up: 61 gives 120 / 60 = 2, 60 gives 119 / 60 =
    // 1, and 0 stays 0.
    return (waited + 59) / 60;
}

qint64 chargeableSeconds(const WaitingChargeCredit &credit)
{
    const qint64 waited = std::max<qint64>(credit.sellerSeconds + credit.buyerSeconds, 0);
    // The free minutes are capped before they are multiplied, so a huge value cannot overflow. The
    // cap still covers the whole wait: 100 waited seconds cap it at 2 minutes, which is 120
    // seconds, and nothing is charged. With 1000 waited and 15 free, 1000 - 900 leaves 100.
    // Negative free minutes count as 0.
    const qint64 free = std::clamp<qint64>(credit.freeMinutes, 0, waited / 60 + 1) * 60;
    return std::clamp<qint64>(waited - free, 0, waited);
}

std::optional<QString> creditDate(const QString &orderDate)
{
    const std::optional<QDateTime> parsed = earningsParsedTime(orderDate);
    if (!parsed)
        return std::nullopt;
    return parsed->date().toString(u"dd.MM.yyyy"_s);
}

QString receiptDate(const WaitingChargeCredit &credit, const QDate &today)
{
    if (!credit.orderDate)
        return today.toString(u"dd.MM.yyyy"_s);
    return creditDate(*credit.orderDate).value_or(u"—"_s);
}

double totalReceived(const QList<QJsonObject> &credits)
{
    double total = 0;
    for (const QJsonObject &entry : credits) {
        // Reading through readCredit keeps a single rule for what counts as paid. The seller plays
        // no part in the sum, so its fallback can be empty.
        const WaitingChargeCredit credit = readCredit(entry, QString());
        if (credit.paid)
            total += credit.totalCharges;
    }
    return total;
}

// --- the earnings section -----------------------------------------------------------------------

qint64 memberCount(const QJsonObject &groupAggregation)
{
    const std::optional<QString> text = Json::text(groupAggregation, {u"memberCount"});
    bool whole = false;
    // The text must be a whole number from end to end: "4" gives 4, while "4.5" fails the
    // conversion and falls back to 1.
    const qint64 count = text ? text->trimmed().toLongLong(&whole) : 0;
    return whole ? count : 1;
}

std::optional<GroupRole> groupRole(const DriverAccountDataRecord *data)
{
    // The type is tested before the map is read, so a group value of another kind means no role
    // and not an empty group.
    if (!data || !data->value(u"groupAggregation").isObject())
        return std::nullopt;
    const QJsonObject group = data->map(u"groupAggregation");
    // Only the boolean true counts as being in a group; a 1 or a "true" gives no role.
    if (group.value("isInGroup"_L1) != QJsonValue(true))
        return std::nullopt;
    GroupRole role;
    role.host = group.value("isHost"_L1) == QJsonValue(true);
    // Fixed English lines in every language.
    if (role.host) {
        // The host is counted in memberCount and taken off here: 4 shows "(3 members)", and the
        // fallback of 1 shows 0.
        role.line = u"You receive all earnings from your group ("_s + QString::number(memberCount(group) - 1)
            + u" members)."_s;
    } else {
        QString host = earningsText(group, {u"hostName"});
        // An empty host name is passed over just like a missing one, so the line names the host by
        // id.
        if (host.isEmpty())
            host = earningsText(group, {u"hostUserId"});
        role.line = u"Your earnings go to group host: "_s + host + u'.';
    }
    return role;
}

QDate nextPayoutDate(const QDate &today)
{
    if (today.day() == 1)
        return today;
    // addMonths shortens the day where needed, so 31 January lands on the last day of February and
    // does not slip into March. Only its year and month are used, and December carries over into
    // the next year.
    const QDate next = today.addMonths(1);
    return QDate(next.year(), next.month(), 1);
}

// --- payouts -----------------------------------------------------------------------------------

double payoutBalance(const DriverAccountDataRecord *data)
{
    if (!data)
        return 0;
    // A balance that is unreadable, infinite or NaN counts as 0, just like a missing one.
    const std::optional<double> pending = Json::asNumber(data->value(u"pendingPayout"));
    return pending && std::isfinite(*pending) ? *pending : 0.0;
}

std::optional<QString> payoutId(const QJsonObject &payout)
{
    std::optional<QString> id = Json::text(payout, {u"id", u"payout_id"});
    if (!id || id->trimmed().isEmpty())
        return std::nullopt;
    return id->trimmed();
}

bool isInvoiceIdAllowed(const QString &id)
{
    // The anchors make the whole id match: "a/b" is refused, although "a" alone would fit the
    // pattern. The expression is static, so it is built once and reused.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(u"[A-Za-z0-9_-]{1,64}"_s));
    return pattern.match(id).hasMatch();
}

QString invoiceFileName(const QString &id)
{
    return u"Payout_"_s + id + u".pdf"_s;
}

double payoutAmount(const QJsonObject &payout)
{
    return earningsReal(payout, u"amount");
}

QString deliveriesLine(const QJsonObject &payout)
{
    // The count is compared as text, so exactly "1" takes the singular; a missing count reads "0
    // deliveries".
    const QString count = Json::text(payout, {u"total_deliveries"}).value_or(u"0"_s);
    return count + (count == "1"_L1 ? u" delivery"_s : u" deliveries"_s);
}

QString payoutRowDate(const QJsonValue &createdAt, const QString &notAvailable)
{
    if (!createdAt.isString())
        return notAvailable;
    const std::optional<QDateTime> parsed = earningsParsedTime(createdAt.toString());
    if (!parsed)
        return notAvailable;
    // The month names are fixed and do not follow the app's language or the system locale.
    static constexpr std::array<QStringView, 12> months{u"JAN", u"FEB", u"MAR", u"APR", u"MAY", u"JUN",
                                                        u"JUL", u"AUG", u"SEP", u"OCT", u"NOV", u"DEC"};
    const QDate day = parsed->date();
    // A parsed date is valid, so its month is 1 to 12 and the index stays within 0 to 11: March is
    // 3 and picks entry 2, "MAR".
    return QString::number(day.day()) + u' ' + months.at(day.month() - 1).toString();
}

PayoutStatusLook payoutStatusLook(const QJsonObject &payout, bool isLight, const QString &pendingText)
{
    const QJsonValue status = payout.value("status"_L1);
    // Missing and null mean pending, but a value that cannot be turned into text becomes empty and
    // ends in the grey fallback below.
    const QString text = status.isUndefined() || status.isNull() ? u"pending"_s : Json::asText(status).value_or(QString());
    if (text == "completed"_L1)
        return {u"Completed"_s, PayoutStatusIcon::completed, AccentColors::systemGreen};
    if (text == "pending"_L1)
        return {pendingText, PayoutStatusIcon::pending, AccentColors::systemOrange};
    if (text == "failed"_L1)
        return {u"Failed"_s, PayoutStatusIcon::failed, AccentColors::systemRed};
    // Any other status keeps its own text in a faint black or white that follows the theme. The
    // comparisons above are case sensitive, so "Completed" ends up here as well.
    QColor grey = isLight ? QColor(Qt::black) : QColor(Qt::white);
    grey.setAlphaF(0.3f);
    return {text, PayoutStatusIcon::unknown, grey};
}

// --- the payout account ------------------------------------------------------------------------

bool hasPayoutAccount(const DriverAccountDataRecord *data)
{
    if (!data)
        return false;
    const QJsonObject &u = data->json();
    // toObject gives an empty map when the value is missing or of another type, so the loop over
    // it then finds nothing and the search moves on.
    const QJsonObject info = u.value("paymentInfo"_L1).toObject();
    // A bank name, BIC or routing number alone does not make an account; one of these three keys
    // has to be filled.
    for (QStringView key : {u"accountHolder", u"iban", u"accountNumber"})
        if (earningsFilled(info, key))
            return true;
    for (QStringView key : {u"stripeBankAccountId", u"stripe_bank_account_id", u"accountHolderName",
                            u"account_holder_name", u"iban", u"accountNumber", u"account_number"})
        if (earningsFilled(u, key))
            return true;
    // Where the ordinary profile load keeps a stored account.
    const QJsonObject bank = u.value("bankDetails"_L1).toObject();
    for (QStringView key : {u"iban", u"accountNumber", u"accountHolder"})
        if (earningsFilled(bank, key))
            return true;
    return false;
}

bool isUsAccount(const QJsonObject &account)
{
    // The order of the tests matters. "ACH" in one of these keys settles it whatever the country
    // says. After that the first of country and currency that is present decides alone: country
    // "DE" with currency "usd" is not a US account. The numbers are looked at only when both are
    // absent.
    for (QStringView key : {u"bankType", u"bank_type", u"paymentSystem"})
        if (earningsText(account, {key}).compare("ACH"_L1, Qt::CaseInsensitive) == 0)
            return true;
    if (earningsHas(account, u"country"))
        return earningsText(account, {u"country"}).compare("US"_L1, Qt::CaseInsensitive) == 0;
    if (earningsHas(account, u"currency"))
        return earningsText(account, {u"currency"}).compare("usd"_L1, Qt::CaseInsensitive) == 0;
    return earningsText(account, {u"iban"}).trimmed().isEmpty()
        && !earningsText(account, {u"routingNumber", u"routing_number"}).trimmed().isEmpty();
}

BankFace bankFace(const DriverAccountDataRecord *data)
{
    const QJsonObject u = data ? data->json() : QJsonObject();
    const QJsonObject p = u.value("paymentInfo"_L1).toObject();
    const QJsonObject bank = u.value("bankDetails"_L1).toObject();
    BankFace face;
    // The top-level bank type, else the stored map's own data, else the profile's bank data.
    const QJsonObject kindSource = !p.isEmpty() ? p : bank;
    // The top-level type can only confirm a US account; any other value there still leaves the
    // decision to isUsAccount.
    face.us = earningsText(u, {u"bankType", u"bank_type"}).compare("ACH"_L1, Qt::CaseInsensitive) == 0
        || isUsAccount(kindSource);
    face.type = face.us ? u"ach"_s : u"sepa"_s;
    // Walks the pairs in order and returns the first text found, or an empty one. The order within
    // each chain is therefore its precedence: `paymentInfo`, then the top-level keys, then
    // `bankDetails`.
    const auto first = [&](std::initializer_list<std::pair<const QJsonObject *, QStringView>> chain) {
        for (const auto &[object, key] : chain)
            if (std::optional<QString> text = Json::text(*object, {key}))
                return *text;
        return QString();
    };
    if (face.us) {
        const QString last4 = first({{&p, u"accountNumberLast4"}});
        // Stored last digits win over the full number. Otherwise they are cut from the first
        // number found: "1234567" gives "4567", and one with fewer than four characters gives an
        // empty text.
        face.lastFour = !last4.isEmpty() ? last4
                                         : earningsLastFour(first({{&p, u"accountNumber"}, {&u, u"accountNumber"},
                                                                   {&u, u"account_number"}, {&bank, u"accountNumber"}}));
        face.fourth = first({{&p, u"routingNumber"}, {&u, u"routingNumber"}, {&u, u"routing_number"},
                             {&bank, u"routingNumber"}});
    } else {
        const QString last4 = first({{&p, u"ibanLast4"}});
        face.lastFour = !last4.isEmpty() ? last4 : earningsLastFour(first({{&p, u"iban"}, {&u, u"iban"}, {&bank, u"iban"}}));
        face.fourth = first({{&p, u"bic"}, {&u, u"swiftBic"}, {&u, u"swift_bic"}, {&bank, u"swiftBic"}});
    }
    // The holder is looked up the same way for both kinds of account, so this chain stays outside
    // the branches.
    face.holder = first({{&p, u"accountHolder"}, {&u, u"accountHolderName"}, {&u, u"account_holder_name"},
                         {&u, u"swiftAccountHolder"}, {&u, u"swift_account_holder"}, {&bank, u"accountHolder"}});
    return face;
}

std::optional<QString> payoutIdentity(const DriverAccountDataRecord *data)
{
    if (!data)
        return std::nullopt;
    return data->firstText({u"username", u"email", u"user_id", u"userId", u"id"});
}

Json::Ordered storeBody(const QString &userId, const QJsonObject &account, const QString &usaLabel)
{
    // The sheet's key order, then anything else the map holds.
    static const QStringList order{u"accountHolder"_s, u"bankName"_s,  u"accountNumber"_s, u"routingNumber"_s,
                                   u"accountType"_s,   u"iban"_s,      u"bic"_s,           u"country"_s,
                                   u"currency"_s,      u"paymentSystem"_s, u"updatedAt"_s};
    Json::Ordered info;
    // A key the account lacks is skipped and not sent as null.
    for (const QString &key : order)
        if (account.contains(key))
            info.insert(key, account.value(key));
    // Known keys are skipped in this second pass because they are already in, so extra keys
    // survive without any being written twice.
    for (auto it = account.begin(); it != account.end(); ++it)
        if (!order.contains(it.key()))
            info.insert(it.key(), it.value());

    // `stripeData` holds texts only, and a missing key becomes an empty text there; `paymentInfo`
    // keeps each value as the account holds it.
    const auto copied = [&account](QStringView key) { return earningsText(account, {key}); };
    Json::Ordered stripe;
    stripe.insert(u"accountHolder"_s, copied(u"accountHolder"));
    stripe.insert(u"bankName"_s, copied(u"bankName"));
    // The branch decides which number keys are sent. Currency is a fixed lower-case code here,
    // whatever the account says, while accountMap writes it in capitals.
    if (isUsAccount(account)) {
        stripe.insert(u"accountNumber"_s, copied(u"accountNumber"));
        stripe.insert(u"routingNumber"_s, copied(u"routingNumber"));
        stripe.insert(u"accountType"_s, copied(u"accountType"));
        stripe.insert(u"country"_s, u"US"_s);
        stripe.insert(u"currency"_s, u"usd"_s);
        stripe.insert(u"paymentSystem"_s, usaLabel);
    } else {
        stripe.insert(u"iban"_s, copied(u"iban"));
        stripe.insert(u"bic"_s, copied(u"bic"));
        // Without a country, the first two characters of the IBAN stand in, as an IBAN starts with
        // its country code: "FR76..." gives "FR".
        const QString country = earningsHas(account, u"country") ? copied(u"country") : copied(u"iban").left(2);
        stripe.insert(u"country"_s, country);
        stripe.insert(u"currency"_s, u"eur"_s);
        stripe.insert(u"paymentSystem"_s, u"SEPA"_s);
    }
    return Json::Ordered{{u"userId"_s, userId}, {u"paymentInfo"_s, info}, {u"stripeData"_s, stripe}};
}

// --- the bank account sheet --------------------------------------------------------------------

BankForm formFromStored(const QJsonObject &p)
{
    BankForm form;
    // A non-empty IBAN alone selects the SEPA form. Everything else, an empty map included, fills
    // the US form, which is the default of `us`.
    if (!earningsText(p, {u"iban"}).isEmpty()) {
        form.us = false;
        form.iban = earningsText(p, {u"iban"});
        form.bic = earningsText(p, {u"bic"});
        form.bankName = earningsText(p, {u"bankName"});
        form.holder = earningsText(p, {u"accountHolder"});
        // The last-detected values start out equal to the stored ones. The US branch sets only the
        // bank name, as it has no BIC.
        form.lastDetectedBankName = form.bankName;
        form.lastDetectedBic = form.bic;
        return form;
    }
    form.holder = earningsText(p, {u"accountHolder"});
    form.bankName = earningsText(p, {u"bankName"});
    form.accountNumber = earningsText(p, {u"accountNumber"});
    form.routingNumber = earningsText(p, {u"routingNumber"});
    // The form's own default is repeated here, since assigning an absent type as empty text would
    // wipe it.
    form.accountType = Json::text(p, {u"accountType"}).value_or(u"checking"_s);
    form.lastDetectedBankName = form.bankName;
    return form;
}

std::optional<FormError> validateBankForm(const BankForm &form)
{
    const auto digitCount = [](const QString &text) {
        // Counts only the digits 0 to 9, so separators do no harm: "1234-56" counts as 6.
        return std::count_if(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    // The checks run in order and the first failure is returned, so the user sees one message at a
    // time. Missing fields come before wrong lengths, which keeps an empty field from being
    // reported as too short.
    if (form.holder.trimmed().isEmpty())
        return FormError{u"pleaseEnterAccountHolderName"_s, u"Please Enter Account Holder Name"_s};
    if (form.us) {
        if (form.bankName.trimmed().isEmpty())
            return FormError{u"pleaseEnterBankName"_s, u"Please Enter Bank Name"_s};
        if (form.accountNumber.trimmed().isEmpty())
            return FormError{u"pleaseEnterAccountNumber"_s, u"Please Enter Account Number"_s};
        if (form.routingNumber.trimmed().isEmpty())
            return FormError{u"pleaseEnterRoutingNumber"_s, u"Please Enter Routing Number"_s};
        const auto accountDigits = digitCount(form.accountNumber);
        if (accountDigits < 6 || accountDigits > 17)
            return FormError{u"pleaseEnterValidAccountNumber"_s, u"Please enter a valid account number (6-17 digits)"_s};
        if (digitCount(form.routingNumber) != 9)
            return FormError{u"pleaseEnterValidRoutingNumber"_s, u"Please enter a valid 9-digit routing number"_s};
        return std::nullopt;
    }
    if (form.iban.trimmed().isEmpty())
        return FormError{u"pleaseEnterIban"_s, u"Please Enter Iban"_s};
    if (form.bic.trimmed().isEmpty())
        return FormError{u"pleaseEnterBicSwiftCode"_s, u"Please Enter Bic Swift Code"_s};
    // Spaces are removed from a copy, and the form keeps the text as typed. A 22-character IBAN
    // written in groups of four is 27 characters long and still counts as 22.
    const qsizetype ibanLength = QString(form.iban).remove(u' ').trimmed().size();
    if (ibanLength < 15 || ibanLength > 34)
        return FormError{u"pleaseEnterValidIban"_s, u"Please enter a valid IBAN (15-34 characters)"_s};
    return std::nullopt;
}

QJsonObject accountMap(const BankForm &form, const QDateTime &now, const QString &usaLabel)
{
    // Only the fields of the chosen kind are written, so text left over in the other kind's fields
    // never reaches the map. Nothing is checked here; validateBankForm has to pass beforehand.
    if (form.us) {
        return {{u"accountHolder"_s, form.holder.trimmed()},  {u"bankName"_s, form.bankName.trimmed()},
                {u"accountNumber"_s, form.accountNumber.trimmed()}, {u"routingNumber"_s, form.routingNumber.trimmed()},
                {u"accountType"_s, form.accountType},          {u"country"_s, u"US"_s},
                {u"currency"_s, u"USD"_s},                     {u"paymentSystem"_s, usaLabel},
                {u"updatedAt"_s, updatedAtText(now)}};
    }
    // Trimmed before the country is cut from it, as a leading space would otherwise become part of
    // the two-letter code.
    const QString iban = form.iban.trimmed();
    return {{u"accountHolder"_s, form.holder.trimmed()}, {u"bankName"_s, form.bankName.trimmed()},
            {u"iban"_s, iban},                           {u"bic"_s, form.bic.trimmed()},
            {u"country"_s, iban.left(2)},                {u"currency"_s, u"EUR"_s},
            {u"paymentSystem"_s, u"SEPA"_s},             {u"updatedAt"_s, updatedAtText(now)}};
}

QString updatedAtText(const QDateTime &now)
{
    // The clock keeps milliseconds, so three fraction digits always.
    return now.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

} // namespace EarningsRules
