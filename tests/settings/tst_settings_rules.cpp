// The merchant settings' rules without views: the login-history reply, the user-agent labels,
// the relative and local times (fixed clock, time zone Europe/Berlin), the session rows, the
// second-factor entries, how the password-change and deletion answers read, and the row texts
// of the display settings.
#include "modules/ravevidi/settings/login_history.h"
#include "modules/ravevidi/settings/security_rules.h"
#include "shared/services/app_settings.h"
#include "shared/settings/display_options.h"
#include "support/fake_platform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <ctime>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds the response a request would have ended with, so the answer rules run without any
// network. A status of 0 with an error text stands for a request that got no reply, as in the
// "network" and "timeout" rows below; the other rows leave the error empty.
HttpResponse answer(int status, QByteArray body, QString error = {})
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.errorText = std::move(error);
    return response;
}

const QString macSafari = u"Mozilla/5.0 (Macintosh; Intel Mac OS X 14_1) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.1 Safari/605.1.15"_s;
// This agent also contains "like Mac OS X", yet the table expects iOS for it, so the iPhone has to
// be recognised before the Mac is looked for.
const QString iphoneSafari = u"Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.1 Mobile/15E148 Safari/604.1"_s;

} // namespace

// Most tests here come in pairs: Qt Test calls the function ending in _data once to fill a table,
// then runs its partner once per row. initTestCase fixes the time zone for the whole run, and init
// gives every row new fakes and reset settings, so no row depends on the one before.
class TestSettingsRules : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;

