/*
 * Builds the scanner sheet's content and paints its camera area. Two paths leave the scanner: new
 * preview pictures repaint the camera area, and detected texts go to the owner's callback through
 * a connection that closeSheet cuts. The overlay object is read afresh at each repaint, and its
 * changed signal also shows or hides the spinner, which is a child widget and not part of the
 * painting. Scanner and overlay belong to the caller and may be null or go away earlier, so the
 * camera area holds them in guarded pointers and tests them before use.
 */
#include "shared/widgets/qr_scanner_sheet.h"

#include "platform/qr_scanner.h"
#include "shared/widgets/box_shadow.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/qr_scanner_overlay.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace {

constexpr qreal cameraRadius = 24;
constexpr qreal frameSide = 240;
constexpr qreal cameraShareOfWindow = 0.52;

QColor black(qreal opacity)
{
    return VelkaroTheme::withAlpha(Qt::black, opacity);
}

QColor inkOf(const QWidget *context)
{
    // Slightly softer than pure black on light, as the title and its icon are.
    return VelkaroTheme::isLight(context) ? QColor(0xDD000000u) : QColor(Qt::white);
}

// The first local file of a drag that Qt can read as a picture.
QString pictureFileOf(const QMimeData *mime)
{
    if (mime == nullptr || !mime->hasUrls())
        return {};
    // The list of formats is fetched once and kept for later drags.
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const QUrl &url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // Goes by the suffix in lower case, so "Photo.PNG" matches "png"; the file itself is not
        // opened here.
        if (formats.contains(QFileInfo(path).suffix().toLower().toLatin1()))
            return path;
    }
    return {};
}

// `_ScanFramePainter`: two 24-pixel arms at each corner of a 240 square, 6 pixels off the corner.
void paintScanFrame(QPainter &painter, QPointF origin)
{
    QPen pen(Qt::white, 3);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // sx and sy point from each corner into the square. At the top right, (240, 0) with (-1, 1),
    // the arms run from x 234 to 210 and from y 6 to 30.
    const struct {
        qreal x, y, sx, sy;
    } corners[] = {{0, 0, 1, 1}, {frameSide, 0, -1, 1}, {0, frameSide, 1, -1}, {frameSide, frameSide, -1, -1}};
    for (const auto &c : corners) {
        const QPointF at = origin + QPointF(c.x, c.y);
        painter.drawLine(at + QPointF(6 * c.sx, 0), at + QPointF(30 * c.sx, 0));
        painter.drawLine(at + QPointF(0, 6 * c.sy), at + QPointF(0, 30 * c.sy));
    }
}

// Strokes of a glyph on the 24-unit icon grid scaled to `box`: round ends and corners.
qreal strokeGlyph(QPainter &painter, const QRectF &box, const QColor &colour, qreal width)
{
    const qreal unit = box.width() / 24;
    // The width is in grid units as well, so strokes keep their proportion: 2.4 in a box of 58
    // gives a pen of 5.8 pixels. The returned unit lets the caller place its points on the same
    // grid.
    QPen pen(colour, width * unit);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    return unit;
}

// A rounded check mark filling `box`.
void paintCheckMark(QPainter &painter, const QRectF &box, const QColor &colour)
{
    const qreal unit = strokeGlyph(painter, box, colour, 2.4);
    QPainterPath tick;
    tick.moveTo(box.topLeft() + QPointF(5 * unit, 12.5 * unit));
    tick.lineTo(box.topLeft() + QPointF(9.5 * unit, 17 * unit));
    tick.lineTo(box.topLeft() + QPointF(19 * unit, 7.5 * unit));
    painter.drawPath(tick);
}

