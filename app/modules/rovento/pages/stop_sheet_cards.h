// The cards the pickup and delivery sheets are made of: the scan-phase status, the waiting time
// with its charges, the running loading (or unloading) time and the vehicle section the goods
// go into. A sheet builds them once when it opens; the two timer cards then follow the state on
// a one-second tick of their own, which runs only while the card is shown and repaints the card
// alone, so a sheet around them is never laid out again.
#pragma once

#include "modules/rovento/navigation/stop_rules.h"
#include "shared/widgets/velkaro_icons.h"

#include <QColor>
#include <QJsonObject>
#include <QPixmap>
#include <QPointer>
#include <QStaticText>
#include <QWidget>

class NavigationModalState;
class QTimer;

namespace StopSheetCards {

// The next scan and the stop's two scan times: the merchant's (`forDelivery` false) or the
// buyer's. Object name "stopStatusCard".
QWidget *scanPhaseStatusCard(NavigationModalState &state, bool light, bool forDelivery, QWidget *parent = nullptr);
// Free waiting counted down, then the chargeable time and charges. Object name "waitingTimeCard".
QWidget *waitingTimeCard(NavigationModalState &state, bool light, QWidget *parent = nullptr);
// The loading or unloading time. Object name "loadingTimerCard".
QWidget *loadingTimerCard(NavigationModalState &state, bool light, QWidget *parent = nullptr);
// What tells the section card of the pickup (goods loaded in) from the delivery's (goods
// unloaded): its texts and the colours that mark the section.
struct SectionCardLook {
    QString heading;
    QString hint;
    QColor accent;                 // the head's glyph
    QColor accentBox;              // behind the head's glyph; transparent for none
    qreal nameSize = 16;
    QColor badgeFill;
    qreal badgeRadius = 10;
    QColor targetFill;             // the target section's cell
    VelkaroIcon targetArrow;       // under the target's number
    QColor hintInk;
    QColor hintFill;
    qreal hintRadius = 12;
    qreal hintSize = 13;
    bool elevated = true;          // the card's shadow
    qreal cardRadius = 0;          // 0: the theme's corner of a large card
};
SectionCardLook pickupSectionLook();
SectionCardLook deliverySectionLook();
// Which section of the vehicle the goods go into or come out of; an empty view (object name
// "vehicleSectionCardEmpty", no height) when the order says nothing about sections. Object name
// "vehicleSectionCard", with "vehicleSectionName", "vehicleSectionBadge" (property "text") and
// "vehicleSectionStrip" (properties "cells" and "targetCell", -1 when no cell is the target).
QWidget *vehicleSectionCard(const QJsonObject &order, bool light, const SectionCardLook &look = pickupSectionLook(),
                            QWidget *parent = nullptr);

} // namespace StopSheetCards

// A timer card: painted in one piece from the state on its own tick.
class StopTimerCard : public QWidget {
    Q_OBJECT

public:
    enum class Kind { waiting, loading };
    StopTimerCard(Kind kind, NavigationModalState &state, bool light, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // What the card shows now (the waiting card's face; the loading card fills `elapsedText`).
    const StopRules::WaitingCardFace &face() const { return m_face; }
    // The face read again from the state; repaints when it changed.
    void refresh();
    // Paints so far (the benchmark and tests count them).
    int paintCount() const { return m_paintCount; }
    bool ticking() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // One text of the card, laid out once per change of its words.
    struct Line {
        QString text;
        QFont font;
        QStaticText laidOut;
    };
    enum LineSlot { lineTitle, lineSubtitle, linePill, lineElapsed, lineElapsedLabel, lineRight, lineRightLabel, lineExpiring, lineSlots };

    void paintWaiting(class QPainter &painter);
    void paintLoading(class QPainter &painter);
    // What does not change from tick to tick (the ground, the frame, the icon), drawn once per
    // size and colour.
    const QPixmap &ground(bool expired);
    void drawLine(class QPainter &painter, LineSlot slot, const QString &text, const QRectF &box, Qt::Alignment alignment);

    const Kind m_kind;
    QPointer<NavigationModalState> m_state;
    const bool m_light;
    QTimer *m_tick = nullptr;
    StopRules::WaitingCardFace m_face;
    int m_paintCount = 0;
    struct GroundKey {
        QSize size;
        qreal ratio = 0;
        QColor behind;
        bool expired = false;
        // The text sizes place the icon, the line and the bar.
        qreal titleHeight = 0, smallHeight = 0, largeHeight = 0;
        bool operator==(const GroundKey &) const = default;
    };
    // By `expired`: the waiting card makes the other one ahead, in an idle moment after a
    // paint, so the tick on which the free time runs out only copies it.
    QPixmap m_grounds[2];
    GroundKey m_groundKeys[2];
    bool m_groundAheadQueued = false;
    Line m_lines[lineSlots];
};