private slots:
    void initTestCase()
    {
        // The zone must be set before the first local time is worked out, and tzset makes the C
        // library read it. Without this the expected clock times would hold only on a machine that
        // already runs on Berlin time.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    void init()
    {
        fakes = FakePlatform::install();
        // The settings are one instance for the whole process, so a currency or theme set by one
        // test would still be there in the next without this reset.
        AppSettings::instance().resetForTesting();
    }

    // Each agent is put through four independent functions, so a row can show them disagreeing:
    // one may know the browser while another finds no system or device.
    void userAgentLabels_data()
    {
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("browser");
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("mobile");
        // "x11" is tested before "cros"; the device list knows no Chrome OS either.
        QTest::newRow("chrome os") << u"Mozilla/5.0 (X11; CrOS x86_64 14541.0.0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/116.0.0.0 Safari/537.36"_s
                                   << "Linux" << "Chrome" << "Linux System" << false;
        // The agent names Chrome, Safari and "Edg" at once and is expected to read as Chrome.
        // "Edg/" lacks the final "e", so only the older spelling in the next row gives Edge.
        QTest::newRow("chromium edge") << u"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 Edg/120.0.0.0"_s
                                       << "Windows" << "Chrome" << "Windows PC" << false;
        QTest::newRow("old edge") << u"Mozilla/5.0 (Windows NT 10.0) Edge/18.19041"_s << "Windows" << "Edge" << "Windows PC" << false;
        // A command-line client gets the same label for system, browser and device, rather than
        // three unknowns.
        QTest::newRow("curl") << u"curl/8.4.0"_s << "API Client" << "API Client" << "API Client" << false;
        // "Macintosh" alone does not tell a notebook from a desktop, so the device label names
        // both; the next row names its model and gets the exact one.
        QTest::newRow("mac safari") << macSafari << "macOS" << "Safari" << "MacBook/iMac" << false;
        QTest::newRow("macbook pro") << u"Mozilla/5.0 (Macintosh; MacBook Pro) Firefox/120.0"_s << "macOS" << "Firefox" << "MacBook Pro" << false;
        QTest::newRow("iphone safari") << iphoneSafari << "iOS" << "Safari" << "iPhone" << true;
        // The model is cut to "iPhone 14", without "Pro". No browser is named, but that does not
        // stop the system, the device and the mobile flag from being recognised.
        QTest::newRow("iphone model") << u"App/2.0 (iPhone 14 Pro; iOS 17.0)"_s << "iOS" << "Unknown Browser" << "iPhone 14" << true;
        QTest::newRow("ipad air") << u"Mozilla/5.0 (iPad Air; CPU OS 16_0 like Mac OS X) Mobile/15E148 Safari/604.1"_s
                                  << "iOS" << "Safari" << "iPad Air" << true;
        // Android is expected to count as mobile, while the Firefox on desktop Linux in the next
        // row is not.
        QTest::newRow("android firefox") << u"Mozilla/5.0 (Android 14; Mobile; rv:120.0) Gecko/120.0 Firefox/120.0"_s
                                         << "Android" << "Firefox" << "Android Device" << true;
        QTest::newRow("linux firefox") << u"Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0"_s
                                       << "Linux" << "Firefox" << "Linux System" << false;
        // The word "safari" stands here in lower case and without a version. browser() does not
        // accept that, but device() falls back to it and answers "Safari Browser". The lower-case
        // Chrome row below shows the same split.
        QTest::newRow("browser only") << u"SomeBot/1.0 safari-compatible"_s << "Unknown OS" << "Unknown Browser" << "Safari Browser" << false;
        QTest::newRow("empty") << QString() << "Unknown OS" << "Unknown Browser" << "Unknown Device" << false;
        // The literal word "Unknown" gives the same labels as an empty agent, so a placeholder in
        // the data does not turn into a device name.
        QTest::newRow("the word unknown") << u"Unknown"_s << "Unknown OS" << "Unknown Browser" << "Unknown Device" << false;
        QTest::newRow("lower-case chrome") << u"headless chrome"_s << "Unknown OS" << "Unknown Browser" << "Chrome Browser" << false;
    }
    void userAgentLabels()
    {
        QFETCH(QString, agent);
        QFETCH(QString, os);
        QFETCH(QString, browser);
        QFETCH(QString, device);
        QFETCH(bool, mobile);
        QCOMPARE(LoginHistory::operatingSystem(agent), os);
        QCOMPARE(LoginHistory::browser(agent), browser);
        QCOMPARE(LoginHistory::device(agent), device);
        QCOMPARE(LoginHistory::isMobile(agent), mobile);
    }

    // The current time is handed to sessionTime as an argument, which is what lets these rows sit
    // exactly on the borders between minutes, hours and days. A missing time and an unreadable one
    // end in the same label.
    void relativeSessionTimes_data()
    {
        QTest::addColumn<std::optional<QString>>("loginTime");
        QTest::addColumn<QString>("expected");
        // now: 2026-03-10 13:00 in Berlin, 12:00 UTC
        QTest::newRow("30 s ahead") << std::optional(u"2026-03-10T12:00:30Z"_s) << "Just now";
        // Below one full minute the label is "Just now". The row before is 30 seconds in the
        // future, as when two clocks disagree, and gets that label too instead of a negative
        // count.
        QTest::newRow("59 s ago") << std::optional(u"2026-03-10T11:59:01Z"_s) << "Just now";
        QTest::newRow("5 min") << std::optional(u"2026-03-10T11:55:00Z"_s) << "5 minutes ago";
        QTest::newRow("59 min") << std::optional(u"2026-03-10T11:01:00Z"_s) << "59 minutes ago";
        // Exactly 60 minutes switches to hours, one minute after the last minute label. The unit
        // stays plural even for one, so "1 hours ago" is the expected text.
        QTest::newRow("60 min") << std::optional(u"2026-03-10T11:00:00Z"_s) << "1 hours ago";
        // 1439 minutes divided by 60 is 23.98; the label rounds down to 23. One minute more makes
        // 24 hours and moves on to days.
        QTest::newRow("23 h 59") << std::optional(u"2026-03-09T12:01:00Z"_s) << "23 hours ago";
        QTest::newRow("24 h") << std::optional(u"2026-03-09T12:00:00Z"_s) << "1 days ago";
        // From 3 February 2025 to the same day in 2026 is 365 days, and 35 more lead to 10 March:
        // 400. Days are the largest unit, with no weeks, months or years above them.
        QTest::newRow("400 days") << std::optional(u"2025-02-03T12:00:00Z"_s) << "400 days ago";
        // An offset is a zone like "Z"; a time without one is local.
        QTest::newRow("offset") << std::optional(u"2026-03-10T16:30:00+05:00"_s) << "30 minutes ago";
        // 12:30 in Berlin is 11:30 UTC, half an hour before now. The offset row reaches the same
        // instant: 16:30 minus five hours.
        QTest::newRow("local, no zone") << std::optional(u"2026-03-10T12:30:00"_s) << "30 minutes ago";
        QTest::newRow("missing") << std::optional<QString>() << "Unknown Time";
        QTest::newRow("garbage") << std::optional(u"yesterday"_s) << "Unknown Time";
    }
    void relativeSessionTimes()
    {
        QFETCH(std::optional<QString>, loginTime);
        QFETCH(QString, expected);
        const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(13, 0), Qt::LocalTime);
        // Checks the premise of the whole table. If the zone had not taken effect, this line would
        // fail and point at the cause instead of leaving a dozen wrong labels to puzzle over.
        QCOMPARE(now.toUTC().time(), QTime(12, 0));
        QCOMPARE(LoginHistory::sessionTime(loginTime, now), expected);
    }

    // Date and time come from two functions that each read the same text, so both expectations
    // stand side by side. They must agree on the zone and on what counts as unreadable.
    void historyTimesInLocalTime_data()
    {
        QTest::addColumn<std::optional<QString>>("loginTime");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        // Berlin is one hour ahead of UTC in March, so 21:15 becomes 22:15 on the same day.
        QTest::newRow("utc evening") << std::optional(u"2026-03-10T21:15:00Z"_s) << "03/10/2026" << "22:15";
        // Past midnight in Berlin: the date moves with the time.
        QTest::newRow("utc late") << std::optional(u"2026-03-10T23:30:00Z"_s) << "03/11/2026" << "00:30";
        // In July Berlin is two hours ahead. The instant is 07:05 UTC and comes back to 09:05,
        // which would read 08:05 if the winter offset were used for every date.
        QTest::newRow("summer offset") << std::optional(u"2026-07-01T09:05:00+02:00"_s) << "07/01/2026" << "09:05";
        QTest::newRow("no zone") << std::optional(u"2026-03-10T22:15:00"_s) << "03/10/2026" << "22:15";
        QTest::newRow("missing") << std::optional<QString>() << "Unknown Date" << "Unknown Time";
        // A date in another notation is not guessed at, since 10/03 could be March or October.
        // Both labels fall back together.
        QTest::newRow("unreadable") << std::optional(u"10/03/2026"_s) << "Unknown Date" << "Unknown Time";
    }
    void historyTimesInLocalTime()
    {
        QFETCH(std::optional<QString>, loginTime);
        QFETCH(QString, date);
        QFETCH(QString, time);
        QCOMPARE(LoginHistory::loginDate(loginTime), date);   // US device: MM/dd/yyyy
        QCOMPARE(LoginHistory::loginTime(loginTime), time);
    }

    // A reply is taken whole or not at all: one part of the wrong type makes the entire history
    // unusable. The rows separate that case, written as -1, from a good reply with an empty list,
    // which is 0.
    void replyIsReadStrictly_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("entries");   // -1: unusable
        QTest::newRow("two") << QByteArray(R"({"success":true,"loginHistory":[{"id":1},{"id":2}]})") << 2;
        QTest::newRow("empty") << QByteArray(R"({"success":true,"loginHistory":[]})") << 0;
        // A null time counts as a missing one and the entry is kept; a boolean in the same field,
        // in the last row, spoils the reply.
        QTest::newRow("null time") << QByteArray(R"({"success":true,"loginHistory":[{"loginTime":null}]})") << 1;
        QTest::newRow("not success") << QByteArray(R"({"success":false,"loginHistory":[]})") << -1;
        QTest::newRow("success as text") << QByteArray(R"({"success":"true","loginHistory":[]})") << -1;
        QTest::newRow("no list") << QByteArray(R"({"success":true})") << -1;
        QTest::newRow("list is object") << QByteArray(R"({"success":true,"loginHistory":{}})") << -1;
        // The first entry is good, but it is not salvaged: the text in second place makes the
        // whole list unusable.
        QTest::newRow("entry not object") << QByteArray(R"({"success":true,"loginHistory":[{"id":1},"x"]})") << -1;
        QTest::newRow("agent a number") << QByteArray(R"({"success":true,"loginHistory":[{"userAgent":5}]})") << -1;
        QTest::newRow("time a bool") << QByteArray(R"({"success":true,"loginHistory":[{"loginTime":true}]})") << -1;
    }
    void replyIsReadStrictly()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, entries);
        const std::optional<QList<LoginHistoryEntry>> read = readLoginHistory(QJsonDocument::fromJson(reply).object());
        // Compares usability first, because the size may only be read from a value that is there.
        QCOMPARE(read.has_value(), entries >= 0);
        if (read)
            QCOMPARE(read->size(), entries);
    }

    // A bad id is treated more mildly than a wrong agent or time: the entry stays and merely has
    // no id. Numbers and texts made of digits are both accepted.
    void entryIds_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<std::optional<qint64>>("id");
        QTest::newRow("integer") << QByteArray(R"({"id":42})") << std::optional<qint64>(42);
        QTest::newRow("digits") << QByteArray(R"({"id":"77"})") << std::optional<qint64>(77);
        // 4.5 is not rounded or cut to 4, which would be the id of a different entry.
        QTest::newRow("fraction") << QByteArray(R"({"id":4.5})") << std::optional<qint64>();
        QTest::newRow("signed text") << QByteArray(R"({"id":"-3"})") << std::optional<qint64>();
        // The text begins with a digit but must not be read as 4. In the sheets' tests an id
        // becomes the last part of a request path, as in active-sessions/12, so nothing but plain
        // digits may get through.
        QTest::newRow("path text") << QByteArray(R"({"id":"4/../9"})") << std::optional<qint64>();
        QTest::newRow("missing") << QByteArray(R"({})") << std::optional<qint64>();
    }
    void entryIds()
    {
        QFETCH(QByteArray, entry);
        QFETCH(std::optional<qint64>, id);
        // The entry is wrapped in an otherwise good reply, so the id alone decides the outcome.
        QJsonObject reply{{"success", true}, {"loginHistory", QJsonArray{QJsonDocument::fromJson(entry).object()}}};
        const std::optional<QList<LoginHistoryEntry>> read = readLoginHistory(reply);
        QVERIFY(read);
        QCOMPARE(read->first().id, id);
    }

    // One list of seven entries feeds both views: the session rows, which are cut to five, and the
    // history rows, which are not.
    void sessionRows()
    {
        QList<LoginHistoryEntry> entries;
        // The ids run from 1 to 7 and no entry is marked as current. 11:00 UTC is 12:00 in Berlin,
        // one hour before the time used as now.
        for (int i = 0; i < 7; ++i)
            entries << LoginHistoryEntry{i + 1, u"2026-03-10T11:00:00Z"_s, macSafari, false};
        // One entry without an agent, to see the unknown labels in both kinds of row.
        entries[1].userAgent.reset();
        const QDateTime now(QDate(2026, 3, 10), QTime(13, 0), Qt::LocalTime);

        // Nothing marked: the first is the current session.
        QList<SessionItem> items = LoginHistory::sessionItems(entries, now);
        QCOMPARE(items.size(), 5);
        QCOMPARE(items[0].current, true);
        // Counts over the whole list, so a second current row further down would be noticed too.
        QCOMPARE(std::count_if(items.begin(), items.end(), [](const SessionItem &s) { return s.current; }), 1);
        QCOMPARE(items[0].device, u"MacBook/iMac - Safari"_s);
        QCOMPARE(items[0].os, u"macOS"_s);
        QCOMPARE(items[0].lastActive, u"1 hours ago"_s);
        QCOMPARE(items[1].device, u"Unknown Device - Unknown Browser"_s);
        QCOMPARE(items[1].os, u"Unknown OS"_s);
        // The fifth row still holds the fifth entry: the list is cut at its end and keeps the
        // order of the reply.
        QCOMPARE(items[4].id, std::optional<qint64>(5));

        // The backend's mark wins over the position.
        entries[2].markedCurrent = true;
        items = LoginHistory::sessionItems(entries, now);
        // Once an entry carries the mark, the first row loses the status it had only by position;
        // otherwise two rows would claim to be the current session.
        QCOMPARE(items[0].current, false);
        QCOMPARE(items[2].current, true);

        // Every row of the history, with the same device rule and one location text.
        const QList<LoginHistoryRow> rows = LoginHistory::historyRows(entries);
        QCOMPARE(rows.size(), 7);
        // The history names the device alone, while the session row for this entry joined it to
        // the browser.
        QCOMPARE(rows[1].device, u"Unknown Device"_s);
        QCOMPARE(rows[0].location, u"Unknown Location"_s);
        QCOMPARE(rows[0].time, u"12:00"_s);
    }

    // The row "empty code" leaves both fields blank and expects the message about the code, so the
    // code's length is checked before the password. The length must be exactly eight, one less or
    // one more being refused alike.
    void secondFactorEntries_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::newRow("valid") << "12345678" << "secret" << "";
        QTest::newRow("seven digits") << "1234567" << "secret" << "Please enter a valid 8-digit 2FA code";
        QTest::newRow("nine digits") << "123456789" << "secret" << "Please enter a valid 8-digit 2FA code";
        QTest::newRow("empty code") << "" << "" << "Please enter a valid 8-digit 2FA code";
        QTest::newRow("no password") << "12345678" << "" << "Please enter your password";
        QTest::newRow("letter") << "1234567a" << "secret" << "2FA code must contain only numbers";
        // Eight characters including the space, so the length passes and the check for digits has
        // to catch it.
        QTest::newRow("inner space") << "1234 678" << "secret" << "2FA code must contain only numbers";
        QTest::newRow("padded, not trimmed") << " 1234567" << "secret" << "2FA code must contain only numbers";
        // Qt's QChar::isDigit would accept these characters as decimal digits. The rule wants 0 to
        // 9 only, so that test alone would not be enough.
        QTest::newRow("arabic-indic digits") << u"١٢٣٤٥٦٧٨"_s << "secret" << "2FA code must contain only numbers";
        QTest::newRow("blank password counts") << "12345678" << " " << "";
    }
    void secondFactorEntries()
    {
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(QString, error);
        // No error comes back as an empty optional; value_or turns it into the empty text the
        // valid rows expect.
        QCOMPARE(SecurityRules::secondFactorSetupError(code, password).value_or(QString()), error);
    }

    // The status is looked at before the body. With 200 the body decides and may give the reason;
    // with another status a fixed text is shown, whatever the body says; without any reply the
    // transport error is passed on.
    void passwordChangeAnswers_data()
    {
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("failure");
        QTest::newRow("done") << answer(200, R"({"success":true})") << true << "";
        QTest::newRow("refused with reason") << answer(200, R"({"success":false,"message":"Current password is incorrect"})")
                                             << false << "Current password is incorrect";
        QTest::newRow("refused, no reason") << answer(200, R"({"success":false})") << false << "Failed to change password";
        // A reason made only of spaces counts as none, since it would leave the user with an empty
        // message.
        QTest::newRow("blank reason") << answer(200, R"({"success":false,"message":"  "})") << false << "Failed to change password";
        // The body has a readable message, but "Unauthorized" is not shown: outside 200 the fixed
        // text wins.
        QTest::newRow("401") << answer(401, R"({"success":false,"message":"Unauthorized"})") << false
                             << "Failed to change password. Please try again.";
        // The empty body is not JSON either, yet the message speaks of the status rule and not of
        // the format, which shows that the body is not parsed first.
        QTest::newRow("500") << answer(500, "") << false << "Failed to change password. Please try again.";
        QTest::newRow("not json") << answer(200, "<html>") << false << "Error changing password: the reply is not a JSON object";
        QTest::newRow("network") << answer(0, "", u"Connection refused"_s) << false << "Error changing password: Connection refused";
    }
    void passwordChangeAnswers()
    {
        QFETCH(HttpResponse, response);
        QFETCH(bool, changed);
        QFETCH(QString, failure);
        const SecurityRules::PasswordChangeAnswer read = SecurityRules::passwordChangeAnswer(response);
        QCOMPARE(read.changed, changed);
        QCOMPARE(read.failure, failure);
    }

    // Read much like the password answers, with two differences: 204 without a body is a success,
    // and 401 and 404 have messages of their own.
    void deletionAnswers_data()
    {
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("failure");
        QTest::newRow("done") << answer(200, R"({"success":true,"deletedUser":{}})") << true << "";
        QTest::newRow("no content") << answer(204, "") << true << "";
        QTest::newRow("refused, no reason") << answer(200, R"({"success":false})") << false << "Failed to delete account";
        QTest::newRow("refused with reason") << answer(200, R"({"success":false,"message":"Open orders"})") << false << "Open orders";
        // Only the boolean true says the account is gone.
        QTest::newRow("success as text") << answer(200, R"({"success":"true"})") << false << "Failed to delete account";
        QTest::newRow("401") << answer(401, "") << false << "Incorrect password. Please try again.";
        QTest::newRow("404") << answer(404, "") << false << "User not found. Please contact support.";
        // The body claims success, but the status is an error and outweighs it. Believing the body
        // would report an account as deleted when the server had failed.
        QTest::newRow("500") << answer(500, R"({"success":true})") << false << "Failed to delete account. Please try again.";
        QTest::newRow("not json") << answer(200, "OK?") << false << "Error deleting account: the reply is not a JSON object";
        QTest::newRow("timeout") << answer(0, "", u"Timeout"_s) << false << "Error deleting account: Timeout";
    }
    void deletionAnswers()
    {
        QFETCH(HttpResponse, response);
        QFETCH(bool, deleted);
        QFETCH(QString, failure);
        const SecurityRules::DeletionAnswer read = SecurityRules::deletionAnswer(response);
        QCOMPARE(read.deleted, deleted);
        QCOMPARE(read.failure, failure);
    }

    // With nothing chosen, a row shows "System" and, in brackets, what the device's country makes
    // of it.
    void displayRowTexts_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("numberRow");
        QTest::addColumn<QString>("currencyRow");
        QTest::addColumn<QString>("dateRow");
        QTest::addColumn<QString>("temperatureRow");
        QTest::addColumn<QString>("distanceRow");
        QTest::newRow("us") << "US" << "System (1,234.56 US)" << "System (Dollar)" << "System (MM/dd/yyyy)" << "System (Fahrenheit)"
                            << "System (Miles)";
        QTest::newRow("germany") << "DE" << "System (1.234,56 EU)" << "System (Euro)" << "System (dd.MM.yyyy)" << "System (Celsius)"
                                 << "System (Kilometers)";
        // Canada mixes the two patterns above: numbers as in the US, but date, temperature and
        // distance as in Germany. The bracket holds the currency's stored name, "CanadianDollar",
        // without a space, not its display label.
        QTest::newRow("canada") << "CA" << "System (1,234.56 US)" << "System (CanadianDollar)" << "System (dd.MM.yyyy)"
                                << "System (Celsius)" << "System (Kilometers)";
    }
    void displayRowTexts()
    {
        QFETCH(QString, country);
        QFETCH(QString, numberRow);
        QFETCH(QString, currencyRow);
        QFETCH(QString, dateRow);
        QFETCH(QString, temperatureRow);
        QFETCH(QString, distanceRow);
        // Only Germany reports German; the other two rows share English, so their differences come
        // from the country alone.
        fakes.deviceLocale->report(country == u"DE"_s ? u"de"_s : u"en"_s, country);
        AppSettings &settings = AppSettings::instance();
        // The reset in init ran before this country was reported. Resetting again afterwards lets
        // the settings start out with the new locale in place.
        settings.resetForTesting();
        QCOMPARE(DisplayOptions::numberFormatRow(settings), numberRow);
        QCOMPARE(DisplayOptions::currencyRow(settings, DisplayOptions::merchantCurrencies()), currencyRow);
        QCOMPARE(DisplayOptions::dateFormatRow(settings), dateRow);
        QCOMPARE(DisplayOptions::temperatureRow(settings), temperatureRow);
        QCOMPARE(DisplayOptions::distanceRow(settings), distanceRow);
    }

    void storedValuesShowAsChosen()
    {
        AppSettings &settings = AppSettings::instance();
        // "Franc" is the stored key and the row shows the label of the matching option.
        settings.roventoCurrency = u"Franc"_s;
        QCOMPARE(DisplayOptions::currencyRow(settings, DisplayOptions::merchantCurrencies()), u"Swiss Franc (Fr.)"_s);
        // A value written elsewhere that no option holds shows as it stands.
        settings.roventoCurrency = u"Yen"_s;
        QCOMPARE(DisplayOptions::currencyRow(settings, DisplayOptions::merchantCurrencies()), u"Yen"_s);
        settings.roventoNumberFormat = u"1,234.56"_s;
        QCOMPARE(DisplayOptions::numberFormatRow(settings), u"1,234.56 (US)"_s);
        // The number format has just two outcomes once something is stored: the exact US pattern,
        // or EU for anything else. Unlike the currency, an unknown text is not shown as it stands.
        settings.roventoNumberFormat = u"anything"_s;
        QCOMPARE(DisplayOptions::numberFormatRow(settings), u"1.234,56 (EU)"_s);
        settings.selectedTheme = u"Dark"_s;
        QCOMPARE(DisplayOptions::themeRow(settings), u"Dark"_s);
        QCOMPARE(DisplayOptions::textSizeRow(u"Extra Large"_s), u"Extra Large"_s);
        // "System" is resolved to the device's language, here the one the fresh fakes report.
        settings.selectedLanguage = u"System"_s;
        QCOMPARE(DisplayOptions::languageRow(settings), u"System (English (USA))"_s);
    }

    void languageGroups()
    {
        const QList<DisplayOptions::LanguageGroup> groups = DisplayOptions::languageGroups();
        QCOMPARE(groups.size(), 3);
        QStringList codes;
        // Collects the codes in list order, so the comparison below also fixes the order on
        // screen.
        for (const SupportedLocale &entry : groups[0].entries)
            codes << entry.code();
        QCOMPARE(codes, (QStringList{"en_US", "en_CA", "fr_CA", "es_MX"}));
        QCOMPARE(groups[0].title, u"NORTH AMERICA"_s);
        QCOMPARE(groups[1].title, u"EUROPEAN UNION"_s);
        // The count is of locales, not countries. With the first and last code checked as well, an
        // entry added at either end or dropped anywhere is noticed.
        QCOMPARE(groups[1].entries.size(), 28);
        QCOMPARE(groups[1].entries.first().code(), u"de_DE"_s);
        QCOMPARE(groups[1].entries.last().code(), u"en_MT"_s);
        QCOMPARE(groups[2].title, u"RUSSIA"_s);
        QCOMPARE(groups[2].entries.size(), 1);
        QCOMPARE(groups[2].entries.first().code(), u"ru_RU"_s);
    }
};

// Supplies main, so this file builds into a test program of its own. The generated .moc file has
// to be included after the class, because the class with Q_OBJECT is declared in a source file and
// not in a header.
QTEST_MAIN(TestSettingsRules)
#include "tst_settings_rules.moc"
