/*
 * Builds the two review sheets of the account page and paints their cards and star rows. The list
 * sheet holds one DriverReviewList in a scroll area, and a click there finds its card by position
 * and opens the second sheet with that review. The list has no child widgets: layoutFor works out
 * each card's top and height for one width and text scale, and painting, hit testing and sizing
 * read those arrays. Laid-out text is kept for the cards in view and dropped at the end of each
 * paint. Resizing sets a cheap minimum height first and queues the exact one, so comments are
 * measured once the width has settled.
 */
#include "modules/rovento/pages/driver_review_views.h"

#include "modules/ravevidi/account/account_rows.h"
#include "modules/rovento/account/account_rules.h"
#include "modules/rovento/pages/driver_account_icons.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "modules/rovento/records/driver_review_record.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHash>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

using AccentColors::amber500;

// Shared by the painted cards and the comment block of the detail sheet, so both stand on the same
// faint ink.
QColor reviewCardGround(const QWidget *context)
{
    return VelkaroTheme::inkAt(context, 0.04);
}

// The two colours go in as functions of a widget and not as fixed colours, so they are worked out
// from the theme of the widget they are asked for.
QWidget *reviewIconSquare(VelkaroIcon icon, qreal iconSize, int side, QWidget *parent)
{
    auto *square = new AccountRows::FilledBox([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.06); },
                                              12, parent);
    square->setIcon(icon, iconSize, [](const QWidget *context) { return VelkaroTheme::inkAt(context, 1); });
    square->setFixedSize(side, side);
    return square;
}

// A review without a customer name gets the localized word for an anonymous customer, so callers
// need no empty case.
QString reviewerName(const QJsonObject &review)
{
    return DriverReviewRecord::customerName(review).value_or(localizedText(u"anonymousCustomer", u"Anonymous"_s));
}

// Asks the shared star rule about each of the five positions and counts the yes answers. The
// result is therefore between 0 and 5 for any rating, and how a fraction is rounded is decided in
// AccountRules alone.
int reviewFilledStars(double rating)
{
    int filled = 0;
    for (int i = 0; i < 5; ++i)
        filled += AccountRules::reviewStarFilled(i, rating) ? 1 : 0;
    return filled;
}

// A window-tall box for the sheets: the window of `context`, else the screen's.
int reviewWindowHeight(const QWidget *context)
{
    // A null context and a window that has no height yet both end at the fallback of 900, so the
    // shares taken of this height are never zero.
    const QWidget *window = context ? context->window() : nullptr;
    return window && window->height() > 0 ? window->height() : 900;
}

} // namespace

// The count is clamped here and in setFilled, so the paint can rely on a value from 0 to 5.
DriverStarRow::DriverStarRow(int filled, qreal starSize, QWidget *parent)
    : QWidget(parent), m_filled(std::clamp(filled, 0, 5)), m_size(starSize)
{
    // Clicks go through to the widget behind the stars, which are for display only.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // With a fixed policy a layout gives the row exactly its size hint, which is the room the five
    // glyphs are painted in.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DriverStarRow::setFilled(int filled)
{
    // Clamped before it is compared: on a full row a call with 7 becomes 5, equals what is shown
    // and causes no repaint.
    filled = std::clamp(filled, 0, 5);
    if (filled == m_filled)
        return;
    m_filled = filled;
    // A repaint is enough, because the size depends on the star size and not on how many are
    // filled.
    update();
}

QSize DriverStarRow::sizeHint() const
{
    // Five square cells side by side, rounded up so that a fractional star size is not cut: 32
    // gives 160 by 32, and 20.5 gives 103 by 21.
    return QSize(int(std::ceil(m_size * 5)), int(std::ceil(m_size)));
}

void DriverStarRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(VelkaroTheme::iconFont(m_size));
    painter.setPen(amber500);
    for (int i = 0; i < 5; ++i) {
        // With 3 filled, positions 0 to 2 take the solid star and 3 and 4 the outlined one. Both
        // come from the icon font at the same size, so the cells line up.
        const VelkaroIcon glyph = i < m_filled ? VelkaroIcons::star : DriverAccountIcons::starBorder;
        painter.drawText(QRectF(i * m_size, 0, m_size, m_size), Qt::AlignCenter, glyph.text());
    }
}

