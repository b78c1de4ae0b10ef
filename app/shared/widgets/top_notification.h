// Short feedback after an action: a coloured banner that slides in at the top, stands a few
// seconds and slides out again.
//
//   TopNotification::success(this, tr("Saved"));
//   TopNotification::error(this, message);                      // "Error Title" headline
//   TopNotification::show(this, text, NotificationType::warning, std::chrono::seconds(2));
//
// `context` is the calling view. The banner goes on top of the area of the nearest navigator
// above it (the window's, or a desktop sheet tab's own, so a banner raised inside a tab spans
// that tab) and is as wide as that area. One banner at a time: a new one replaces the banner
// on screen at once, or waits while a banner is sliding out because its time ran out. A click
// anywhere on the banner, its close button or an upward fling sends it away early. The call
// returns at once and never fails; a context that is null or goes away shows nothing.
// Messages are shown as plain text, never as rich text.
#pragma once

#include "shared/widgets/top_notification_state.h"
#include "shared/widgets/velkaro_tap.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class QVariantAnimation;

class TopNotification {
public:
    static constexpr std::chrono::milliseconds defaultDuration{3000};

    static void show(const QWidget *context, const QString &message, NotificationType type,
                     std::chrono::milliseconds duration = defaultDuration,
                     std::optional<QString> title = std::nullopt);
    static void success(const QWidget *context, const QString &message, std::optional<QString> title = std::nullopt);
    static void error(const QWidget *context, const QString &message, std::optional<QString> title = std::nullopt);
    static void warning(const QWidget *context, const QString &message, std::optional<QString> title = std::nullopt);
    // Always headed "Information".
    static void info(const QWidget *context, const QString &message);
    // Asks the banner on screen to slide out.
    static void hide();

    // The process-wide banner state (tests look at it).
    static const TopNotificationState &state();
    // The banner on screen, or nullptr.
    static QWidget *currentBanner();
};

// The banner itself, placed by `TopNotification` in the overlay it chose. A tap anywhere on it
// (shrinking to 0.97 while pressed), a tap on its close glyph, which is a tap of its own, or an
// upward fling faster than 200 px/s sends it away.
class TopNotificationWidget final : public VelkaroTap {
    Q_OBJECT

public:
    TopNotificationWidget(QString message, NotificationType type, std::optional<QString> title,
                          std::function<void(std::function<void()>)> onRegisterDismiss, QWidget *overlay);
    ~TopNotificationWidget() override;

    const QString &message() const { return m_message; }
    NotificationType type() const { return m_type; }
    QString titleText() const;
    // The lines the message takes (at most three, the last cut with "…").
    QStringList messageLines() const { return m_lines; }
    // 0 above the overlay's top edge, 1 in place.
    qreal slideValue() const { return m_slide; }
    qreal opacity() const { return m_opacity; }
    bool isLeaving() const { return m_leaving; }
    VelkaroTap *closeButton() const { return m_closeTap; }

    // Slides up and out from where it stands; a second call restarts the exit from there.
    void dismiss();
    // Stands in place at once, with no animation (previews such as the kit gallery).
    void showStanding();

    static QColor backgroundColorFor(NotificationType type);

signals:
    // The exit animation has ended (the banner is taken away by its owner).
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class BannerFace;
    void relayout();
    void place();

    QString m_message;
    NotificationType m_type;
    std::optional<QString> m_title;
    QPointer<QWidget> m_shadow;   // a sibling in the overlay, so clicks on it reach what lies below
    QWidget *m_face;
    VelkaroTap *m_closeTap;
    QVariantAnimation *m_slideAnimation;
    QVariantAnimation *m_fadeAnimation;
    qreal m_slide = 0;
    qreal m_opacity = 0;
    bool m_leaving = false;
    QStringList m_lines;
};
