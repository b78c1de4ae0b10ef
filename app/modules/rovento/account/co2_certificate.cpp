/*
 * Draws the CO₂ certificate as a one-page PDF and returns its bytes. `render` opens the writer and
 * the painter, then `drawCertificate` lays the page out from the top: word mark, total distance,
 * four key figures and the monthly table. `CertificatePage` holds the vertical cursor `y`; its
 * `line` and `cell` return the height they took and leave the caller to move the cursor, while
 * `rule` moves it by itself. The foot is placed upward from the lower margin, whatever the number
 * of table rows.
 */
#include "modules/rovento/account/co2_certificate.h"

#include "shared/services/app_localizations.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <array>

using namespace Qt::Literals::StringLiterals;
using MileageRules::CertificateFigures;

namespace {

// The page's own palette: a printed document, not the theme of the screen.
const QColor certificateLightGrey{0xF5, 0xF5, 0xF5};
const QColor certificateRuleGrey{0xE0, 0xE0, 0xE0};
const QColor certificateTextGrey{0x9E, 0x9E, 0x9E};
const QColor certificateDarkGrey{0x42, 0x42, 0x42};

constexpr double certificateMarginX = 48;
constexpr double certificateMarginY = 44;
// 595.28 less 48 on each side leaves 499.28 points; the key figures and the table columns divide
// exactly this width, so a changed margin reaches them too.
constexpr double certificateContentWidth = Co2Certificate::pageWidth - 2 * certificateMarginX;

// A printed A4 page is set in points of its own: the screen's Text Size does not reach paper,
// and the certificate reads the same on every machine.
QFont certificateFont(double size, bool bold, double letterSpacing = 0)
{
    QFont font(u"DejaVu Sans"_s);
    font.setPointSizeF(size);
    font.setBold(bold);
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

QString certificateOneDecimal(double value)
{
    // `QString::number` formats in the C locale, so 1234.56 becomes "1234.6", with a point and no
    // thousands separator whatever the language of the labels.
    return QString::number(value, 'f', 1);
}

QString certificateWhole(double value)
{
    return QString::number(value, 'f', 0);
}

class CertificatePage {
public:
    explicit CertificatePage(QPainter &painter) : m_painter(painter) {}

    double y = certificateMarginY;

    // One line of text at the left (or the right) of the content; its height.
    double line(const QString &text, const QFont &font, const QColor &colour, double top,
                Qt::Alignment alignment = Qt::AlignLeft)
    {
        m_painter.setFont(font);
        m_painter.setPen(colour);
        // Measured against the painter's device, not the screen: metrics for another resolution
        // would give heights that do not match the drawn text.
        const QFontMetricsF metrics(font, m_painter.device());
        m_painter.drawText(QRectF(certificateMarginX, top, certificateContentWidth, metrics.height()),
                           int(alignment | Qt::AlignTop | Qt::TextSingleLine), text);
        return metrics.height();
    }

    // A rule 0.5 pt thick in the middle of a band 16 pt high.
    void rule()
    {
        m_painter.setPen(QPen(certificateRuleGrey, 0.5));
        m_painter.drawLine(QPointF(certificateMarginX, y + 8), QPointF(certificateMarginX + certificateContentWidth, y + 8));
        y += 16;
    }

    // `_pdfKpi`: the value over the label on the ground colour.
    void kpi(const QRectF &cell, const QString &label, const QString &value, const QColor &labelColour,
             const QColor &ground)
    {
        m_painter.fillRect(cell, ground);
        const QFont valueFont = certificateFont(18, true, -0.5);
        const QFont labelFont = certificateFont(8, false);
        const double valueHeight = QFontMetricsF(valueFont, m_painter.device()).height();
        // The padding of 12 and 14 lies inside the filled cell. The 14 and the gap of 3 under the
        // value are counted again in `kpiHeight`, so the two must change together.
        const QRectF inner = cell.adjusted(12, 14, -12, -14);
        m_painter.setFont(valueFont);
        m_painter.setPen(Qt::black);
        m_painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), valueHeight),
                           Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, value);
        m_painter.setFont(labelFont);
        m_painter.setPen(labelColour);
        m_painter.drawText(QRectF(inner.left(), inner.top() + valueHeight + 3, inner.width(), inner.height()),
                           Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, label);
    }

    // Needs only the device, so the row height is known before a cell is drawn. It must use the
    // same two fonts as `kpi`.
    static double kpiHeight(const QPaintDevice *device)
    {
        return 14 + QFontMetricsF(certificateFont(18, true, -0.5), device).height() + 3
               + QFontMetricsF(certificateFont(8, false), device).height() + 14;
    }

    // `_pdfKpiDivider`: 1 pt wide, 52 pt high, centred on the row.
    void kpiDivider(double x, double rowTop, double rowHeight, const QColor &colour)
    {
        // In a row 80 high the divider starts 14 below the top; a row under 52 would make the
        // offset negative, which the caller's `qMax` rules out.
        m_painter.fillRect(QRectF(x, rowTop + (rowHeight - 52) / 2, 1, 52), colour);
    }

    // `_pdfTh` / `_pdfTd`: one table cell; its height.
    double cell(const QRectF &column, double top, const QString &text, const QFont &font, const QColor &colour,
                double padY)
    {
        const double height = padY + QFontMetricsF(font, m_painter.device()).height() + padY;
        m_painter.setFont(font);
        m_painter.setPen(colour);
        m_painter.drawText(QRectF(column.left() + 6, top + padY, column.width() - 12, height - 2 * padY),
                           Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        return height;
    }

    QPainter &painter() { return m_painter; }

private:
    QPainter &m_painter;
};