namespace {

// These four measures are read by layoutFor as well as by the card's painting. The two must agree,
// or text would be drawn outside the height reserved for it.
constexpr qreal reviewCardPadding = 16;
constexpr qreal reviewCardGap = 16;
constexpr qreal reviewHeaderHeight = 44;
constexpr qreal reviewCommentGap = 14;

QFont reviewNameFont() { return VelkaroTheme::font(16, 700); }
QFont reviewDateFont() { return VelkaroTheme::font(13, 400); }
QFont reviewCommentFont() { return VelkaroTheme::font(15, 400); }

// A card's height without its comment.
qreal reviewBareCardHeight()
{
    // Top and bottom padding plus the taller of the icon square and the two text lines. With lines
    // of 20 and 16 the text needs 38, the square's 44 wins and the card is 76 high; at a large
    // text scale the lines win and the card grows.
    return 2 * reviewCardPadding
        + std::max(reviewHeaderHeight, QFontMetricsF(reviewNameFont()).height() + QFontMetricsF(reviewDateFont()).height() + 2);
}

} // namespace

// Takes the reviews by value so that they can be moved into the rows. Comment and stars are read
// now because layout and paint need them for each card; name and date wait until a card is first
// drawn or asked about.
DriverReviewList::DriverReviewList(QList<QJsonObject> reviews, std::function<void(const QJsonObject &)> open,
                                   QWidget *parent)
    : QWidget(parent), m_open(std::move(open))
{
    // The gaps between the cards are not painted and the cards' own ground is translucent, so Qt
    // has to provide what lies behind the list.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setCursor(Qt::PointingHandCursor);
    // One moment is used for all date labels, so a label made later, while scrolling, is counted
    // from the same time as the first ones.
    m_now = Platform::clock().now();
    m_rows.reserve(reviews.size());
    for (QJsonObject &review : reviews) {
        Row row;
        row.comment = DriverReviewRecord::comment(review);
        row.stars = reviewFilledStars(DriverReviewRecord::rating(review));
        // Moved last: the comment and the rating above are read from the review before it is
        // handed to the row.
        row.review = std::move(review);
        m_rows.append(std::move(row));
    }
}

QString DriverReviewList::nameAt(qsizetype row) const
{
    const Row &entry = m_rows[row];
    // The name is worked out at the first request and then kept in the row, so a long list pays
    // only for the cards that are reached. The cache is mutable because painting goes through
    // const methods.
    if (!entry.name)
        entry.name = reviewerName(entry.review);
    return *entry.name;
}

QString DriverReviewList::dateLabelAt(qsizetype row) const
{
    const Row &entry = m_rows[row];
    // Kept after the first request like the name. It is measured against m_now and not the current
    // clock, so asking late or early gives the same label.
    if (!entry.date)
        entry.date = AccountRules::reviewDateLabelOf(entry.review, m_now, AppSettings::instance());
    return *entry.date;
}

// Fills m_tops and m_heights for one width. Only the last width is remembered, so a heightForWidth
// call for another width replaces the layout; that is why cardRect, rowAt and paintEvent each
// begin with layoutFor(width()). Code that reads the arrays without doing so may see the positions
// of a different width or none at all.
void DriverReviewList::layoutFor(int width) const
{
    const qreal scale = VelkaroTheme::textScale();
    // The text scale is part of the key because it changes the line heights while the width stays
    // the same.
    if (width == m_laidOutWidth && scale == m_laidOutScale)
        return;
    m_laidOutWidth = width;
    m_laidOutScale = scale;
    ++m_layoutPasses;
    m_tops.resize(m_rows.size());
    m_heights.resize(m_rows.size());
    // Kept at 1 or more: a width of 20 would give 20 - 32 = -12, and a negative text width tells
    // QStaticText not to wrap at all, which would measure a long comment as one line.
    const qreal textWidth = std::max<qreal>(1, width - 2 * reviewCardPadding);
    // Equal comments wrap alike: each distinct text is measured once.
    QHash<QString, qreal> measured;
    // The same for each card, since the name and the date take one line each; only the comment
    // makes heights differ.
    const qreal cardHeight = reviewBareCardHeight();
    qreal y = 0;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        qreal height = cardHeight;
        const QString &text = m_rows[i].comment;
        if (!text.isEmpty()) {
            auto found = measured.constFind(text);
            if (found == measured.cend())
            {
                // Measured with the same format, width and font the painting uses, so the reserved
                // height is the height the drawn comment takes. Plain text also keeps markup typed
                // in a comment from being interpreted.
                QStaticText wrapped(text);
                wrapped.setTextFormat(Qt::PlainText);
                wrapped.setTextWidth(textWidth);
                wrapped.prepare(QTransform(), reviewCommentFont());
                found = measured.insert(text, wrapped.size().height());
            }
            height += reviewCommentGap + *found;
        }
        m_tops[i] = y;
        m_heights[i] = height;
        // Two cards of 76 without comments get the tops 0 and 92. The tops rise strictly, which
        // the binary searches in rowAt and paintEvent depend on.
        y += height + reviewCardGap;
    }
    // The loop adds a gap after each card, so the one after the last is taken off: for the two
    // cards above, 184 - 16 = 168. An empty list has no gap to take off and is 0 high.
    m_total = m_rows.isEmpty() ? 0 : y - reviewCardGap;
}

