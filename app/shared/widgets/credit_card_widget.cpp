/*
 * Draws payment cards and bank accounts as dark, card-shaped faces. PaymentCardFace::paintEvent
 * paints the body and border, clips to the inside, adds the pattern and the light effects, and
 * then hands the same painter and the padded rectangle to the subclass's paintContent. Both
 * subclasses build their layout from two ends: a chip or icon and a badge hang from the top, while
 * a row of captioned values stands on the bottom with the card number placed above it. Text is
 * measured anew in each paint, so widths follow the current fonts, and the less important texts
 * give way with an ellipsis.
 */
#include "shared/widgets/credit_card_widget.h"

#include "shared/widgets/box_shadow.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

constexpr qreal cornerRadius = 18;
// Left, top, right, bottom: a face 340 wide leaves 296 for its content.
constexpr QMarginsF padding(22, 20, 22, 20);
const QColor bodyColour(0xFF0A0A0Au);

// --- text --------------------------------------------------------------------------------

struct TextStyle {
    qreal size;
    int weight;
    qreal letterSpacing;
    QColor colour;
    bool monospaced = false;
};

QFont fontOf(const QWidget *, const TextStyle &style)
{
    QFont font = VelkaroTheme::font(style.size, style.weight, style.letterSpacing);
    if (style.monospaced) {
        // Only the families are replaced, so size, weight and letter spacing still come from the
        // theme. The style hint steers the fallback when neither family is installed.
        font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
        font.setStyleHint(QFont::Monospace);
    }
    return font;
}

// Lines are exactly as high as their font size (a line height of 1), the baseline placed the
// way the font shares ascent and descent.
qreal baselineIn(const QFontMetricsF &metrics, qreal top, qreal lineHeight)
{
    // With ascent 15, descent 5 and a line height of 10, the baseline lies 7.5 below the top.
    return top + lineHeight * metrics.ascent() / (metrics.ascent() + metrics.descent());
}

// The font's size in logical pixels (the theme sizes its fonts in points at 96 per inch).
qreal lineHeightOf(const QFont &font)
{
    // pixelSize() is -1 for a font sized in points, which selects the conversion: 12 points become
    // 16 pixels.
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
}

qreal widthOf(const QFont &font, const QString &text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

// One line in `box` (its height the line's), cut with an ellipsis to the box's width.
void drawLine(QPainter &painter, const QRectF &box, const QFont &font, const QColor &colour, const QString &text,
              Qt::Alignment align = Qt::AlignLeft)
{
    const QFontMetricsF metrics(font);
    // The text is cut before it is measured, so a right-aligned line ends at the box's edge even
    // when it was shortened. Alignments other than AlignRight start at the left.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, box.width());
    const qreal width = metrics.horizontalAdvance(shown);
    const qreal x = align & Qt::AlignRight ? box.right() - width : box.left();
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QPointF(x, baselineIn(metrics, box.top(), lineHeightOf(font))), shown);
}

// --- the parts of a face -------------------------------------------------------------------

// A caption over a value (`_LabeledValue`); as tall as its two lines.
struct LabeledValue {
    QString label;
    QString value;
    Qt::Alignment align = Qt::AlignLeft;

    static constexpr TextStyle labelStyle{7, 700, 1.6, QColor(255, 255, 255, 97)};   // white at 0.38
    static constexpr TextStyle valueStyle{11.5, 500, 0.5, QColor(255, 255, 255)};
    static constexpr qreal gap = 4;

    // Depends on the fonts alone, not on the texts, so a caller can place the row before it knows
    // which values will appear in it. Line heights of 7 and 11.5 would give 22.5 with the gap.
    static qreal height(const QWidget *context)
    {
        return lineHeightOf(fontOf(context, labelStyle)) + gap + lineHeightOf(fontOf(context, valueStyle));
    }
    // The width at which neither line is cut. Callers may pass paint() a narrower box, and each
    // line is then shortened on its own.
    qreal naturalWidth(const QWidget *context) const
    {
        return std::max(widthOf(fontOf(context, labelStyle), label), widthOf(fontOf(context, valueStyle), value));
    }
    // Stacks the two lines from the top of `box`, whose height is not read; height() tells how
    // much room they take.
    void paint(QPainter &painter, const QWidget *context, const QRectF &box) const
    {
        const QFont labelFont = fontOf(context, labelStyle);
        const QFont valueFont = fontOf(context, valueStyle);
        const qreal labelHeight = lineHeightOf(labelFont);
        drawLine(painter, QRectF(box.left(), box.top(), box.width(), labelHeight), labelFont, labelStyle.colour, label,
                 align);
        drawLine(painter, QRectF(box.left(), box.top() + labelHeight + gap, box.width(), lineHeightOf(valueFont)),
                 valueFont, valueStyle.colour, value, align);
    }
};