// The QR-scanner glyph: four corner brackets and the scan line.
void paintScannerGlyph(QPainter &painter, const QRectF &box, const QColor &colour)
{
    const qreal unit = strokeGlyph(painter, box, colour, 2);
    // Maps grid coordinates to the box: in the tile's box at (10, 10) with side 20, p(3, 3) lands
    // at (12.5, 12.5).
    const auto p = [&](qreal x, qreal y) { return box.topLeft() + QPointF(x * unit, y * unit); };
    painter.drawPolyline(QList<QPointF>{p(3, 8), p(3, 3), p(8, 3)});
    painter.drawPolyline(QList<QPointF>{p(16, 3), p(21, 3), p(21, 8)});
    painter.drawPolyline(QList<QPointF>{p(3, 16), p(3, 21), p(8, 21)});
    painter.drawPolyline(QList<QPointF>{p(16, 21), p(21, 21), p(21, 16)});
    painter.drawLine(p(6, 12), p(18, 12));
}

// The 40 × 40 tile of the title row.
class ScannerIconTile final : public QWidget {
public:
    explicit ScannerIconTile(QWidget *parent) : QWidget(parent) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = !VelkaroTheme::isLight(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? VelkaroTheme::withAlpha(Qt::white, 0.08) : black(0.06));
        VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), 12, 12);
        paintScannerGlyph(painter, QRectF(10, 10, 20, 20), inkOf(this));
    }
};

} // namespace

// --- QrCameraArea ----------------------------------------------------------------------------

QrCameraArea::QrCameraArea(QrScanner *scanner, QrScannerOverlay *overlay, QWidget *parent)
    : QWidget(parent), m_scanner(scanner), m_overlay(overlay), m_spinner(new PenviraLoadingIndicator(28, this))
{
    setObjectName(QStringLiteral("qrCameraArea"));
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Without a scanner the area still works as a view: black, with the vignette and the overlay's
    // layers.
    if (scanner != nullptr)
        connect(scanner, &QrScanner::previewChanged, this, qOverload<>(&QWidget::update));
    m_spinner->setObjectName(QStringLiteral("qrValidatingSpinner"));
    m_spinner->hide();
    // It turns over the dark validating layer in every theme: light ticks.
    QPalette dark = m_spinner->palette();
    dark.setColor(QPalette::Window, Qt::black);
    m_spinner->setPalette(dark);
    if (overlay != nullptr)
        connect(overlay, &QrScannerOverlay::changed, this, &QrCameraArea::followOverlay);
}

void QrCameraArea::followOverlay()
{
    const bool validating = m_overlay && m_overlay->isValidating();
    const bool success = m_overlay && m_overlay->isSuccessShown();
    // The message is left empty because the validating layer does not depend on it; paintEvent
    // reads the real one. Both use qrScannerLayersFor, so spinner and dark layer follow the same
    // rule.
    m_spinner->setVisible(qrScannerLayersFor(validating, {}, success).validating);
    update();
}

void QrCameraArea::resizeEvent(QResizeEvent *)
{
    // The spinner is in no layout, so it has to be centred by hand whenever the size changes.
    m_spinner->move(rect().center() - m_spinner->rect().center());
}