int DriverReviewList::heightForWidth(int width) const
{
    layoutFor(width);
    return int(std::ceil(m_total));
}

// Three cards of 76 give 3 * 92 - 16 = 260. Comments can only add to this, so a minimum height set
// from it never has to shrink when the real height for that width arrives.
qreal DriverReviewList::lowerBoundHeight() const
{
    if (m_rows.isEmpty())
        return 0;
    return qreal(m_rows.size()) * (reviewBareCardHeight() + reviewCardGap) - reviewCardGap;
}

QSize DriverReviewList::sizeHint() const
{
    // Laid out already at this width: the real height; else one that needs no text laid out (the
    // scroll area around the list bounds its hint to a few lines anyway).
    const bool current = m_laidOutWidth == width() && m_laidOutScale == VelkaroTheme::textScale();
    return QSize(400, int(std::ceil(current ? m_total : lowerBoundHeight())));
}

QRectF DriverReviewList::cardRect(qsizetype row) const
{
    // Lays out first, so the answer is right even before the first paint. A row outside the list
    // gives an empty rectangle.
    layoutFor(width());
    if (row < 0 || row >= m_rows.size())
        return {};
    return QRectF(0, m_tops[row], width(), m_heights[row]);
}

qsizetype DriverReviewList::rowAt(QPointF point) const
{
    layoutFor(width());
    // Finds the first card that starts below the point; the one before it is the only candidate.
    // With tops 0 and 92 and a height of 76, y = 80 leads to row 0, but 80 lies past its bottom,
    // so the point is in the gap and the answer is -1.
    const auto after = std::upper_bound(m_tops.cbegin(), m_tops.cend(), point.y());
    const qsizetype row = qsizetype(after - m_tops.cbegin()) - 1;
    // Row -1 comes from an empty list or a point above the first card, and is tested first so that
    // the arrays are not read with it.
    if (row < 0 || point.y() > m_tops[row] + m_heights[row])
        return -1;
    return row;
}

void DriverReviewList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The scroll area sizes its content by the minimum height: the cards' height at this width.
    // A width the cards are not laid out at yet gets the cheap lower bound first and the real
    // height once the resizes of this layout pass are over: a sheet that opens tries a width
    // without the scroll bar, then one with it, and only the last is measured.
    if (m_laidOutWidth == width() && m_laidOutScale == VelkaroTheme::textScale()) {
        // The heights for this width are known already, so the exact minimum costs nothing and
        // needs no queued call.
        fitMinimumHeight();
        return;
    }
    const int bound = int(std::ceil(lowerBoundHeight()));
    // Only ever raised here: a minimum left from an earlier width stays until the queued fit puts
    // the exact value in its place, which avoids a jump down and up again.
    if (minimumHeight() < bound)
        setMinimumHeight(bound);
    scheduleFit();
}

// Folds the resizes of one layout pass into a single measurement. The queued call has the list as
// its context object, so Qt drops it if the list is destroyed before it runs.
void DriverReviewList::scheduleFit()
{
    if (m_fitPending)
        return;
    m_fitPending = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the fit, because setting the minimum height can resize the list again,
        // and a resize to a new width must be able to queue its own fit.
        m_fitPending = false;
        fitMinimumHeight();
    }, Qt::QueuedConnection);
}

void DriverReviewList::fitMinimumHeight()
{
    // Uses the width at the time the call runs, not the one that queued it, so the last width of
    // the pass is the one measured.
    const int needed = heightForWidth(width());
    if (minimumHeight() != needed)
        setMinimumHeight(needed);
}

