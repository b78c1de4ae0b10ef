// One message of the driver's chats as a bubble: its text with the time, its picture or its
// document, and the order it refers to. The picture comes through the screen's image cache (the
// one media loader); what a tap on a picture or a document does is the screen's (`ChatMediaActions`).
#pragma once

#include "shared/messages/message_record.h"

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class RemoteImageCache;
class PenviraLoadingIndicator;
class VelkaroText;

struct ChatMediaActions {
    // The picture's whole candidate list, whichever candidate is on screen.
    std::function<void(const QStringList &candidates)> showImage;
    std::function<void(const QString &address, const QString &title)> openPdf;
};

// The picture of an image message, at most 240 × 240, covering its box; a spinner while the
// first candidate that loads is looked for, a red "Image Unavailable" box when none does, and
// an "Image Not Available" box (no tap) when the message names no address.
class ChatImageBody final : public QWidget {
    Q_OBJECT

public:
    enum class Shown { Loading, Image, Unavailable, NoAddress };
    ChatImageBody(RemoteImageCache *images, const MessageRecord &message, ChatMediaActions actions,
                  QWidget *parent = nullptr);
    Shown shown() const { return m_shown; }
    const QStringList &candidates() const { return m_candidates; }
    // Opens the viewer as a tap does (nothing without an address).
    void activate();

    QSize sizeHint() const override { return QSize(240, 240); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QPointer<RemoteImageCache> m_images;
    QStringList m_candidates;
    ChatMediaActions m_actions;
    Shown m_shown = Shown::Loading;
    QImage m_image;
    PenviraLoadingIndicator *m_spinner = nullptr;
    VelkaroText *m_label = nullptr;
};

// The body of a document message: a badge, the title over "Tap To Open Pdf", a chevron; a tap
// opens the document when the message names one.
class ChatPdfBody final : public QWidget {
    Q_OBJECT

public:
    ChatPdfBody(const MessageRecord &message, QColor textColour, ChatMediaActions actions, QWidget *parent = nullptr);
    QString address() const { return m_address; }
    QString title() const { return m_title; }
    void activate();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_address;
    QString m_title;
    ChatMediaActions m_actions;
};

// The driver chat's bubble: own messages at the right (filled: black with white text in light
// mode, white with black text in dark mode), the partner's at the left without a fill.
class ChatMessageBubble final : public QWidget {
    Q_OBJECT

public:
    ChatMessageBubble(RemoteImageCache *images, const MessageRecord &message, bool own, bool light,
                      ChatMediaActions actions, QWidget *parent = nullptr);
    bool isOwn() const { return m_own; }
    // "text", "image" or "pdf".
    QString contentKind() const { return m_kind; }

private:
    bool m_own;
    QString m_kind;
};

// The text colour of a bubble, and its fill (transparent for the partner's).
QColor chatBubbleInk(bool own, bool light);
QColor chatBubbleFill(bool own, bool light);

// Fades `row` in and slides it 30 px into place (from the right for own messages) over 300 ms
// plus 50 ms per position, at most 500 ms, on an ease-out cubic curve.
void playChatBubbleEntrance(QWidget *row, bool own, int position);