// `_CardBadge`: a small caps label in a rounded box, filled or outlined; returns its width.
qreal paintBadge(QPainter &painter, const QWidget *context, QPointF topRight, const QString &label, bool filled)
{
    const QFont font = fontOf(context, {7, 800, 1.4, {}});
    // The extra 16 and 7 are the padding, 8 at each side and 3.5 above and below. The same numbers
    // are taken off again for the text below, which leaves it just its measured width; changing
    // them in one place only would shorten the label or shift it.
    const QRectF box(0, 0, widthOf(font, label) + 16, lineHeightOf(font) + 7);
    // The badge is anchored by its top right corner and grows to the left with its label.
    const QRectF placed = box.translated(topRight.x() - box.width(), topRight.y());
    painter.setPen(filled ? QPen(Qt::NoPen) : QPen(VelkaroTheme::withAlpha(Qt::white, 0.18), 0.5));
    painter.setBrush(filled ? VelkaroTheme::withAlpha(Qt::white, 0.1) : QColor(Qt::transparent));
    VelkaroPaint::drawRoundedRect(painter, placed, 5, 5);
    drawLine(painter, placed.adjusted(8, 3.5, -8, -3.5), font, VelkaroTheme::withAlpha(Qt::white, filled ? 0.75 : 0.5), label);
    return box.width();
}

// `_CardNumber`: three masked groups and the last digits, on one baseline.
void paintCardNumber(QPainter &painter, const QWidget *context, const QRectF &line, const QString &last4)
{
    // The colour is left empty in both styles because the pens are set directly further down. The
    // last digits are larger and heavier than the masked groups.
    const QFont masked = fontOf(context, {15, 300, 3.5, {}, true});
    const QFont digits = fontOf(context, {17, 600, 3.5, {}, true});
    const QString groups = QStringLiteral("••••  ••••  ••••  ");
    // Without known digits the fourth group is masked as well. Otherwise the text is drawn as
    // given, whatever its length.
    const QString tail = last4.isEmpty() ? QStringLiteral("••••") : last4;
    // Both runs stand on the baseline of the larger font. Only the left, top and width of `line`
    // are read, so callers can pass a height of 0.
    const qreal baseline = baselineIn(QFontMetricsF(digits), line.top(), lineHeightOf(digits));
    const qreal groupsWidth = widthOf(masked, groups);
    // A narrow face (or a large text size) shrinks the line rather than cut the last digits.
    const qreal natural = groupsWidth + widthOf(digits, tail);
    // A natural width of 320 on a line of 296 gives a scale of 0.925; a line that fits is never
    // enlarged.
    const qreal scale = natural > line.width() && natural > 0 ? line.width() / natural : 1.0;
    painter.save();
    // The origin moves to the left end of the baseline before scaling, so a shrunken number keeps
    // both its left edge and its baseline.
    painter.translate(line.left(), baseline);
    painter.scale(scale, scale);
    painter.setFont(masked);
    painter.setPen(VelkaroTheme::withAlpha(Qt::white, 0.55));
    painter.drawText(QPointF(0, 0), groups);
    painter.setFont(digits);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(groupsWidth, 0), tail);
    painter.restore();
}

qreal cardNumberHeight(const QWidget *context)
{
    // The style has to match that of the last digits in paintCardNumber, or the number would no
    // longer keep its distance from the row below.
    return lineHeightOf(fontOf(context, {17, 600, 3.5, {}, true}));
}