void DriverReviewList::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        // No widget has the width -1, so the next layoutFor measures again even though width and
        // text scale may be unchanged.
        m_laidOutWidth = -1;
        scheduleFit();
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

namespace {

// A glyph laid out once, and where it stands when centred in a box of `side`.
struct CentredGlyph {
    // Lays the glyph out at once and works out its offset in the box: a glyph 22 wide and 22 high
    // in a side of 44 is drawn 11 in from the left and from the top. Drawing is then one addition
    // and no text layout.
    CentredGlyph(const QString &text, const QFont &font, qreal side) : glyph(text)
    {
        glyph.setTextFormat(Qt::PlainText);
        glyph.prepare(QTransform(), font);
        const QFontMetricsF metrics(font);
        offset = QPointF((side - metrics.horizontalAdvance(text)) / 2, (side - metrics.height()) / 2);
    }
    // The painter must already carry the font the glyph was prepared with, as drawStaticText uses
    // the painter's font and would lay the text out again for another one.
    void draw(QPainter &painter, QPointF boxTopLeft) const { painter.drawStaticText(boxTopLeft + offset, glyph); }

    QStaticText glyph;
    QPointF offset;
};

} // namespace

struct DriverReviewList::CardGlyphs {
    // The fonts are declared before the glyphs because members are initialised in order of
    // declaration and the glyphs are laid out with them.
    QFont personFont = VelkaroTheme::iconFont(22);
    QFont starFont = VelkaroTheme::iconFont(20);
    CentredGlyph person{VelkaroIcons::person.text(), personFont, reviewHeaderHeight};
    CentredGlyph star{VelkaroIcons::star.text(), starFont, 20};
    CentredGlyph starBorder{DriverAccountIcons::starBorder.text(), starFont, 20};
};

// Defined here, below CardGlyphs, because the unique_ptr in the list can only delete a complete
// type and the header merely declares it.
DriverReviewList::~DriverReviewList() = default;

struct DriverReviewList::CardLook {
    explicit CardLook(const CardGlyphs &glyphs) : glyphs(glyphs) {}
    // A reference to glyphs the list owns. A look lives for one paint only, so it cannot outlast
    // them.
    const CardGlyphs &glyphs;
    QFont nameFont = reviewNameFont();
    QFont dateFont = reviewDateFont();
    QFont commentFont = reviewCommentFont();
    // Built from nameFont and therefore declared after it; the date height below depends on
    // dateFont in the same way.
    QFontMetricsF nameMetrics{nameFont};
    qreal dateHeight = QFontMetricsF(dateFont).height();
    // The five colours start invalid and are set in paintEvent, which has the widget the theme is
    // asked for.
    QColor ground;
    QColor square;
    QColor ink;
    QColor dateInk;
    QColor commentInk;
};

