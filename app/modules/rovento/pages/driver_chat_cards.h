// The rows of the driver's messages list and what they share with the chat pages: the card of
// one conversation or group (painted in one piece, so the list's pool rebinds it cheaply), the
// partner's avatar picture, and the pulsing icon of empty chats.
#pragma once

#include "modules/rovento/messages/chat_profiles.h"
#include "modules/rovento/pages/kept_text_line.h"
#include "modules/rovento/records/driver_conversation_record.h"
#include "modules/rovento/records/driver_group_record.h"
#include "shared/widgets/velkaro_icons.h"

#include <QPointer>
#include <QWidget>

class ProfileImageView;
class QVariantAnimation;
class RoventoMessagesPageState;

namespace DriverChatCards {

// What one card shows, read from its record, its profile (when the look-up found one) and the
// page state: the title, the initials of its avatar tile, its kind badge, time and unread pill.
struct Look {
    bool isGroup = false;
    bool pinned = false;
    QString title;
    QString initials;
    QString subtitle;
    QString time;
    qint64 unread = 0;
    QString kind;            // `other_user_type` ("ravevidi", "rovento", "user", ...)
    QString pictureUrl;      // the avatar's address; empty: the initials
};
Look conversationLook(const DriverConversationRecord &conversation, const DriverChatProfile *profile, bool pinned,
                      const QString &time);
Look groupLook(const DriverGroupRecord &group, bool pinned, const QString &time);

// The card's height at `width` (the space below it included).
int heightFor(int width);
inline constexpr int spacingBelow = 10;

} // namespace DriverChatCards

// The picture of a partner or member at `size` × `size`, clipped to corners of radius 20 (a
// circle at 40): a "data:image/" address decoded from the text after its first ",", an http(s)
// address through the media loader. Nothing for any other address, for an empty one, or for
// image data that does not decode: the caller then draws its initial.
ProfileImageView *_buildAvatarImage(const QString &url, int size, QWidget *parent = nullptr);

// One card of the list; the pool binds it to any row.
class DriverChatCard final : public QWidget {
    Q_OBJECT

public:
    explicit DriverChatCard(QWidget *parent = nullptr);

    void bind(const DriverChatCards::Look &look, bool isLight);
    const DriverChatCards::Look &look() const { return m_look; }
    // The picture over the avatar tile; null while the initials show.
    ProfileImageView *avatarPicture() const { return m_picture; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placePicture();

    DriverChatCards::Look m_look;
    bool m_light = true;
    QString m_pictureUrl;
    ProfileImageView *m_picture = nullptr;
    // The card's lines as last laid out; each lays itself out again when its text, font or room
    // changes (a rebind, a resize, another text size).
    KeptTextLine m_initialsLine, m_timeLine, m_titleLine, m_badgeLine, m_subtitleLine, m_pillLine;
};

// An icon at `size` in `colour`, breathing between 0.9 and 1.1 of its size every 1.5 s (forth
// and back) for as long as it exists.
class PulsingIcon final : public QWidget {
    Q_OBJECT

public:
    PulsingIcon(VelkaroIcon icon, qreal size, QColor colour, QWidget *parent = nullptr);

    double scale() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VelkaroIcon m_icon;
    qreal m_size;
    QColor m_colour;
    QVariantAnimation *_controller;
};
