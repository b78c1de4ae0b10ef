/*
 * Holds one conversation and carries a question to the server and its answer back. A question is
 * appended and announced first, then the coroutine waits for the token and the response, and
 * outcomeOf turns the result into the next message. Views follow through signals and read the
 * public lists, so the lists and flags have to be up to date before changed is emitted. Failures
 * become messages marked as error notes, which are shown but left out of the history sent later.
 */
#include "shared/assistant/pemby_ai_chat_state.h"

#include "config/api_config.h"
#include "core/console.h"
#include "core/json/json_fields.h"
#include "platform/clock.h"
#include "platform/device_locale.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

QString valueAsText(const QJsonValue &value)
{
    // Objects and arrays become compact JSON on one line; a value that has no text form becomes an
    // empty string.
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return Json::asText(value).value_or(QString());
}

} // namespace

PembyAiChatState::PembyAiChatState(PembyAiVariant variant, QObject *parent) : QObject(parent), variant(variant)
{
    load();
}

QString PembyAiChatState::historyKey() const
{
    return variant == PembyAiVariant::Driver ? QString(PembyAiHistory::driverKey) : QString(PembyAiHistory::merchantKey);
}

// Runs from the constructor and emits nothing, so the owner has to read _messages itself. A
// history that cannot be decoded leaves the list empty, and its stored text stays until the next
// store or clearHistory.
void PembyAiChatState::load()
{
    const PreferenceStore &preferences = Platform::preferences();
    const std::optional<QString> name = preferences.string(u"username"_s);
    _username = variant == PembyAiVariant::Merchant ? _normalizeUsername(name) : name.value_or(QString());
    const std::optional<QString> stored = preferences.string(historyKey());
    if (!stored)
        return;
    QString error;
    const std::optional<QList<PembyChatMessage>> history = PembyAiHistory::decode(*stored, &error);
    if (!history) {
        if (variant == PembyAiVariant::Merchant)
            consoleLine(u"❌ Error loading PembyAI messages: "_s + error);
        return;
    }
    _messages = *history;
    if (variant == PembyAiVariant::Merchant)
        consoleLine(u"✅ Loaded "_s + QString::number(_messages.size()) + u" PembyAI messages"_s);
}

void PembyAiChatState::store() const
{
    Platform::preferences().setString(historyKey(), PembyAiHistory::encode(_messages));
    if (variant == PembyAiVariant::Merchant) {
        // The logged number is capped at the limit, while _messages keeps its full length in
        // memory.
        consoleLine(u"💾 Stored "_s + QString::number(std::min<qsizetype>(_messages.size(), PembyAiHistory::limit))
                    + u" PembyAI messages"_s);
    }
}

QString PembyAiChatState::_normalizeUsername(const std::optional<QString> &name)
{
    // Turns " sam " into "@sam" and leaves "@sam" alone, so a second pass in _sendMessage changes
    // nothing. A missing or blank name gives an empty string without the sign.
    if (!name)
        return {};
    const QString trimmed = name->trimmed();
    if (trimmed.isEmpty())
        return {};
    return trimmed.startsWith(u'@') ? trimmed : u'@' + trimmed;
}

QJsonArray PembyAiChatState::historyFor(const QList<PembyChatMessage> &earlier) const
{
    // Error notes are dropped before counting, so they take no place among the turns kept. The
    // pointers refer into earlier, which outlives them.
    QList<const PembyChatMessage *> turns;
    for (const PembyChatMessage &message : earlier) {
        if (!message.isErrorNote)
            turns.append(&message);
    }
    const qsizetype keep = variant == PembyAiVariant::Merchant ? merchantHistoryTurns : PembyAiHistory::limit;
    QJsonArray history;
    // Starts at the oldest turn that still fits: 7 turns with a keep of 5 begin at index 2. The
    // lower bound of 0 covers shorter conversations.
    for (qsizetype i = std::max<qsizetype>(0, turns.size() - keep); i < turns.size(); ++i)
        history.append(QJsonObject{{u"role"_s, turns[i]->role}, {u"text"_s, turns[i]->text}});
    return history;
}

QString PembyAiChatState::viewLanguageCode() const
{
    // Prefers the locale the interface is shown in and falls back to the device's; the region is
    // dropped.
    const AppLocalizations *shown = AppLocalizations::of();
    const QLocale locale = shown ? shown->locale() : Platform::deviceLocale().primary();
    return QLocale::languageToCode(locale.language());
}

QString PembyAiChatState::language() const
{
    // The driver sends the setting whole ("de_DE"), the merchant its language ("de").
    if (variant == PembyAiVariant::Driver) {
        const QString setting = AppSettings::instance().selectedLanguage;
        return setting == "System"_L1 ? viewLanguageCode() : setting;
    }
    const QString setting = Platform::preferences().string(u"selected_language"_s).value_or(u"System"_s);
    // Cuts at the first underscore, so "pt_BR" becomes "pt" and a plain "fr" stays whole.
    return setting == "System"_L1 ? viewLanguageCode() : setting.section(u'_', 0, 0);
}