// Draws the cards that touch the exposed area. Colours and fonts are looked up again for each
// paint, so a theme change needs no cache cleared.
void DriverReviewList::paintEvent(QPaintEvent *event)
{
    layoutFor(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF exposed = event->rect();
    if (!m_glyphs)
        m_glyphs = std::make_unique<const CardGlyphs>();
    CardLook look(*m_glyphs);
    look.ground = reviewCardGround(this);
    look.square = VelkaroTheme::inkAt(this, 0.06);
    look.ink = VelkaroTheme::inkAt(this, 1);
    look.dateInk = VelkaroTheme::inkAt(this, 0.5);
    look.commentInk = VelkaroTheme::inkAt(this, 0.8);
    // The last card that starts at or above the exposed top may still reach into it, so painting
    // begins there. With tops 0, 92 and 184 and an exposed top of 100, the search stops at index 2
    // and the first card is 1. The max covers an exposed area above the first card.
    const qsizetype first =
        std::max<qsizetype>(0, qsizetype(std::upper_bound(m_tops.cbegin(), m_tops.cend(), exposed.top()) - m_tops.cbegin()) - 1);
    for (qsizetype i = first; i < m_rows.size() && m_tops[i] <= exposed.bottom(); ++i)
        _buildReviewCard(painter, i, look);
    // In view is what the scroll area's viewport shows of the list; painted into a picture
    // off screen (as a sheet's slide does) the cards still count as in view.
    const QWidget *view = parentWidget();
    // The visible part is worked out from positions: a list at y = -300 in a viewport 500 high
    // shows 300 to 800 of itself. The exposed area would not do here, since a scroll often
    // repaints only a thin strip and the text of the other visible cards would be thrown away.
    dropTextOutside(view ? QRectF(rect()) & QRectF(QPointF(-pos()), QSizeF(view->size())) : QRectF(rect()));
}

QList<qsizetype> DriverReviewList::rowsWithKeptText() const
{
    QList<qsizetype> rows = m_keptText.keys();
    // The keys of a hash come in no fixed order, so they are sorted for the caller.
    std::sort(rows.begin(), rows.end());
    return rows;
}

DriverReviewList::RowText &DriverReviewList::textOf(qsizetype row) const
{
    // Looking up a missing row inserts an empty entry. The reference stays valid only until the
    // hash changes, so nothing that adds or removes kept text may run while a card is being
    // painted.
    return m_keptText[row];
}

void DriverReviewList::dropTextOutside(const QRectF &seen) const
{
    for (auto it = m_keptText.begin(); it != m_keptText.end();) {
        const qsizetype row = it.key();
        // A card touching the edge counts as in view, as it does in the paint loop, so a card just
        // drawn at the border keeps its text. The size check comes first so that a row without a
        // position is dropped and not read.
        const bool inView = row < m_tops.size() && m_tops[row] <= seen.bottom() && m_tops[row] + m_heights[row] >= seen.top();
        // Erasing returns the next entry, so the walk goes on without using an iterator that is no
        // longer valid.
        it = inView ? std::next(it) : m_keptText.erase(it);
    }
}

// Paints from the positions of the last layoutFor, so paintEvent must have laid out for the
// current width. The painter's pen, brush and font are set before each use and not restored, so
// the order of the steps matters.
void DriverReviewList::_buildReviewCard(QPainter &painter, qsizetype index, const CardLook &look) const
{
    const Row &row = m_rows[index];
    const QRectF card(0, m_tops[index], width(), m_heights[index]);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.ground);
    VelkaroPaint::drawRoundedRect(painter, card, VelkaroTheme::borderRadiusLarge, VelkaroTheme::borderRadiusLarge);
    const QRectF inner = card.adjusted(reviewCardPadding, reviewCardPadding, -reviewCardPadding, -reviewCardPadding);
    const QRectF square(inner.left(), inner.top(), reviewHeaderHeight, reviewHeaderHeight);
    painter.setBrush(look.square);
    VelkaroPaint::drawRoundedRect(painter, square, 12, 12);
    painter.setPen(look.ink);
    painter.setFont(look.glyphs.personFont);
    look.glyphs.person.draw(painter, square.topLeft());
    const qreal starsWidth = 5 * 20;
    // The middle column is what the square, the stars and a gap of 12 on either side leave over.
    // In a list 400 wide the inner width is 368, so the texts get 368 - 44 - 24 - 100 = 200, from
    // 72 to 272, and the stars start at 284.
    const QRectF texts(square.right() + 12, inner.top(), inner.width() - reviewHeaderHeight - 24 - starsWidth,
                       reviewHeaderHeight);
    const qreal nameHeight = look.nameMetrics.height();
    const qreal lines = nameHeight + 2 + look.dateHeight;
    // Centres name and date as one block beside the square: lines of 20 and 16 with 2 between make
    // 38, so the block starts 3 below the top of the 44 high header.
    const qreal top = texts.top() + (texts.height() - lines) / 2;
    RowText &text = textOf(index);
    // Each line fills its box's height: its top is the box's top.
    text.name.prepare(nameAt(index), look.nameFont, texts.width());
    text.name.draw(painter, QRectF(texts.left(), top, texts.width(), nameHeight), Qt::AlignLeft);
    painter.setPen(look.dateInk);
    text.date.prepare(dateLabelAt(index), look.dateFont);
    // A label wider than its box is cut at the box, as the name is cut before it.
    text.date.draw(painter, QRectF(texts.left(), top + nameHeight + 2, texts.width(), look.dateHeight), Qt::AlignLeft);
    painter.setFont(look.glyphs.starFont);
    painter.setPen(AccentColors::amber500);
    for (int s = 0; s < 5; ++s) {
        // The stars are placed from the right edge, so they form a straight column down the list
        // however long the names are. Each cell is 20 high and sits 12 below the header's top.
        const QPointF star(inner.right() - starsWidth + s * 20, inner.top() + (reviewHeaderHeight - 20) / 2);
        (s < row.stars ? look.glyphs.star : look.glyphs.starBorder).draw(painter, star);
    }
    // Matches layoutFor, which adds neither the comment's height nor the gap for an empty comment.
    if (row.comment.isEmpty())
        return;
    painter.setFont(look.commentFont);
    painter.setPen(look.commentInk);
    // A new text size is a new font, which the static text lays itself out again for.
    if (text.comment.text() != row.comment || text.comment.textWidth() != inner.width()) {
        // Made again only when the card has just come into view or the inner width has changed;
        // otherwise the lines wrapped by an earlier paint are drawn as they are.
        text.comment = QStaticText(row.comment);
        text.comment.setTextFormat(Qt::PlainText);
        text.comment.setTextWidth(inner.width());
        text.comment.prepare(QTransform(), look.commentFont);
    }
    // Starts 58 below the inner top, the header's 44 and the gap of 14.
    painter.drawStaticText(QPointF(inner.left(), inner.top() + reviewHeaderHeight + reviewCommentGap), text.comment);
}