// `_ChipWidget` with `_ChipLinePainter`: the gold contact chip.
void paintChip(QPainter &painter, QPointF topLeft)
{
    const QRectF chip(topLeft, QSizeF(38, 28));
    // Drawn before the chip, since the shadow leaves out its middle piece and expects the box on
    // top. It reaches at most 14 pixels beyond the chip, less than the face's padding, so the clip
    // does not cut it.
    paintBoxShadow(painter, chip, 5, VelkaroTheme::withAlpha(QColor(0xFFD4AF37u), 0.3), QPointF(0, 2), 6);
    QLinearGradient gold(chip.topLeft(), chip.bottomRight());
    gold.setColorAt(0.0, QColor(0xFFD4AF37u));
    gold.setColorAt(0.5, QColor(0xFFEECC60u));
    gold.setColorAt(1.0, QColor(0xFFB8962Eu));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gold);
    VelkaroPaint::drawRoundedRect(painter, chip, 5, 5);

    QPen line(VelkaroTheme::withAlpha(QColor(0xFFB8962Eu), 0.6), 0.7);
    line.setCapStyle(Qt::RoundCap);
    painter.setPen(line);
    const qreal w = chip.width();
    const qreal h = chip.height();
    // Maps chip coordinates to the painter's. The lines use fractions of the chip's size: one
    // cross through the middle, then short contacts covering the outer 35 percent at each side,
    // which end at 13.3 and start again at 24.7 of the 38 pixels.
    const auto at = [&](qreal x, qreal y) { return chip.topLeft() + QPointF(x, y); };
    painter.drawLine(at(0, 0.5 * h), at(w, 0.5 * h));
    painter.drawLine(at(0.5 * w, 0), at(0.5 * w, h));
    painter.drawLine(at(0, 0.28 * h), at(0.35 * w, 0.28 * h));
    painter.drawLine(at(0, 0.72 * h), at(0.35 * w, 0.72 * h));
    painter.drawLine(at(0.65 * w, 0.28 * h), at(w, 0.28 * h));
    painter.drawLine(at(0.65 * w, 0.72 * h), at(w, 0.72 * h));
}

// The account type's glyph, drawn on a 24-unit grid filling `box`.
void paintTypeIcon(QPainter &painter, const QRectF &box, BankAccountWidget::TypeIcon icon, const QColor &colour)
{
    painter.save();
    painter.translate(box.topLeft());
    // In a 16-pixel box one grid unit is two thirds of a pixel. The save and restore around it
    // keep this scale away from whatever is drawn next.
    painter.scale(box.width() / 24, box.height() / 24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    QPainterPath path;
    switch (icon) {
    case BankAccountWidget::TypeIcon::Building:   // a pediment on four columns and a base
        path.moveTo(12, 1.5);
        path.lineTo(22, 6.5);
        path.lineTo(22, 8.5);
        path.lineTo(2, 8.5);
        path.lineTo(2, 6.5);
        path.closeSubpath();
        // The path uses the default odd-even fill, where overlapping shapes would cancel out.
        // Roof, columns and base therefore keep apart: the roof ends at 8.5, the columns run from
        // 10 to 17 and the base starts at 18.5.
        for (const qreal x : {4.0, 9.0, 13.5, 18.0})
            path.addRect(x, 10, 2.5, 7);
        path.addRect(2, 18.5, 20, 3);
        break;
    case BankAccountWidget::TypeIcon::Transfer: {   // two opposite arrows cut from a circle
        path.addEllipse(QRectF(2, 2, 20, 20));
        QPainterPath arrows;
        arrows.addRect(6, 8.75, 8, 1.5);
        arrows.moveTo(14, 6.5);
        arrows.lineTo(18, 9.5);
        arrows.lineTo(14, 12.5);
        arrows.closeSubpath();
        arrows.addRect(10, 13.75, 8, 1.5);
        arrows.moveTo(10, 11.5);
        arrows.lineTo(6, 14.5);
        arrows.lineTo(10, 17.5);
        arrows.closeSubpath();
        // Subtracting the arrows leaves holes through which the background shows, so the glyph
        // needs just one colour.
        path = path.subtracted(arrows);
        break;
    }
    case BankAccountWidget::TypeIcon::Card: {   // a card with its magnetic stripe
        path.addRoundedRect(QRectF(2, 4, 20, 16), 2, 2);
        QPainterPath gaps;
        gaps.addRect(4, 10, 16, 8);
        path = path.subtracted(gaps);
        // Added after the subtraction, because this small bar lies inside the area cut out above
        // and would vanish with it if it came earlier.
        path.addRect(4, 14, 5, 2);
        break;
    }
    }
    painter.drawPath(path);
    painter.restore();
}

// --- the body ------------------------------------------------------------------------------

void paintCrosshatch(QPainter &painter, qreal w, qreal h)
{
    painter.setPen(QPen(VelkaroTheme::withAlpha(Qt::white, 0.035), 0.6));
    // Lines falling to the right start as far left as -h so that they also cover the lower left
    // part: on a face 340 by 200, the one from (-200, 0) just reaches the bottom left corner.
    for (qreal x = -h; x < w + h; x += 14)
        painter.drawLine(QPointF(x, 0), QPointF(x + h, h));
    // These fall to the left, so starts beyond the right edge are needed: at a height of 200, the
    // line from x = 532 ends at 332, inside a face 340 wide. The caller's clip trims what sticks
    // out.
    for (qreal x = 0; x < w + h; x += 14)
        painter.drawLine(QPointF(x, 0), QPointF(x - h, h));
}

void paintDotGrid(QPainter &painter, qreal w, qreal h)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(VelkaroTheme::withAlpha(Qt::white, 0.07));
    // Dots start one full step in, so none sits on the left or top edge. A width of 340 gets 18
    // columns, the last at 324.
    for (qreal x = 18; x < w; x += 18) {
        for (qreal y = 18; y < h; y += 18)
            painter.drawEllipse(QPointF(x, y), 1, 1);
    }
}

