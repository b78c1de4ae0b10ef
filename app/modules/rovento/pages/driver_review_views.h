// The driver's reviews as the account page shows them: a row of five stars, one review's card,
// the sheet of all reviews and the sheet of one review.
#pragma once

#include "modules/rovento/pages/kept_text_line.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QStaticText>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class RoventoAccountPage;

// Five stars in one line, the first `filled` of them filled, in amber.
class DriverStarRow final : public QWidget {
    Q_OBJECT

public:
    DriverStarRow(int filled, qreal starSize, QWidget *parent = nullptr);
    void setFilled(int filled);
    int filled() const { return m_filled; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_filled;
    qreal m_size;
};

// The reviews sheet's list: one card per review (the reviewer, the date label, the stars and the
// comment), 16 apart, painted rather than built of widgets so that hundreds of reviews open and
// scroll within a frame. A click on a card calls `open` with its review.
class DriverReviewList final : public QWidget {
    Q_OBJECT

public:
    DriverReviewList(QList<QJsonObject> reviews, std::function<void(const QJsonObject &)> open,
                     QWidget *parent = nullptr);
    ~DriverReviewList() override;

    qsizetype count() const { return m_rows.size(); }
    const QJsonObject &reviewAt(qsizetype row) const { return m_rows[row].review; }
    QString nameAt(qsizetype row) const;
    QString dateLabelAt(qsizetype row) const;
    int filledStarsAt(qsizetype row) const { return m_rows[row].stars; }
    // The rows whose text is laid out and kept now: those in view at the last paint.
    QList<qsizetype> rowsWithKeptText() const;
    // The card under `point`; -1 between cards.
    qsizetype rowAt(QPointF point) const;
    // Where the card of `row` lies, at the current width.
    QRectF cardRect(qsizetype row) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Without measuring a comment: the cards' heights are worked out at the width the list is
    // given, not at the widths a layout tries on the way.
    QSize sizeHint() const override;
    // How often the cards were laid out (a new width or text scale).
    int layoutPasses() const { return m_layoutPasses; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Row {
        QJsonObject review;
        mutable std::optional<QString> name;   // worked out when first asked for
        mutable std::optional<QString> date;
        QString comment;
        int stars = 0;
    };
    // The laid-out text of a card in view, kept while it stays in view: a scroll frame then
    // shapes only the cards that come in.
    struct RowText {
        KeptTextLine name;   // cut at the room beside the stars
        KeptTextLine date;
        QStaticText comment;   // wrapped at the card's inner width
    };
    // The fonts and inks of one paint, worked out once for all the cards it draws.
    struct CardLook;
    // The person and the stars, in icon fonts no text size changes: laid out at the first paint.
    struct CardGlyphs;
    // The card of the review at `index`, painted in its place: the reviewer in a rounded square,
    // the name over the date label, five stars, and the comment 14 below when there is one.
    void _buildReviewCard(QPainter &painter, qsizetype index, const CardLook &look) const;
    // The cards' tops and heights at `width`, worked out once per width and text scale.
    void layoutFor(int width) const;
    // The cards without their comments: no taller than the real ones, and costs no text layout.
    qreal lowerBoundHeight() const;
    // The minimum height the scroll area sizes the list by, at the current width.
    void fitMinimumHeight();
    void scheduleFit();
    // The kept text of `row`, made when the card comes into view.
    RowText &textOf(qsizetype row) const;
    // Lets go of the text of the cards outside `seen`.
    void dropTextOutside(const QRectF &seen) const;

    QList<Row> m_rows;
    QDateTime m_now;   // the dates' labels are as of the list's making
    std::function<void(const QJsonObject &)> m_open;
    mutable int m_laidOutWidth = -1;
    mutable qreal m_laidOutScale = 0;
    mutable QList<qreal> m_tops;
    mutable QList<qreal> m_heights;
    mutable qreal m_total = 0;
    mutable int m_layoutPasses = 0;
    mutable QHash<qsizetype, RowText> m_keptText;
    mutable std::unique_ptr<const CardGlyphs> m_glyphs;
    bool m_fitPending = false;
};

namespace DriverReviewViews {
// The content of the reviews sheet for `reviews` (a spinner while `loading`; the empty view
// for none); a tap on a card calls `open` with its review.
QWidget *reviewsSheetContent(const QList<QJsonObject> &reviews, bool loading,
                             std::function<void(const QJsonObject &)> open);
// The content of one review's sheet.
QWidget *reviewDetailContent(const QJsonObject &review);

// The reviews sheet over `page`, as the reviews stand now; the page's header leaves and the
// shell's sheet flag is raised while it is open.
void _showReviewsModal(RoventoAccountPage &page);
// One review's sheet over `context`, at 70 % of the window's height.
void _showReviewDetailModal(const QWidget *context, const QJsonObject &review);

} // namespace DriverReviewViews