void DriverReviewList::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // Only the left button opens a review. The card is chosen by where the button is released, and
    // a release in a gap does nothing.
    if (event->button() != Qt::LeftButton)
        return;
    const qsizetype row = rowAt(event->position());
    if (row >= 0 && m_open)
        m_open(m_rows[row].review);
}

namespace DriverReviewViews {

// Chooses one of three bodies under the same title. Loading is tested first, so the spinner shows
// even when some reviews are already there. The `open` callback is used only when there are cards.
QWidget *reviewsSheetContent(const QList<QJsonObject> &reviews, bool loading,
                             std::function<void(const QJsonObject &)> open)
{
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::sheetColumn(u"driverReviewsSheet"_s, &column);
    VelkaroText *title = new VelkaroText(localizedText(u"customerReviews", u"Customer Reviews"_s),
                                         VelkaroText::inkStyle(28, 700), content);
    title->setObjectName(u"driverReviewsTitle"_s);
    column->addWidget(title);
    if (loading) {
        column->addStretch();
        column->addWidget(new PenviraLoadingIndicator(80, content), 0, Qt::AlignCenter);
        column->addStretch();
        return content;
    }
    if (reviews.isEmpty()) {
        auto *empty = new QWidget(content);
        empty->setObjectName(u"driverReviewsEmpty"_s);
        auto *emptyColumn = new QVBoxLayout(empty);
        emptyColumn->setSpacing(8);
        auto *bubble = new VelkaroIconView(VelkaroIcons::chatBubble, 64, empty);
        bubble->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.3); });
        emptyColumn->addWidget(bubble, 0, Qt::AlignHCenter);
        VelkaroText *none = AccountRows::text(localizedText(u"noReviewsYet", u"No reviews yet"_s), 18, 600, 1, empty);
        VelkaroText *later = AccountRows::text(
            localizedText(u"customerReviewsWillAppearHere", u"Customer reviews will appear here"_s), 14, 400, 0.6, empty);
        // Both lines get the same centring, so they stand under the bubble at whatever width the
        // sheet has.
        for (VelkaroText *text : {none, later}) {
            text->setAlignment(Qt::AlignCenter);
            emptyColumn->addWidget(text);
        }
        // Equal stretches above and below keep the block in the middle of a sheet that is taller
        // than it needs.
        column->addStretch();
        column->addWidget(empty);
        column->addStretch();
        return content;
    }
    auto *scroll = new QScrollArea(content);
    scroll->setObjectName(u"driverReviewsList"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list take the viewport's width, while the minimum height the list sets on itself
    // decides how far it scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget hands it to the scroll area, which then owns it.
    auto *list = new DriverReviewList(reviews, std::move(open));
    list->setObjectName(u"driverReviewCards"_s);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    return content;
}