// Checks the transport error first, then the status, then the body. Just a 200 with a text reply
// counts as an answer, even an empty one. Other statuses give, for example, "Error 503. Please try
// again.", which the merchant sees replaced by the server's details if there are any.
PembyAiChatState::Outcome PembyAiChatState::outcomeOf(PembyAiVariant variant, const HttpResponse &response)
{
    const bool merchant = variant == PembyAiVariant::Merchant;
    const auto failure = [merchant](const QString &why) {
        if (merchant)
            consoleLine(u"❌ PembyAI request failed: "_s + why);
        return Outcome{merchant ? u"Network error: "_s + why : u"Network error. Please check your connection."_s, true};
    };
    if (!response.errorText.isEmpty())
        return failure(response.errorText);
    if (response.status == 200) {
        const std::optional<QJsonObject> body = response.jsonObject();
        if (!body)
            return failure(u"FormatException: the answer is not a JSON object"_s);
        const QJsonValue reply = body->value("reply"_L1);
        if (reply.isUndefined() || reply.isNull()) {
            return {merchant ? localizedText(u"aiNoResponse", u"AI did not respond"_s) : u"Sorry, I couldn't respond."_s,
                    true};
        }
        if (!reply.isString())
            return failure(u"the reply is not a text"_s);
        return {reply.toString(), false};
    }
    Outcome refused{u"Error "_s + QString::number(response.status) + u". Please try again."_s, true};
    if (merchant) {
        const std::optional<QJsonObject> body = response.jsonObject();
        const QJsonValue details = body ? body->value("details"_L1) : QJsonValue();
        if (!details.isUndefined() && !details.isNull()) {
            refused.text = u"Error: "_s + valueAsText(details);
            consoleLine(u"❌ PembyAI error details: "_s + refused.text);
        } else if (!body) {
            consoleLine(u"❌ PembyAI error answer is not JSON (status "_s + QString::number(response.status) + u')');
        }
    }
    return refused;
}

// _isSending is set before the first wait, so a second call returns early. The state can be
// destroyed during either wait, so self is checked after both before a member is touched.
QCoro::Task<void> PembyAiChatState::_sendMessage(QString input)
{
    const QString question = input.trimmed();
    if (question.isEmpty() || _isSending)
        co_return;
    QPointer<PembyAiChatState> self(this);
    Platform::haptics().lightImpact();
    // The size before the append is the index the question will get. It must be in the set before
    // changed is emitted, because the row is built during that signal.
    _animatedIndices.insert(int(_messages.size()));
    _messages.append({u"user"_s, question});
    _isSending = true;
    emit changed();
    emit inputConsumed();
    emit scrollRequested();
    if (variant == PembyAiVariant::Merchant)
        store();

    // Built before the first wait, so it reflects the moment of sending. The last message is cut
    // from the history because it already travels as the message field.
    const Json::Ordered body{
        {u"message"_s, question},
        {u"username"_s, variant == PembyAiVariant::Merchant ? _normalizeUsername(_username) : _username},
        {u"history"_s, historyFor(_messages.mid(0, _messages.size() - 1))},
        {u"language"_s, language()},
        {u"currency"_s, AppSettings::instance().currencySymbol()},
        {u"assistant_mode"_s, variant == PembyAiVariant::Merchant ? u"ravevidi"_s : u"driver"_s},
    };
    const QString tokenKey = u"auth_token"_s;
    const SecretResult token = co_await Platform::secureStore().read(tokenKey);
    if (!self)
        co_return;
    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = QUrl(ApiConfig::baseUrl() + u"/api/rovento/pemby-ai/chat"_s);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body.toJson();
    // A failed read or a missing token leaves this empty, and the request is still sent.
    request.bearerToken = token.ok ? token.value.value_or(QString()) : QString();
    request.timeout = Platform::clock().scaled(30s);
    const HttpResponse response = co_await Http::send(std::move(request));
    // A page closed meanwhile drops the outcome.
    if (!self)
        co_return;

    const Outcome outcome = outcomeOf(variant, response);
    const int index = int(_messages.size());
    _animatedIndices.insert(index);
    _messages.append({u"model"_s, outcome.text, outcome.isErrorNote});
    // Both are set before changed, so the page removes the indicator and builds the new row as a
    // typing one in the same pass.
    _isSending = false;
    _typingIndex = index;
    emit changed();
    store();
    emit scrollRequested();
}

void PembyAiChatState::clearHistory()
{
    Platform::preferences().remove(historyKey());
    // The indices go with the messages. Left behind, they would mark new messages as animated or
    // typing, since counting starts at 0 again.
    _messages.clear();
    _animatedIndices.clear();
    _typingIndex.reset();
    emit changed();
    emit notice(NotificationType::success, variant == PembyAiVariant::Merchant
                                               ? localizedText(u"deleted", u"Deleted"_s)
                                               : localizedText(u"chatDeleted", u"Chat Deleted"_s));
}

// Bookkeeping only: the bubble that reports it already shows its end state.
void PembyAiChatState::typingFinished()
{
    _typingIndex.reset();
}

void PembyAiChatState::entranceFinished(int index)
{
    _animatedIndices.remove(index);
}
