/*
 * Turns the body of an active-navigation answer into one of three outcomes and, for a running
 * trip, a record of its fields. The reply parser settles the outcome first and only then hands the
 * `navigation` object to the record's constructor. The constructor copies the fields once, and
 * later questions are answered from those copies.
 */
#include "modules/rovento/records/navigation_session_record.h"

#include "core/json/json_fields.h"

#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::Literals::StringLiterals;

NavigationSessionRecord::NavigationSessionRecord(const QJsonObject &navigation)
{
    const QJsonValue id = navigation.value("order_id"_L1);
    if (!id.isUndefined() && !id.isNull())
        m_orderId = id;
    // An id that is no number or text (an object, a list, a boolean) names no order.
    if (id.isDouble() || id.isString())
        m_orderIdText = Json::asText(id).value_or(QString());
    // Only a JSON true counts: the screen writes booleans, and 1 or "true" are not its words.
    m_navigationStarted = navigation.value("navigation_started"_L1).toBool(false);
    m_driverStartedDriving = navigation.value("driver_started_driving"_L1).toBool(false);
    m_currentPhase = Json::text(navigation, {u"current_phase"}).value_or(QString());
}

bool NavigationSessionRecord::isMultiOrder() const
{
    return m_orderId.isString() && m_orderId.toString().startsWith("multi_"_L1);
}

bool NavigationSessionRecord::isCompleted() const
{
    // A substring match, case sensitive: the word may stand anywhere in the phase, and an empty
    // phase is not completed.
    return m_currentPhase.contains("completed"_L1);
}

ActiveNavigationReply ActiveNavigationReply::fromJsonBytes(const QByteArray &body)
{
    // The kind starts as Unreadable, so the early returns that set only `why` already report a
    // failed read.
    ActiveNavigationReply reply;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        reply.why = error.error != QJsonParseError::NoError ? error.errorString() : u"the answer is no JSON object"_s;
        return reply;
    }
    const QJsonObject answer = document.object();
    const QJsonValue navigation = answer.value("navigation"_L1);
    // This test precedes the object check, so without a true `success` the answer means none
    // running, whatever type `navigation` has.
    if (answer.value("success"_L1) != QJsonValue(true) || navigation.isUndefined() || navigation.isNull()) {
        reply.kind = Kind::NoneRunning;
        return reply;
    }
    if (!navigation.isObject()) {
        reply.why = u"`navigation` is no object"_s;
        return reply;
    }
    reply.kind = Kind::Running;
    reply.session = NavigationSessionRecord(navigation.toObject());
    return reply;
}