// Everything sits in a scrolling body, so a long comment stays readable although the sheet's
// height is capped.
QWidget *reviewDetailContent(const QJsonObject &review)
{
    QVBoxLayout *outer = nullptr;
    QWidget *content = AccountRows::sheetColumn(u"driverReviewDetail"_s, &outer);
    auto *scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 0, 24, 32);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(reviewIconSquare(VelkaroIcons::chatBubble, 32, 56, body));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(AccountRows::text(localizedText(u"customerReview", u"Customer Review"_s), 20, 700, 1, body));
    // A review without a creation time simply has no date line; the title then stands alone beside
    // the icon.
    if (const std::optional<QDateTime> created = DriverReviewRecord::createdAt(review)) {
        VelkaroText *date = AccountRows::text(AppSettings::instance().formatDate(*created), 14, 400, 0.6, body);
        date->setObjectName(u"driverReviewDetailDate"_s);
        titles->addWidget(date);
    }
    header->addLayout(titles, 1);
    column->addLayout(header);
    column->addSpacing(32);

    // The number and the stars below come from the same review but by separate rules: the text
    // from DriverReviewRecord, the filled stars from the count the list also uses, so list and
    // detail show the same stars.
    VelkaroText *rating = AccountRows::text(DriverReviewRecord::ratingText(review), 48, 700, 1, body);
    rating->setObjectName(u"driverReviewDetailRating"_s);
    rating->setAlignment(Qt::AlignCenter);
    column->addWidget(rating);
    auto *stars = new DriverStarRow(reviewFilledStars(DriverReviewRecord::rating(review)), 32, body);
    stars->setObjectName(u"driverReviewDetailStars"_s);
    column->addWidget(stars, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    auto *who = new QHBoxLayout;
    who->setSpacing(8);
    who->addWidget(new VelkaroIconView(VelkaroIcons::person, 20, body));
    VelkaroText *name = AccountRows::text(reviewerName(review), 16, 600, 1, body);
    name->setObjectName(u"driverReviewDetailName"_s);
    who->addWidget(name, 1);
    column->addLayout(who);

    const QString comment = DriverReviewRecord::comment(review);
    // The whole block, heading included, is left out when there is no comment, so no empty box
    // appears.
    if (!comment.isEmpty()) {
        column->addSpacing(24);
        auto *block = new AccountRows::FilledBox(reviewCardGround, 16, body);
        auto *blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(16, 16, 16, 16);
        blockColumn->setSpacing(0);
        auto *label = new QHBoxLayout;
        label->setSpacing(6);
        label->addWidget(new VelkaroIconView(DriverAccountIcons::formatQuote, 18, block));
        label->addWidget(new VelkaroText(localizedText(u"review", u"Review"_s), [](const QWidget *context) {
            return VelkaroTextStyle{13, 600, 0.5, VelkaroTheme::inkAt(context, 0.6)};
        }, block), 1);
        blockColumn->addLayout(label);
        blockColumn->addSpacing(12);
        VelkaroText *text = AccountRows::text(comment, 15, 400, 1, block);
        text->setObjectName(u"driverReviewDetailComment"_s);
        text->setWordWrap(true);
        blockColumn->addWidget(text);
        column->addWidget(block);
    }
    // Takes up the spare height, so a short review stays at the top.
    column->addStretch();
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    return content;
}

void _showReviewsModal(RoventoAccountPage &page)
{
    RoventoAccountPageState *state = page.state();
    // The callback lives in the sheet's content and may run after the page is gone, so it holds a
    // guarded pointer and does nothing then.
    QPointer<RoventoAccountPage> target(&page);
    // The sheet shows the reviews as they are now; a later answer shows at the next opening.
    QWidget *content = reviewsSheetContent(state->_reviews, state->_isLoadingReviews, [target](const QJsonObject &review) {
        if (target)
            _showReviewDetailModal(target, review);
    });
    SheetOptions options;
    options.maxHeight = reviewWindowHeight(&page);
    // The content asks for at least 0.8 of the window, so the sheet opens at much the same height
    // while loading, empty or full. In a window 1000 high it is between 800 and 1000.
    content->setMinimumHeight(int(reviewWindowHeight(&page) * 0.8));
    // Passes what the sheet's show returns to the page state, so the state follows this sheet for
    // as long as it is open.
    state->whileSheetOpen(VelkaroBottomSheet::show(&page, content, options), RoventoAccountPageState::SheetConvention::large);
}

void _showReviewDetailModal(const QWidget *context, const QJsonObject &review)
{
    QWidget *content = reviewDetailContent(review);
    SheetOptions options;
    options.maxHeight = reviewWindowHeight(context) * 0.7;
    // Lies below the limit of 0.7 set above: in a window 1000 high the content takes at least 600
    // and at most 700, and a longer comment scrolls.
    content->setMinimumHeight(int(reviewWindowHeight(context) * 0.6));
    VelkaroBottomSheet::show(context, content, options);
}

} // namespace DriverReviewViews