void QrCameraArea::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt delivers the drop only if the drag was accepted on entering; other drags are left
    // unaccepted.
    if (m_scanner && !pictureFileOf(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void QrCameraArea::dropEvent(QDropEvent *event)
{
    // The path is looked up again, since nothing is kept from the drag's entry. What the scanner
    // finds in the picture comes back through its own signals, not from here.
    const QString path = pictureFileOf(event->mimeData());
    if (!m_scanner || path.isEmpty())
        return;
    event->acceptProposedAction();
    m_scanner->scanImageFile(path);
}

void QrCameraArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(rect());
    QPainterPath clip;
    clip.addRoundedRect(area, cameraRadius, cameraRadius);
    // The clip stays on for the whole paint, so the picture and the dark layers all get the
    // rounded corners. The steps below run from back to front, and their order decides what covers
    // what.
    painter.setClipPath(clip);

    // 1. The picture, scaled to cover the area, on black.
    painter.fillRect(area, Qt::black);
    if (m_scanner && !m_scanner->preview().isNull()) {
        const QImage &frame = m_scanner->preview();
        // Expanding fills the area and lets the clip cut the excess: a 640 × 480 frame in an area
        // of 400 × 360 becomes 480 × 360, losing 40 pixels on the left and on the right.
        const QSizeF covered = QSizeF(frame.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(area.center() - QPointF(covered.width() / 2, covered.height() / 2), covered), frame);
    }

    // 2. The vignette.
    QRadialGradient vignette(area.center(), 1.1 * std::min(area.width(), area.height()));
    vignette.setColorAt(0, Qt::transparent);
    vignette.setColorAt(1, black(0.45));
    painter.fillRect(area, vignette);

    // A missing overlay reads as idle: no checking, no message, no success, which leaves the plain
    // scan frame.
    const bool validating = m_overlay && m_overlay->isValidating();
    const QString message = m_overlay ? m_overlay->statusMessage() : QString();
    const bool success = m_overlay && m_overlay->isSuccessShown();
    const QrScannerLayers layers = qrScannerLayersFor(validating, message, success);

    // 3. The scan frame, when idle.
    if (layers.scanFrame)
        paintScanFrame(painter, area.center() - QPointF(frameSide / 2, frameSide / 2));

    // 4. Checking a code: a dark layer, the spinner (a child, see followOverlay) and a line.
    if (layers.validating) {
        painter.fillRect(area, black(0.75));
        const QFont font = VelkaroTheme::font(17, 600);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // 14 is half of the 28 given to the spinner, 16 the gap between it and the text.
        const QRectF below(area.left(), area.center().y() + 14 + 16, area.width(), QFontMetricsF(font).height());
        painter.drawText(below, Qt::AlignHCenter | Qt::AlignTop, validatingText);
    }

    // 5. The success badge, growing in.
    if (layers.success) {
        // m_overlay can be used untested here: layers.success is set only when it exists. The
        // layer reaches 0.65 when the fade reaches 1.
        painter.fillRect(area, black(0.65 * m_overlay->scanSuccessFade()));
        painter.save();
        // Moving the origin to the centre before scaling makes the badge grow from its middle, so
        // the shapes below are given around (0, 0). The restore afterwards keeps the message out
        // of this transform.
        painter.translate(area.center());
        const qreal scale = m_overlay->scanSuccessScale();
        painter.scale(scale, scale);
        const QRectF circle(-50, -50, 100, 100);
        paintBoxShadow(painter, circle.adjusted(-8, -8, 8, 8), 58, VelkaroTheme::withAlpha(Qt::white, 0.35), QPointF(), 32);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(circle);
        paintCheckMark(painter, QRectF(-29, -29, 58, 58), Qt::black);
        painter.restore();
    }

    // 6. The owner's message at the bottom, dark for errors.
    if (layers.message) {
        const QFont font = VelkaroTheme::font(15, 600);
        const qreal width = area.width() - 40;
        // Measures the wrapped text to size the box; 10000 only leaves the height open. In an area
        // 400 wide the box is 360 and the text 320. The drawing below uses the same 320, with 20
        // off each side, so the lines break where they were measured, and the added 28 is the 14
        // above and below.
        const QRectF textBox = QFontMetricsF(font).boundingRect(QRectF(0, 0, width - 40, 10000),
                                                                 Qt::AlignHCenter | Qt::TextWordWrap, message);
        const qreal height = textBox.height() + 28;
        const QRectF box(area.left() + 20, area.bottom() - 20 - height, width, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(layers.errorMessage ? black(0.9) : VelkaroTheme::withAlpha(Qt::white, 0.9));
        VelkaroPaint::drawRoundedRect(painter, box, 16, 16);
        painter.setFont(font);
        painter.setPen(layers.errorMessage ? Qt::white : Qt::black);
        painter.drawText(box.adjusted(20, 14, -20, -14), Qt::AlignCenter | Qt::TextWordWrap, message);
    }
}

// --- QRScannerSheetContent -------------------------------------------------------------------

QRScannerSheetContent::QRScannerSheetContent(QrScanner *scannerController, QrScannerOverlay *overlay,
                                             std::function<void(const QString &)> onDetect, QWidget *parent)
    : AppView(parent), m_icon(new ScannerIconTile(this)),
      m_title(new VelkaroText({}, [](const QWidget *context) {
          return VelkaroTextStyle{20, 700, -0.5, inkOf(context)};
      }, this)),
      m_camera(new QrCameraArea(scannerController, overlay, this)),
      m_hint(new VelkaroText({}, [](const QWidget *context) {
          return VelkaroTextStyle{14, 500, 0, VelkaroTheme::inkAt(context, 0.35)};
      }, this))
{
    setObjectName(QStringLiteral("qrScannerContent"));
    m_title->setObjectName(QStringLiteral("qrScannerTitle"));
    m_hint->setObjectName(QStringLiteral("qrScannerHint"));
    m_hint->setAlignment(Qt::AlignHCenter);
    m_hint->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(14);
    titleRow->addWidget(m_icon);
    titleRow->addWidget(m_title, 1);
    layout->addLayout(titleRow);
    layout->addSpacing(16);
    layout->addWidget(m_camera);
    layout->addSpacing(16);
    layout->addWidget(m_hint);
    layout->addSpacing(4);

    // An empty callback is not connected, because calling an empty std::function throws. The
    // connection is kept for closeSheet; without that call it ends when this content or the
    // scanner is destroyed.
    if (scannerController != nullptr && onDetect) {
        m_detections = connect(scannerController, &QrScanner::detected, this,
                               [onDetect = std::move(onDetect)](const QString &text) { onDetect(text); });
    }
    // A starting height until showEvent knows the window.
    m_camera->setFixedHeight(360);
    // Fills the texts, which were created empty. It has to come after the title, camera and hint
    // exist, and within the constructor the call reaches this class's own version.
    retranslate();
}

void QRScannerSheetContent::closeSheet()
{
    // Cut before closing, so that a code detected while the sheet is on its way out no longer
    // reaches the owner.
    disconnect(m_detections);
    VelkaroBottomSheet::close(this);
}

void QRScannerSheetContent::retranslate()
{
    m_title->setText(translated(u"openQrScanner", QStringLiteral("Scan QR Code")));
    m_hint->setText(translated(u"scanQrCodeFromRavevidi", QStringLiteral("Hold the QR code in front of the camera")));
    m_camera->validatingText = translated(u"validating", QStringLiteral("Validating..."));
    // validatingText is a plain field whose change repaints nothing by itself.
    m_camera->update();
}

void QRScannerSheetContent::appearanceChanged()
{
    // The tile chooses its colours while painting, so a repaint is enough to follow a new theme.
    m_icon->update();
}

void QRScannerSheetContent::showEvent(QShowEvent *event)
{
    // The camera area is a share of the window's height: follow the window it is shown in.
    if (window() != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    followWindowHeight();
    AppView::showEvent(event);
}

bool QRScannerSheetContent::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        followWindowHeight();
    // The resize is only observed: the base class decides the result, and the window still handles
    // its own event.
    return AppView::eventFilter(watched, event);
}

void QRScannerSheetContent::followWindowHeight()
{
    // A window 900 high gives 900 × 0.52 = 468 pixels. The minimum of 1 keeps the camera area from
    // vanishing in a very low window.
    if (m_watchedWindow)
        m_camera->setFixedHeight(qMax(1, qRound(m_watchedWindow->height() * cameraShareOfWindow)));
}

// --- showQRScannerSheet ----------------------------------------------------------------------

RouteFuture showQRScannerSheet(const QWidget *context, QrScanner *scannerController, QrScannerOverlay *overlay,
                               std::function<void(const QString &)> onDetect,
                               std::function<void(const QrScannerSheetControls &)> onSheetReady)
{
    auto *content = new QRScannerSheetContent(scannerController, overlay, std::move(onDetect));
    // Becomes null when the content is destroyed, which lets the owner keep `close` for longer
    // than the sheet lives.
    const QPointer<QRScannerSheetContent> sheet(content);
    if (onSheetReady) {
        // `close` closes this sheet only: an owner that calls it late closes nothing else.
        onSheetReady({[] {}, [sheet] {
                          if (sheet)
                              sheet->closeSheet();
                      }});
    }
    SheetOptions options;
    options.enableDrag = true;
    options.isDismissible = true;
    return VelkaroBottomSheet::show(context, content, options);
}
