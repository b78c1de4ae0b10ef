/*
 * Reduces a user object from the backend to the few values a chat shows, and lets several askers
 * wait for one look-up. The picture is searched under different keys for each table, and the other
 * values are read alike for both. A pending look-up takes its result once; askers who come before
 * that are resumed by its signal, and later ones get the stored result directly.
 */
#include "modules/rovento/messages/chat_profiles.h"

#include "core/json/json_fields.h"
#include "shared/services/app_localizations.h"

#include <QCoroSignal>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// A key that is there and not null: for the picture keys an empty text still ends the search.
std::optional<QString> presentPicture(const QJsonObject &user, QStringView key)
{
    const QJsonValue value = user.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return Json::asText(value).value_or(QString());
}

// Unlike `presentPicture`, a missing, null, non-text or empty value all give an empty text, and
// the search goes on.
QString nonEmptyPictureText(const QJsonObject &user, QStringView key)
{
    const QJsonValue value = user.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

std::optional<QString> DriverChatProfile::pictureOf(const QJsonObject &user, Table table)
{
    std::optional<QString> picture;
    // The first key present wins, even when empty: an empty `profileImage` next to a filled
    // `profile_image` gives no picture.
    if (table == Table::Driver) {
        for (const QStringView key : {u"profileImage", u"profile_image", u"profilePicture", u"profilePic"}) {
            picture = presentPicture(user, key);
            if (picture)
                break;
        }
    } else if ((picture = presentPicture(user, u"ravevidiLogo"))) {
    } else if (const QString pic = nonEmptyPictureText(user, u"profilePic");
               !pic.isEmpty() && !pic.contains("/data:image/"_L1)) {
        picture = pic;
    } else if ((picture = presentPicture(user, u"profilePicture"))) {
    } else if (const QString image = nonEmptyPictureText(user, u"profile_image"); !image.isEmpty()) {
        picture = image;
    } else {
        picture = presentPicture(user, u"profileImage");
    }
    // An empty text served to stop the search; callers see it as no picture.
    if (picture && picture->isEmpty())
        return std::nullopt;
    return picture;
}

DriverChatProfile DriverChatProfile::fromUser(const QJsonObject &user, Table table)
{
    DriverChatProfile profile;
    profile.table = table;
    profile.profilePicture = pictureOf(user, table);
    profile.firstName = Json::text(user, {u"first_name", u"firstName", u"firstname"}).value_or(QString());
    profile.lastName = Json::text(user, {u"last_name", u"lastName", u"lastname"}).value_or(QString());
    profile.username = Json::text(user, {u"username", u"user_id", u"userId"}).value_or(QString());
    profile.ravevidiName = Json::text(user, {u"ravevidiName", u"ravevidi_name", u"ravevidi_company"}).value_or(QString());
    // The text is fixed in the language of this moment; a later language change doesn't reach an
    // existing profile.
    profile.userType = table == Table::Driver ? localizedText(u"driverLabel", u"Driver"_s)
                                              : localizedText(u"ravevidi", u"Ravevidi"_s);
    const QJsonValue business = user.value("isRavevidi"_L1);
    profile.isRavevidi = business == QJsonValue(true) || (business.isDouble() && business.toDouble() == 1.0);
    return profile;
}

// With the type in front, the same id under two types gives two keys.
QString profileLookupKey(const QString &userId, const QString &userType)
{
    return userType + u'_' + userId;
}

void PendingProfile::finish(std::optional<DriverChatProfile> result)
{
    // The first result stays. The destructor also calls this, and must not replace a found profile
    // with "not found".
    if (m_finished)
        return;
    // Stored before the signal, because a resumed waiter reads it.
    m_result = std::move(result);
    m_finished = true;
    emit finished();
}

QCoro::Task<std::optional<DriverChatProfile>> PendingProfile::wait()
{
    QPointer<PendingProfile> self(this);
    // The signal comes only once, so waiting for it after the end would never return.
    if (!m_finished)
        co_await qCoro(this, &PendingProfile::finished);
    // The object may be gone when the wait ends; its result is then not touched.
    if (!self)
        co_return std::nullopt;
    co_return m_result;
}