void paintGlowAndShimmer(QPainter &painter, qreal w, qreal h)
{
    // The ellipse below is the very circle of this gradient, centre (40, 40) and radius 100, so
    // the glow has faded out completely where the shape ends. The part beyond the top left corner
    // is removed by the clip.
    QRadialGradient glow(QPointF(40, 40), 100);
    glow.setColorAt(0, VelkaroTheme::withAlpha(Qt::white, 0.06));
    glow.setColorAt(1, Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(QRectF(-60, -60, 200, 200));

    // The gradient runs from corner to corner, and only the stretch between 0.35 and 0.65 is
    // visible, brightest through the face's centre. The stops with zero alpha at both ends of that
    // stretch keep the rest clear.
    QLinearGradient band(QPointF(0, 0), QPointF(w, h));
    band.setColorAt(0.0, Qt::transparent);
    band.setColorAt(0.35, VelkaroTheme::withAlpha(Qt::white, 0));
    band.setColorAt(0.5, VelkaroTheme::withAlpha(Qt::white, 0.05));
    band.setColorAt(0.65, VelkaroTheme::withAlpha(Qt::white, 0));
    band.setColorAt(1.0, Qt::transparent);
    painter.fillRect(QRectF(0, 0, w, h), band);
}

} // namespace

// --- PaymentCardFace -------------------------------------------------------------------------

PaymentCardFace::PaymentCardFace(Pattern pattern, QWidget *parent)
    : QWidget(parent), m_pattern(pattern), m_shadow(new QGraphicsDropShadowEffect(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_shadow->setBlurRadius(30);
    m_shadow->setOffset(0, 12);
    // The widget takes ownership of the effect and deletes it if another one is installed, which
    // would leave m_shadow pointing at nothing.
    setGraphicsEffect(m_shadow);
    followTheme();
}

int PaymentCardFace::heightForWidth(int width) const
{
    // Both size hints below go through this method, so the preferred and the minimum size have the
    // same proportions. Painting itself does not enforce them: the face fills whatever rectangle
    // the widget has.
    return qRound(width / aspectRatio);
}

QSize PaymentCardFace::sizeHint() const
{
    return {340, heightForWidth(340)};
}

QSize PaymentCardFace::minimumSizeHint() const
{
    return {240, heightForWidth(240)};
}

void PaymentCardFace::changeEvent(QEvent *event)
{
    // The constructor chooses the shadow's strength once; this keeps it in step when the palette
    // changes later.
    if (event->type() == QEvent::PaletteChange)
        followTheme();
    QWidget::changeEvent(event);
}

void PaymentCardFace::followTheme()
{
    // The face is the same in both themes; only its shadow is stronger on dark.
    m_shadow->setColor(VelkaroTheme::withAlpha(Qt::black, VelkaroTheme::isLight(this) ? 0.35 : 0.7));
}

void PaymentCardFace::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect());
    // The half-pixel stroke is centred on its outline, so an inset of 0.25 keeps all of it inside
    // the widget.
    painter.setPen(QPen(VelkaroTheme::withAlpha(Qt::white, 0.08), 0.5));
    painter.setBrush(bodyColour);
    VelkaroPaint::drawRoundedRect(painter, card.adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius, cornerRadius);

    QPainterPath inside;
    // Begins where the border's stroke ends, with the radius reduced by the same 0.5, so neither
    // pattern nor glow paints over the border. The clip stays set while paintContent runs.
    inside.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    painter.setClipPath(inside);
    if (m_pattern == Pattern::Crosshatch)
        paintCrosshatch(painter, card.width(), card.height());
    else
        paintDotGrid(painter, card.width(), card.height());
    paintGlowAndShimmer(painter, card.width(), card.height());
    paintContent(painter, card.marginsRemoved(padding));
}