void drawCertificate(QPainter &painter, const CertificateFigures &figures, const QDate &issued)
{
    CertificatePage page(painter);
    // The list must not be empty here, which `render` checks beforehand. The range shown follows
    // the list's own order, as nothing sorts it.
    const QString firstMonth = MileageRules::formatMonth(figures.months.constFirst().key);
    const QString lastMonth = MileageRules::formatMonth(figures.months.constLast().key);

    // 1. The word mark at the left, the title at the right.
    const QImage mark(u":/assets/images/penvira_logo_dark.png"_s);
    // If the image cannot be loaded its place stays empty; the 22 points are stepped over all the
    // same, so the rest of the page does not shift.
    if (!mark.isNull()) {
        // Scaled to a height of 22: an image of 400 by 100 comes out 88 wide. The cap at half the
        // content, 249.64, keeps it in the left half.
        const double markWidth = mark.width() * 22.0 / qMax(1, mark.height());
        painter.drawImage(QRectF(certificateMarginX, page.y, qMin(markWidth, certificateContentWidth / 2), 22), mark);
    }
    const QFont titleFont = certificateFont(10, true, 1.2);
    const double titleHeight = QFontMetricsF(titleFont, painter.device()).height();
    page.line(localizedText(u"co2EmissionCertificate", u"CO₂ Emission Certificate"_s), titleFont, certificateTextGrey,
              page.y + (22 - titleHeight) / 2, Qt::AlignRight);
    page.y += 22 + 32;

    // 3-5. The distance and the months it covers.
    page.y += page.line(certificateWhole(figures.totalDistanceKm) + u" km"_s, certificateFont(52, true, -2), Qt::black,
                        page.y);
    page.y += 4;
    page.y += page.line(localizedText(u"distanceDriven", u"Distance driven"_s) + u"  ·  "_s + firstMonth + u" – "_s
                            + lastMonth,
                        certificateFont(12, false), certificateTextGrey, page.y);
    page.y += 28;
    page.rule();
    page.y += 24;

    // 7. Four figures with rules between them.
    const std::array<std::pair<QString, QString>, 4> kpis{{
        {localizedText(u"co2Emissions", u"CO₂ Emissions"_s), certificateOneDecimal(figures.totalCo2Kg) + u" kg"_s},
        {localizedText(u"co2Saved", u"CO₂ Saved"_s), certificateOneDecimal(figures.co2SavedKg) + u" kg"_s},
        {localizedText(u"treesPerYear", u"Trees/year*"_s), certificateOneDecimal(figures.treesPerYear)},
        {localizedText(u"monthsRecorded", u"Months recorded"_s), QString::number(figures.months.size())},
    }};
    // At least 52, the divider's own height, so the divider does not reach beyond the cells.
    const double rowHeight = qMax(CertificatePage::kpiHeight(painter.device()), 52.0);
    // The three dividers of 1 point come off first: (499.28 - 3) / 4 = 124.07 for a cell, and the
    // last one ends at 547.28, on the right margin.
    const double cellWidth = (certificateContentWidth - 3) / 4;
    double x = certificateMarginX;
    for (std::size_t i = 0; i < kpis.size(); ++i) {
        if (i > 0) {
            page.kpiDivider(x, page.y, rowHeight, certificateRuleGrey);
            x += 1;
        }
        page.kpi(QRectF(x, page.y, cellWidth, rowHeight), kpis[i].first, kpis[i].second, certificateDarkGrey,
                 certificateLightGrey);
        x += cellWidth;
    }
    page.y += rowHeight + 28;
    page.rule();
    page.y += 20;

    // 9-11. The monthly table.
    page.y += page.line(localizedText(u"monthlyOverview", u"MONTHLY OVERVIEW"_s), certificateFont(9, true, 1.4),
                        certificateTextGrey, page.y);
    page.y += 10;
    // The shares add up to 9.8, the divisor below; a changed share needs a new divisor, or the
    // columns no longer fill the content. The month column gets 499.28 * 2.2 / 9.8, about 112
    // points.
    const std::array<double, 5> shares{2.2, 2.0, 2.0, 1.8, 1.8};
    std::array<QRectF, 5> columns;
    double left = certificateMarginX;
    for (std::size_t i = 0; i < shares.size(); ++i) {
        const double width = certificateContentWidth * shares[i] / 9.8;
        columns[i] = QRectF(left, 0, width, 0);
        left += width;
    }
    const QFont headFont = certificateFont(9, true, 0.3);
    const std::array<QString, 5> heads{
        localizedText(u"tableHeaderMonth", u"Month"_s), localizedText(u"tableHeaderStart", u"Start (km)"_s),
        localizedText(u"tableHeaderEnd", u"End (km)"_s), localizedText(u"tableHeaderDistance", u"Distance (km)"_s),
        localizedText(u"co2Kg", u"CO₂ (kg)"_s)};
    // The head cells share one font and one padding, so the last height returned stands for the
    // whole row.
    double headHeight = 0;
    for (std::size_t i = 0; i < heads.size(); ++i)
        headHeight = page.cell(columns[i], page.y, heads[i], headFont, Qt::black, 8);
    page.y += headHeight;
    painter.fillRect(QRectF(certificateMarginX, page.y, certificateContentWidth, 1), Qt::black);
    page.y += 1;

    const QFont plain = certificateFont(10, false);
    const QFont bold = certificateFont(10, true);
    // The same sum that `cell` makes for this font with `padY` 7. It is worked out beforehand
    // because the grey band has to be painted before the text that lies on it.
    const double rowCellHeight = 7 + QFontMetricsF(plain, painter.device()).height() + 7;
    for (qsizetype row = 0; row < figures.months.size(); ++row) {
        const MileageRules::CertificateMonth &month = figures.months.at(row);
        if (row % 2 == 1)
            painter.fillRect(QRectF(certificateMarginX, page.y, certificateContentWidth, rowCellHeight),
                             certificateLightGrey);
        page.cell(columns[0], page.y, MileageRules::formatMonth(month.key), plain, certificateDarkGrey, 7);
        page.cell(columns[1], page.y, certificateWhole(month.startKm), plain, certificateDarkGrey, 7);
        page.cell(columns[2], page.y, certificateWhole(month.endKm), plain, certificateDarkGrey, 7);
        page.cell(columns[3], page.y, certificateWhole(month.distanceKm), bold, Qt::black, 7);
        page.cell(columns[4], page.y, certificateOneDecimal(month.co2Kg), bold, Qt::black, 7);
        page.y += rowCellHeight;
    }
    painter.fillRect(QRectF(certificateMarginX, page.y, certificateContentWidth, 0.8), Qt::black);
    page.y += 0.8;
    // The start and end columns stay blank in the total row. `y` is not moved past it, since the
    // foot sets its own positions.
    page.cell(columns[0], page.y, localizedText(u"total", u"Total"_s), bold, Qt::black, 7);
    page.cell(columns[3], page.y, certificateWhole(figures.totalDistanceKm) + u" km"_s, bold, Qt::black, 7);
    page.cell(columns[4], page.y, certificateOneDecimal(figures.totalCo2Kg) + u" kg"_s, bold, Qt::black, 7);

    // 13-16. At the foot of the page, from the bottom up.
    const QFont footFont = certificateFont(8, false);
    const QFontMetricsF footMetrics(footFont, painter.device());
    const double footerTop = Co2Certificate::pageHeight - certificateMarginY - footMetrics.height();
    page.line(localizedText(u"issuedOn", u"Issued on"_s) + u' ' + MileageRules::issueDateText(issued) + u" · "_s
                  + localizedText(u"autoGeneratedByApp", u"Automatically generated by the Rovento app"_s),
              footFont, certificateTextGrey, footerTop);
    page.line(u"© "_s + QString::number(issued.year()) + u" Rovento"_s, footFont, certificateTextGrey, footerTop,
              Qt::AlignRight);
    const QString method = localizedText(
        u"calculationMethod",
        u"Calculation method: avg. 8.5 L/100 km · CO₂ factor 2.31 kg/L diesel · * 30% est. empty-trip reduction by Rovento · * 21 kg CO₂ absorption per tree/year"_s);
    // The wrapped height depends on the language, so it is measured first, in a box tall enough
    // not to matter. The drawing below must keep the same font, width and wrap flag, or the lines
    // would break elsewhere.
    const QRectF methodBounds = footMetrics.boundingRect(QRectF(0, 0, certificateContentWidth, 1000),
                                                         Qt::TextWordWrap | Qt::AlignLeft, method);
    const double methodTop = footerTop - 6 - methodBounds.height();
    painter.setFont(footFont);
    painter.setPen(certificateTextGrey);
    painter.drawText(QRectF(certificateMarginX, methodTop, certificateContentWidth, methodBounds.height()),
                     Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, method);
    // `rule` draws 8 below `y` and steps 16 in all, so the line lies 18 above the text and its
    // band ends 10 above it.
    page.y = methodTop - 10 - 16;
    page.rule();
}

} // namespace

namespace Co2Certificate {

QByteArray render(const CertificateFigures &figures, const QDate &issued)
{
    // No months gives an empty array instead of a PDF; `drawCertificate` relies on this when it
    // reads the first and last month.
    if (figures.months.isEmpty())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block matters: its end destroys the painter and then the writer, so the PDF is
        // complete in `bytes` before it is returned.
        QPdfWriter writer(&buffer);
        writer.setResolution(72);   // one device unit is one point
        // With zero page margins the painter's origin is the corner of the sheet, so the margins
        // of 48 and 44 count from the paper's edge.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(),
                                         QPageLayout::Point));
        writer.setTitle(localizedText(u"co2EmissionCertificate", u"CO₂ Emission Certificate"_s));
        writer.setCreator(u"Rovento"_s);
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::Antialiasing);
        drawCertificate(painter, figures, issued);
    }
    return bytes;
}

} // namespace Co2Certificate
