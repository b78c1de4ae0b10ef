// How the dashboard reads the bodies of its statistics, history and occupied-sections answers.
//
// Qt's JSON reader keeps a number written 7.0 as the integer 7, while the backend's clients
// read a count or an index written 7.0 as no count at all (a real is not an integer). So a
// number written with a fraction or an exponent is read as its own text: every figure of these
// answers may arrive as text anyway, reals read text alike, and a count then sees "7.0".
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <optional>

namespace DashboardAnswer {

// `body` with every number token that has a fraction or an exponent put in quotes; strings,
// integers and anything that is not a JSON number stay as they are.
QByteArray realsAsText(const QByteArray &body);
// The body as a JSON object read that way; nothing when it is not one.
std::optional<QJsonObject> objectOf(const QByteArray &body);

} // namespace DashboardAnswer
