// The rows of the merchant's conversation list: the partner's avatar, one conversation's card
// (inside its pin and delete swipe actions) and the PembyAI card.
#pragma once

#include "modules/ravevidi/messenger/message_store.h"
#include "shared/widgets/velkaro_tap.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

class MessengerPageState;
class QPainter;
class PenviraLoadingIndicator;
class VelkaroSwipeAction;

// A partner's avatar, 44 × 44 in a 56 × 56 rounded frame: the business logo or the picture
// the profile look-up found, the text of an SVG avatar, or initials. Looks up a name without
// an entry once the card has been drawn (the state keeps one look-up per name).
class ConversationAvatarView final : public QWidget {
    Q_OBJECT

public:
    ConversationAvatarView(MessengerPageState *state, QString name, bool light, QWidget *parent = nullptr);

    enum class Shown { Initials, SvgText, Loading, Image, Fallback };
    Shown shown() const { return m_shown; }
    // The letters or the SVG text on the tile (empty for a picture).
    QString tileText() const { return m_text; }

    QSize sizeHint() const override { return QSize(56, 56); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void paintTile(QPainter &painter) const;

    QPointer<MessengerPageState> m_state;
    QString m_name;
    bool m_light;
    Shown m_shown = Shown::Initials;
    QString m_text;
    QString m_imageKey;
    QImage m_image;
    QPixmap m_tile;    // what paintTile drew for the look shown now
    PenviraLoadingIndicator *m_spinner;
};

// One conversation card with its swipe actions (right: pin or unpin; left: delete).
struct ConversationRowActions {
    std::function<void()> open;
    std::function<void()> togglePin;
    std::function<void()> remove;
};
VelkaroSwipeAction *buildConversationRow(MessengerPageState *state, const ConversationRecord &conversation,
                                         bool pinned, bool light, ConversationRowActions actions,
                                         QWidget *parent = nullptr);

// A conversation card's rounded tint over its row, as the card draws it where it cannot copy
// its kept picture.
void paintConversationCard(QPainter &painter, const QRectF &box, const QColor &tint);

// The entry to the PembyAI chat.
class PembyAiCard final : public VelkaroTap {
    Q_OBJECT

public:
    PembyAiCard(bool light, std::function<void()> onOpen, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_light;
};
