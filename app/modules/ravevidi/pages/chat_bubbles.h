// One row of the merchant's chat view: the sender's avatar and the bubble with its text,
// image or PDF, the time under it and, for a message sent from this view, whether it went out.
#pragma once

#include "modules/ravevidi/messenger/chat_view_state.h"

#include <QWidget>

class QPainter;
class SelectableMessageText;
class VelkaroText;

// The first letter of a name, upper-cased, on a small gradient or blue disc.
class ChatAvatar final : public QWidget {
    Q_OBJECT

public:
    enum class Look { Partner, Own };
    ChatAvatar(const QString &name, Look look, int side, qreal radius, qreal fontSize, QWidget *parent = nullptr);
    QString letter() const { return m_letter; }
    void setName(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintDisc(QPainter &painter) const;

    QString m_letter;
    Look m_look;
    qreal m_radius;
    qreal m_fontSize;
};

// The picture of an image message: the first of its addresses that loads, 200 high and as
// wide as the bubble; a spinner while it loads and a photo glyph when none does.
class ChatImagePreview final : public QWidget {
    Q_OBJECT

public:
    enum class Shown { Loading, Image, Missing };
    ChatImagePreview(RemoteImageCache *images, QStringList candidates, QWidget *parent = nullptr);
    Shown shown() const { return m_shown; }

    QSize sizeHint() const override { return QSize(420, 200); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QPointer<RemoteImageCache> m_images;
    QStringList m_candidates;
    Shown m_shown = Shown::Loading;
    QImage m_image;
    QWidget *m_spinner;
};

class ChatBubbleRow final : public QWidget {
    Q_OBJECT

public:
    ChatBubbleRow(ChatViewPageState *state, const ChatViewPageState::Line &line, bool light, QWidget *parent = nullptr);

    quint64 localKey() const { return m_localKey; }
    bool isOwn() const { return m_own; }
    // What the bubble holds: "text", "image" or "pdf".
    QString contentKind() const { return m_kind; }
    void setDelivery(ChatViewPageState::Delivery delivery);
    // The kind of row `line` needs for a row built once to show it and then others: a text
    // message's, by side, look and whether it has a status line; empty for a picture or a
    // document (built for that message alone).
    static QString recycleKind(const ChatViewPageState *state, const ChatViewPageState::Line &line, bool light);
    // Shows `line` in this row, built for another message of the same kind (false: it is not).
    bool showLine(const ChatViewPageState *state, const ChatViewPageState::Line &line, bool light);
    // What a row's height is estimated from, read from the fonts once per layout.
    struct Metrics {
        int lineSpacing = 0;
        int averageCharWidth = 1;
        int timeLine = 0;
        static Metrics current();
    };
    // About the height of the row of `line` at `width`, before one is built (a long chat is
    // laid out by it until its bubbles come near the view).
    static int estimatedHeight(const ChatViewPageState::Line &line, int width, const Metrics &metrics);

private:
    quint64 m_localKey;
    bool m_own;
    QString m_kind;
    QString m_recycleKind;
    QWidget *m_bubble = nullptr;
    SelectableMessageText *m_body = nullptr;
    ChatAvatar *m_avatar = nullptr;
    VelkaroText *m_status = nullptr;
};