// --- CreditCardWidget ------------------------------------------------------------------------

CreditCardWidget::CreditCardWidget(QString brand, QString last4, QString expMonth, QString expYear, bool isDefault,
                                   QString cardholderName, QWidget *parent)
    : PaymentCardFace(Pattern::Crosshatch, parent), brand(std::move(brand)), last4(std::move(last4)),
      expMonth(std::move(expMonth)), expYear(std::move(expYear)), isDefault(isDefault),
      cardholderName(std::move(cardholderName))
{
}

// Matches without regard to case and accepts two spellings for some brands: "american_express" and
// "Amex" both give "AMEX". An unknown brand is shown in capitals, an empty one as "CARD".
QString CreditCardWidget::_brandLabel(const QString &brand)
{
    const QString key = brand.toLower();
    if (key == u"visa")
        return QStringLiteral("VISA");
    if (key == u"mastercard")
        return QStringLiteral("MASTERCARD");
    if (key == u"amex" || key == u"american_express")
        return QStringLiteral("AMEX");
    if (key == u"discover")
        return QStringLiteral("DISCOVER");
    if (key == u"unionpay")
        return QStringLiteral("UNIONPAY");
    if (key == u"jcb")
        return QStringLiteral("JCB");
    if (key == u"diners" || key == u"diners_club")
        return QStringLiteral("DINERS");
    return brand.isEmpty() ? QStringLiteral("CARD") : brand.toUpper();
}

QString CreditCardWidget::_expiry(const QString &expMonth, const QString &expYear)
{
    // Accepts years in short or long form: "7" becomes "07" and "2027" becomes "27", so month "3"
    // with year "2027" reads "03/27". Padding never shortens, so a month longer than two
    // characters is kept whole.
    const QString year = expYear.size() < 3 ? expYear.rightJustified(2, u'0') : expYear.right(2);
    return expMonth.rightJustified(2, u'0') + u'/' + year;
}

bool CreditCardWidget::_showsExpiry(const QString &expMonth, const QString &expYear)
{
    // toInt() yields 0 for text that is no number, so empty, "00" and unreadable values all count
    // as absent. One usable part is enough: an empty month with year "2027" still shows, as
    // "00/27".
    return expMonth.trimmed().toInt() != 0 || expYear.trimmed().toInt() != 0;
}

void CreditCardWidget::paintContent(QPainter &painter, const QRectF &content)
{
    paintChip(painter, content.topLeft());
    if (isDefault)
        paintBadge(painter, this, content.topRight(), QStringLiteral("DEFAULT"), false);

    const qreal rowHeight = LabeledValue::height(this);
    // The row is fixed to the bottom edge and the number is placed 16 pixels above it, so extra
    // height on the face opens up between the chip and the number.
    const QRectF row(content.left(), content.bottom() - rowHeight, content.width(), rowHeight);
    paintCardNumber(painter, this, QRectF(content.left(), row.top() - 16 - cardNumberHeight(this), content.width(), 0),
                    last4);

    const QFont brandFont = fontOf(this, {11, 800, 2.0, {}});
    const QString brandText = _brandLabel(brand);
    // The brand takes its full width first; expiry and name share what is left.
    const qreal brandWidth = widthOf(brandFont, brandText);
    drawLine(painter, QRectF(row.right() - brandWidth, row.bottom() - lineHeightOf(brandFont), brandWidth,
                             lineHeightOf(brandFont)),
             brandFont, VelkaroTheme::withAlpha(Qt::white, 0.6), brandText);

    const LabeledValue expires{QStringLiteral("EXPIRES"), _expiry(expMonth, expYear)};
    // With a row of 296 and a brand 60 wide, 220 remain after the gap of 16. An expiry 40 wide
    // then starts at 180, and the name gets 164, up to 16 pixels before it.
    const qreal free = row.width() - brandWidth - 16;
    const LabeledValue holder{QStringLiteral("CARDHOLDER"), cardholderName.toUpper()};
    // Without an expiry the name may use all the free width, and with neither of them only the
    // brand stands in the row.
    if (!_showsExpiry(expMonth, expYear)) {
        if (!cardholderName.isEmpty())
            holder.paint(painter, this, QRectF(row.left(), row.top(), std::max<qreal>(0, free), rowHeight));
        return;
    }
    const qreal expiresWidth = expires.naturalWidth(this);
    // With no name to show, the expiry moves to the left edge instead of standing beside the
    // brand.
    if (cardholderName.isEmpty()) {
        expires.paint(painter, this, QRectF(row.left(), row.top(), std::min(expiresWidth, free), rowHeight));
        return;
    }
    const qreal expiresLeft = row.left() + std::max<qreal>(0, free - expiresWidth);
    expires.paint(painter, this, QRectF(expiresLeft, row.top(), std::min(expiresWidth, free), rowHeight));
    holder.paint(painter, this, QRectF(row.left(), row.top(), std::max<qreal>(0, expiresLeft - 16 - row.left()), rowHeight));
}

// --- BankAccountWidget -----------------------------------------------------------------------

BankAccountWidget::BankAccountWidget(QString accountType, QString last4, QString holderName, QString routingCode,
                                     QWidget *parent)
    : PaymentCardFace(Pattern::DotGrid, parent), accountType(std::move(accountType)), last4(std::move(last4)),
      holderName(std::move(holderName)), routingCode(std::move(routingCode))
{
}

// Compares without regard to case, as _routingLabel and _icon do, so the three agree on an
// account's type. A type not listed here appears in capitals as it was given.
QString BankAccountWidget::_typeLabel(const QString &accountType)
{
    const QString key = accountType.toLower();
    if (key == u"sepa")
        return QStringLiteral("SEPA");
    if (key == u"ach")
        return QStringLiteral("ACH");
    if (key == u"wire")
        return QStringLiteral("WIRE TRANSFER");
    return accountType.toUpper();
}

QString BankAccountWidget::_routingLabel(const QString &accountType)
{
    return accountType.toLower() == u"wire" ? QStringLiteral("SWIFT / BIC") : QStringLiteral("ROUTING");
}

BankAccountWidget::TypeIcon BankAccountWidget::_icon(const QString &accountType)
{
    const QString key = accountType.toLower();
    if (key == u"sepa")
        return TypeIcon::Building;
    if (key == u"wire")
        return TypeIcon::Transfer;
    // The fallback for everything but "sepa" and "wire", so "ach" and unknown types get the card
    // glyph.
    return TypeIcon::Card;
}

void BankAccountWidget::paintContent(QPainter &painter, const QRectF &content)
{
    const QRectF iconBox(content.topLeft(), QSizeF(36, 36));
    painter.setPen(QPen(VelkaroTheme::withAlpha(Qt::white, 0.12), 0.5));
    painter.setBrush(VelkaroTheme::withAlpha(Qt::white, 0.08));
    VelkaroPaint::drawRoundedRect(painter, iconBox, 9, 9);
    // Half of 16 is taken off the centre in both directions, which leaves 10 pixels around the
    // glyph in its 36-pixel box.
    paintTypeIcon(painter, QRectF(iconBox.center() - QPointF(8, 8), QSizeF(16, 16)), _icon(accountType), VelkaroTheme::withAlpha(Qt::white, 0.55));
    paintBadge(painter, this, content.topRight(), _typeLabel(accountType), true);

    const qreal rowHeight = LabeledValue::height(this);
    const QRectF row(content.left(), content.bottom() - rowHeight, content.width(), rowHeight);
    paintCardNumber(painter, this, QRectF(content.left(), row.top() - 16 - cardNumberHeight(this), content.width(), 0),
                    last4);

    // The holder's name may run to the row's end unless a routing code claims the right part.
    qreal holderRight = row.right();
    if (!routingCode.isEmpty()) {
        const LabeledValue routing{_routingLabel(accountType), routingCode, Qt::AlignRight};
        // A long code gets at most half the row and is cut there, so the name keeps some room: in
        // a row of 296 the limit is 148. A code 90 wide leaves 296 - 90 - 12 = 194 for the name.
        const qreal width = std::min(routing.naturalWidth(this), row.width() / 2);
        routing.paint(painter, this, QRectF(row.right() - width, row.top(), width, rowHeight));
        holderRight = row.right() - width - 12;
    }
    // The caption is drawn even without a name, with a dash as its value, whereas CreditCardWidget
    // leaves out the whole block.
    const LabeledValue holder{QStringLiteral("ACCOUNT HOLDER"),
                              holderName.isEmpty() ? QStringLiteral("–") : holderName.toUpper()};
    holder.paint(painter, this, QRectF(row.left(), row.top(), std::max<qreal>(0, holderRight - row.left()), rowHeight));
}
