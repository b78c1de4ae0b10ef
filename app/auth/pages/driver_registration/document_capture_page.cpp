/*
 * Builds the page and the camera sheet of one document capture step from its row of texts and
 * settings, and paints the live camera view. The page, the sheet and the camera area share one
 * DocumentCaptureState: taps go to the state, its `changed` signal makes them read it again, and
 * its other signals have the page open the sheet, close it or show a banner. The page reports back
 * with sheetShown() and sheetClosed(). The widgets keep no capture progress of their own except
 * the moment the countdown ring was first painted.
 */
#include "auth/pages/driver_registration/document_capture_page.h"

#include "auth/auth_widgets.h"
#include "auth/pages/driver_registration/document_card_frame.h"
#include "auth/pages/driver_registration/driver_registration_icons.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using AccentColors::systemGreen;

namespace {

// Used both by the tile's prompt and by the sheet's error view.
constexpr VelkaroIcon captureCameraIcon{0xe3b0};
// The ring's full sweep, before the clock's scaling. The number inside the ring comes from the
// state's `_countdown`, so a change to the length of that count has to be matched here.
constexpr qint64 captureRingMs = 5000;

// Without a colour the style carries an invalid QColor; the callers that leave it out take just
// the font and set the painter's pen themselves.
VelkaroTextStyle captureTextStyle(qreal size, int weight, QColor color = {})
{
    VelkaroTextStyle style;
    style.size = size;
    style.weight = weight;
    style.color = color;
    return style;
}

// The status pill's face.
QFont capturePillFont()
{
    // Shared by the camera area's constructor and its painting, so the face loaded ahead is the
    // one drawn later.
    return captureTextStyle(13, 600).font();
}

QColor captureWhite(qreal opacity)
{
    return VelkaroTheme::withAlpha(QColor(Qt::white), opacity);
}

QColor captureBlack(qreal opacity)
{
    return VelkaroTheme::withAlpha(QColor(Qt::black), opacity);
}

// A square badge with one glyph in it.
class CaptureIconBox final : public QWidget {
public:
    // The colours come as functions that are called at each paint, so a badge follows a theme
    // change without being rebuilt. Both have to be set: calling an empty std::function throws.
    CaptureIconBox(VelkaroIcon icon, int side, qreal radius, qreal glyph, std::function<QColor()> fill,
                   std::function<QColor()> ink, QWidget *parent)
        : QWidget(parent), m_icon(icon), m_radius(radius), m_glyph(glyph), m_fill(std::move(fill)), m_ink(std::move(ink))
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill());
        VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), m_radius, m_radius);
        paintIcon(painter, QRectF(rect()), m_icon, m_glyph, m_ink());
    }

private:
    VelkaroIcon m_icon;
    qreal m_radius;
    qreal m_glyph;
    std::function<QColor()> m_fill;
    std::function<QColor()> m_ink;
};

// The picture held, filling the tile (cover) and clipped to its corners, with the check badge.
class CapturePictureView final : public QWidget {
public:
    using QWidget::QWidget;
    // The page calls this at each refresh while a picture is held; the comparison spares decoding
    // the file again. A retaken picture therefore has to come under a new path to be shown.
    void setPicture(const QString &path)
    {
        if (path == m_path)
            return;
        m_path = path;
        // A local file the step wrote itself; a missing one leaves the tile dark.
        m_picture = QImage(path);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 20, 20);
        // The clip also holds for the black ground, so the tile's corners stay open even when no
        // picture could be loaded.
        painter.setClipPath(clip);
        painter.fillRect(rect(), Qt::black);
        if (!m_picture.isNull()) {
            // Scales until both sides are covered and centres the overhang. A 1600 x 1200 picture
            // on a 400 x 200 tile becomes 400 x 300 and starts at y = -50, so 50 are cut off above
            // and below.
            const QSizeF cover = QSizeF(m_picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
            const QRectF target(QPointF((width() - cover.width()) / 2, (height() - cover.height()) / 2), cover);
            painter.drawImage(target, m_picture);
        }
        // A square of 28, set 12 from the top and right edges: on a tile 400 wide it starts at x =
        // 360.
        const QRectF badge(width() - 12 - 28, 12, 28, 28);
        painter.setPen(Qt::NoPen);
        painter.setBrush(systemGreen);
        VelkaroPaint::drawRoundedRect(painter, badge, 8, 8);
        paintIcon(painter, badge, VelkaroIcons::check, 16, Qt::white);
    }

private:
    QString m_path;
    QImage m_picture;
};

// The success view's check circle.
class CaptureCheckCircle final : public QWidget {
public:
    // Larger than the circle of 110 because the halo reaches 6 beyond it on each side, from 14 to
    // 136.
    explicit CaptureCheckCircle(QWidget *parent) : QWidget(parent) { setFixedSize(150, 150); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(20, 20, 110, 110);
        QLinearGradient fill(circle.topLeft(), circle.bottomRight());
        fill.setColorAt(0, systemGreen);
        fill.setColorAt(1, QColor(0x30, 0xD1, 0x58));
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelkaroTheme::withAlpha(systemGreen, 0.3));
        // The halo goes first; the full circle then covers its middle and leaves a soft rim.
        painter.drawEllipse(circle.adjusted(-6, -6, 6, 6));
        painter.setBrush(fill);
        painter.drawEllipse(circle);
        paintIcon(painter, circle, VelkaroIcons::check, 52, Qt::white);
    }
};

// The preview frame over `cover`. Drawn at its own size, an RGB32 frame would be copied row by
// row with memcpy, whose string copy runs several times slower on some processors when the
// target row starts a few bytes after the source's place within a page (4 to 5 ms instead of
// under 1 for a 1920 x 1080 frame). Its pixels (0xffRRGGBB) are also opaque premultiplied
// ones: read as such, without a copy, they go through the raster engine's vector blend, as
// fast wherever the rows lie, and land as the same pixels.
void drawCameraFrame(QPainter &painter, const QRectF &cover, const QImage &frame)
{
    // Other pixel formats would be misread as premultiplied ARGB, and a frame that needs scaling
    // gains nothing from the shortcut; both are drawn the ordinary way. The size is compared in
    // logical units: a 1920 x 1080 frame with a pixel ratio of 2 counts as 960 x 540.
    if (frame.format() != QImage::Format_RGB32 || cover.size() != QSizeF(frame.size()) / frame.devicePixelRatio()) {
        painter.drawImage(cover, frame);
        return;
    }
    // Borrows the frame's memory, so `frame` has to stay alive and unchanged until the drawing is
    // done. constBits() avoids detaching a shared image, and the row length is passed on because
    // rows may be padded.
    QImage opaque(frame.constBits(), frame.width(), frame.height(), frame.bytesPerLine(),
                  QImage::Format_ARGB32_Premultiplied);
    // A newly wrapped image has a ratio of 1, so the frame's own ratio is carried over.
    opaque.setDevicePixelRatio(frame.devicePixelRatio());
    painter.drawImage(cover, opaque);
}

} // namespace

// --- camera area ---------------------------------------------------------------------------------

DocumentCameraArea::DocumentCameraArea(DocumentCaptureState *state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("cameraArea"));
    // Qt no longer clears the background before a paint, so paintEvent() has to cover the whole
    // rectangle itself, with the preview or with black.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The pill's face is opened and its text shaped now, as the sheet is built, rather than in
    // the preview's first frame (a few milliseconds of font loading).
    (void)QFontMetricsF(capturePillFont()).horizontalAdvance(pillText());
    connect(state, &DocumentCaptureState::changed, this, qOverload<>(&QWidget::update));
    // The ring empties smoothly between the count's steps.
    auto *ring = new QTimer(this);
    // About 30 repaints a second. The timer runs as long as the area lives but asks for a repaint
    // during a countdown alone.
    ring->setInterval(33);
    connect(ring, &QTimer::timeout, this, [this] {
        if (m_state && m_state->_isCountingDown)
            update();
    });
    ring->start();
    // Listens to the frames of the controller the state holds at the moment. It runs again at each
    // change because the camera may appear after this widget was built. The unique connection
    // keeps repeated runs from stacking up, which would request several updates per frame; it
    // works here because the slot is a member function and not a lambda.
    auto followCamera = [this] {
        if (m_state && m_state->_cameraController)
            connect(m_state->_cameraController.data(), &CameraController::previewFrameChanged, this,
                    qOverload<>(&QWidget::update), Qt::UniqueConnection);
    };
    connect(state, &DocumentCaptureState::changed, this, followCamera);
    // The camera may be there already, with no further change to announce it.
    followCamera();
}

// The countdown comes before the detection: while it runs the pill reads, for example, "Capturing
// in 3...", even though a document is detected as well.
QString DocumentCameraArea::pillText() const
{
    if (!m_state)
        return {};
    if (m_state->_isCountingDown)
        return CaptureText{"capturingInCountdown", "Capturing in"}.text() + u' ' + QString::number(m_state->_countdown)
               + QStringLiteral("...");
    if (m_state->_isDocumentDetected)
        return m_state->members.detectedPill.text();
    return CaptureText{"scanningEllipsis", "Scanning..."}.text();
}

// Paints from back to front: black where needed, preview, frame corners, pill, then the countdown
// over them all. Before the camera is ready it stops after the black ground.
void DocumentCameraArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF area = QSizeF(size());
    const QImage *frame = nullptr;
    QRectF cover;
    if (m_state && m_state->_isCameraInitialized && m_state->_cameraController
        && !m_state->_cameraController->previewFrame().isNull()) {
        // Points at the controller's own frame instead of copying it, so the pointer must not be
        // kept beyond this paint.
        frame = &m_state->_cameraController->previewFrame();
        // A 1920 x 1080 frame in an area of 360 x 540 becomes 960 x 540 and starts at x = -300.
        // All of that lies on whole pixels, so the black fill below is skipped. A fractional edge
        // would blend with what lies beneath and needs the fill.
        const QSizeF scaled = QSizeF(frame->size()).scaled(area, Qt::KeepAspectRatioByExpanding);
        cover = QRectF(QPointF((area.width() - scaled.width()) / 2, (area.height() - scaled.height()) / 2), scaled);
    }
    // A preview on whole pixels covers every one of them: the black beneath would not show.
    if (!frame || QRectF(cover.toRect()) != cover || !cover.contains(QRectF(rect())))
        painter.fillRect(rect(), Qt::black);
    if (!m_state || !m_state->_isCameraInitialized)
        return;
    // The preview keeps the camera's own orientation and covers the area.
    if (frame)
        drawCameraFrame(painter, cover, *frame);
    // One flag drives the colours of the corners, the pill and its dot, so they turn green
    // together.
    const bool detected = m_state->_isDocumentDetected;
    ScannerCornersPainter(detected ? systemGreen : captureWhite(0.45), detected).paint(painter, area);

    // The status pill, centred 20 below the top.
    const QString pill = pillText();
    const QFont pillFont = capturePillFont();
    const QFontMetricsF metrics(pillFont);
    // Left padding 16, dot 6, gap 8, the text, right padding 16. A text 70 wide gives a pill of
    // 116. The text box below starts at 30 and is 46 narrower than the pill, which follows from
    // the same numbers; change them together.
    const qreal pillWidth = 16 + 6 + 8 + metrics.horizontalAdvance(pill) + 16;
    const qreal pillHeight = std::max(metrics.height(), 6.0) + 16;
    const QRectF pillBox((area.width() - pillWidth) / 2, 20, pillWidth, pillHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(detected ? VelkaroTheme::withAlpha(systemGreen, 0.9) : captureBlack(0.55));
    VelkaroPaint::drawRoundedRect(painter, pillBox, 20, 20);
    painter.setBrush(detected ? QColor(Qt::white) : captureWhite(0.5));
    // Starts 3 above the centre line because the dot is 6 high.
    painter.drawEllipse(QRectF(pillBox.left() + 16, pillBox.center().y() - 3, 6, 6));
    painter.setFont(pillFont);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(pillBox.left() + 30, pillBox.top(), pillWidth - 46, pillHeight), Qt::AlignVCenter | Qt::AlignLeft, pill);

    if (m_state->_isCountingDown) {
        const qint64 now = Platform::clock().now().toMSecsSinceEpoch();
        // -1 stands for no countdown. The first paint of a countdown sets the start, so the ring
        // begins full even if that paint comes a little late.
        if (m_countdownShownAt < 0)
            m_countdownShownAt = now;
        // The sweep is scaled by the same clock that supplies `now`, so the ring stays in
        // proportion when the clock shortens its durations.
        const qreal scaledRing = qreal(Platform::clock().scaled(std::chrono::milliseconds(captureRingMs)).count());
        // Share of the sweep still to go: 1250 ms into 5000 gives 0.75. The clamp keeps the ring
        // empty when the count outlasts the sweep, and full should the clock step back.
        const qreal left = std::clamp(1.0 - qreal(now - m_countdownShownAt) / scaledRing, 0.0, 1.0);
        const QPointF centre = rect().center();
        painter.setPen(Qt::NoPen);
        painter.setBrush(captureBlack(0.65));
        painter.drawEllipse(centre, 48, 48);
        const QRectF ring(centre.x() - 42, centre.y() - 42, 84, 84);
        painter.setPen(QPen(captureWhite(0.08), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ring);
        painter.setPen(QPen(systemGreen, 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. It starts at
        // the top (90 degrees); with 0.75 left it spans 4320 sixteenths, or 270 degrees, so the
        // gap opens clockwise from the top.
        painter.drawArc(ring, 90 * 16, int(std::lround(360.0 * 16 * left)));
        painter.setFont(captureTextStyle(38, 300).font());
        painter.setPen(Qt::white);
        painter.drawText(ring, Qt::AlignCenter, QString::number(m_state->_countdown));
    } else {
        // Forgets the start, so that the next countdown begins with a full ring.
        m_countdownShownAt = -1;
    }
}

// --- camera sheet --------------------------------------------------------------------------------

DocumentCameraSheet::DocumentCameraSheet(DocumentCaptureState *state, bool light, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("documentCameraSheet"));
    // Switches between two complete views, scanning and captured, both built here; refresh()
    // chooses by the state.
    m_views = new QStackedLayout(this);

    m_scanning = new QWidget(this);
    auto *column = new QVBoxLayout(m_scanning);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    column->addWidget(new DragHandle(m_scanning), 0, Qt::AlignHCenter);
    // The sheet keeps the colours of the moment it opened.
    const auto sheetInk = [light](qreal size, int weight, qreal opacity) -> VelkaroText::Style {
        // Copies its values, as the style may be called after the constructor's locals are gone.
        return [=](const QWidget *) { return captureTextStyle(size, weight, VelkaroTheme::withAlpha(VelkaroTheme::ink(light), opacity)); };
    };
    auto *title = new VelkaroText(state->members.sheetTitle.text(), sheetInk(20, 700, 1), m_scanning);
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(4);
    auto *hint = new VelkaroText(CaptureText{"aiCapturesAutomatically", "AI captures automatically when ready"}.text(),
                                 sheetInk(14, 400, 0.4), m_scanning);
    hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint);
    column->addSpacing(16);

    auto *areaBox = new QWidget(m_scanning);
    auto *areaStack = new QStackedLayout(areaBox);
    // The area, the error view and the spinner share one rectangle. In this mode the layout does
    // not hide the others for a current one, so refresh() can set the visibility of each
    // separately.
    areaStack->setStackingMode(QStackedLayout::StackAll);
    m_area = new DocumentCameraArea(state, areaBox);
    m_area->setMinimumHeight(240);
    m_errorView = new QWidget(areaBox);
    m_errorView->setObjectName(QStringLiteral("cameraErrorView"));
    auto *errorColumn = new QVBoxLayout(m_errorView);
    errorColumn->addStretch();
    // A transparent fill leaves the bare glyph. The white tones here are fixed and do not follow
    // the theme, because the camera area is black in the light theme too.
    errorColumn->addWidget(new CaptureIconBox(captureCameraIcon, 40, 0, 36, [] { return QColor(Qt::transparent); },
                                              [] { return captureWhite(0.3); }, m_errorView),
                           0, Qt::AlignHCenter);
    errorColumn->addSpacing(16);
    // Empty until refresh() puts the state's `_cameraError` in.
    m_errorText = new VelkaroText(QString(), [](const QWidget *) { return captureTextStyle(14, 400, captureWhite(0.5)); },
                                  m_errorView);
    m_errorText->setObjectName(QStringLiteral("cameraErrorText"));
    m_errorText->setAlignment(Qt::AlignHCenter);
    m_errorText->setWordWrap(true);
    m_errorText->setContentsMargins(32, 0, 32, 0);
    errorColumn->addWidget(m_errorText);
    errorColumn->addSpacing(16);
    // The button keeps its callback for as long as it lives. The guarded pointer turns null when
    // the state is deleted, where a plain one would dangle.
    QPointer<DocumentCaptureState> guard(state);
    auto *retry = new VelkaroButton(CaptureText{"retry", "Retry"}.text(), [guard] {
        if (guard)
            guard->retryCamera();
    }, m_errorView);
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setButtonWidth(120);
    retry->setButtonHeight(40);
    retry->setBackgroundColor(captureWhite(0.15));
    retry->setForegroundColor(QColor(Qt::white));
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch();
    m_spinner = new PenviraLoadingIndicator(28, areaBox);
    areaStack->addWidget(m_area);
    areaStack->addWidget(m_errorView);
    areaStack->addWidget(m_spinner);
    auto *areaRow = new QHBoxLayout;
    areaRow->setContentsMargins(16, 0, 16, 0);
    areaRow->addWidget(areaBox);
    // The stretch gives the camera the height that the texts and the button leave over.
    column->addLayout(areaRow, 1);
    column->addSpacing(16);

    // Tells the state first and then closes the sheet. The continuation in openSheet() reports the
    // closing again, so sheetClosed() has to tolerate a second call.
    auto *cancel = new VelkaroButton(CaptureText{"cancel", "Cancel"}.text(), [this] {
        if (m_state)
            m_state->sheetClosed();
        VelkaroBottomSheet::close(this);
    }, m_scanning);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setSecondary(true);
    cancel->setButtonWidth(VelkaroButton::fullWidth);
    cancel->setButtonHeight(50);
    auto *cancelRow = new QHBoxLayout;
    cancelRow->setContentsMargins(20, 0, 20, 0);
    cancelRow->addWidget(cancel);
    column->addLayout(cancelRow);

    m_captured = new QWidget(this);
    m_captured->setObjectName(QStringLiteral("capturedView"));
    auto *done = new QVBoxLayout(m_captured);
    done->addWidget(new DragHandle(m_captured), 0, Qt::AlignHCenter);
    // With 3 parts of free space above and 4 below, the group sits slightly above the middle.
    done->addStretch(3);
    done->addWidget(new CaptureCheckCircle(m_captured), 0, Qt::AlignHCenter);
    done->addSpacing(28);
    auto *capturedTitle = new VelkaroText(CaptureText{"photoCaptured", "Photo Captured"}.text(), sheetInk(24, 700, 1), m_captured);
    capturedTitle->setAlignment(Qt::AlignHCenter);
    done->addWidget(capturedTitle);
    done->addSpacing(14);
    auto *processing = new VelkaroText(CaptureText{"processingEllipsis", "Processing..."}.text(), sheetInk(15, 400, 0.4), m_captured);
    processing->setAlignment(Qt::AlignHCenter);
    done->addWidget(processing);
    done->addStretch(4);

    m_views->addWidget(m_scanning);
    m_views->addWidget(m_captured);
    connect(state, &DocumentCaptureState::changed, this, &DocumentCameraSheet::refresh);
    // Brings the view in line with the state as it is now; the signal just connected reports later
    // changes alone.
    refresh();
}

// Idempotent: it derives everything shown from the state, so it can run at any change and in any
// order with others.
void DocumentCameraSheet::refresh()
{
    if (!m_state)
        return;
    using View = DocumentCaptureState::SheetView;
    const View view = m_state->sheetView();
    // The error and the starting view are not pages of their own: both belong to the scanning
    // view, where the visibility set below tells them apart.
    m_views->setCurrentWidget(view == View::Captured ? m_captured : m_scanning);
    m_errorText->setText(m_state->_cameraError);
    m_errorView->setVisible(view == View::Error);
    m_spinner->setVisible(view == View::Starting);
    m_area->setVisible(true);
    m_area->update();
}

// --- page ----------------------------------------------------------------------------------------

DocumentCapturePage::DocumentCapturePage(const DocumentCaptureMembers &members, DriverRegistrationRecord record,
                                         std::function<void()> next, std::function<void()> back, QWidget *parent)
    : AppView(parent), initialData(record), onNext(next), onBack(back),
      m_state(new DocumentCaptureState(members, std::move(record), std::move(next), std::move(back), this))
{
    // The initialisers above copy the record and both callbacks before the state takes them by
    // move. Members are initialised in the order of their declaration, so `m_state` has to stay
    // declared after those three, or they would copy moved-from values.
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    content->setMaximumWidth(600);
    // The scroll area stretches this wrapper to its own width; inside it the content, capped at
    // 600, stays centred on a wide window.
    auto *centre = new QWidget(scroll);
    auto *centreRow = new QHBoxLayout(centre);
    centreRow->setContentsMargins(0, 0, 0, 0);
    centreRow->addWidget(content);
    scroll->setWidget(centre);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(0);

    const bool licence = members.licenceHeader;
    // The fill takes the ink of the current theme and the glyph that of the opposite one, so the
    // glyph stands out in both.
    auto *badge = new CaptureIconBox(licence ? DriverIcons::personAdd : VelkaroIcons::creditCard, 80, 20, 40,
                                     [this] { return VelkaroTheme::ink(AppSettings::instance().isLightMode(this)); },
                                     [this] { return VelkaroTheme::ink(!AppSettings::instance().isLightMode(this)); }, content);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto *title = new VelkaroText(members.title.text(), VelkaroText::inkStyle(32, 700), content);
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(8);
    // Put together from translated parts, for example "Step 2 of 10 - ID Document". The total of
    // 10 is fixed here and not counted from the rows.
    const QString subtitle = CaptureText{"stepXofY", "Step"}.text() + u' ' + QString::number(members.step) + u' '
                             + CaptureText{"ofLabel", "of"}.text() + QStringLiteral(" 10 - ") + members.subtitleLabel.text();
    auto *sub = new VelkaroText(subtitle, VelkaroText::inkStyle(16, 400, 0.5), content);
    sub->setObjectName(QStringLiteral("pageSubtitle"));
    sub->setAlignment(Qt::AlignHCenter);
    column->addWidget(sub);
    column->addSpacing(40);

    auto *section = new VelkaroText(members.sectionTitle.text(), VelkaroText::inkStyle(18, 700), content);
    section->setContentsMargins(4, 0, 0, 0);
    column->addWidget(section);
    column->addSpacing(16);

    // Holds three layers, the prompt, the picture and the retake strip; refresh() shows either the
    // first or the other two.
    auto *tileBody = new QWidget;
    tileBody->setFixedHeight(members.tileHeight);
    auto *tileStack = new QStackedLayout(tileBody);
    tileStack->setStackingMode(QStackedLayout::StackAll);
    m_prompt = new QWidget(tileBody);
    m_prompt->setObjectName(QStringLiteral("photoPrompt"));
    auto *prompt = new QVBoxLayout(m_prompt);
    // The compact tile has margins of 16 on all sides. The others have 20 at the sides and none
    // above and below, where the stretches centre the content.
    const bool compact = members.compactTile;
    prompt->setContentsMargins(compact ? 16 : 20, compact ? 16 : 0, compact ? 16 : 20, compact ? 16 : 0);
    prompt->addStretch();
    prompt->addWidget(new CaptureIconBox(captureCameraIcon, compact ? 48 : 64, 16, compact ? 24 : 32,
                                         [this] { return VelkaroTheme::inkAt(this, 0.1); },
                                         [this] { return VelkaroTheme::inkAt(this, 0.6); }, m_prompt),
                      0, Qt::AlignHCenter);
    // Three sizes: 8 for the compact tile, 12 for step 4 and 16 for the identity card steps. The
    // hint's font size and the gap after it choose in the same way.
    prompt->addSpacing(compact ? 8 : (members.step == 4 ? 12 : 16));
    auto *tileTitle = new VelkaroText(members.tileTitle.text(), VelkaroText::inkStyle(compact ? 14 : 16, 700), m_prompt);
    tileTitle->setAlignment(Qt::AlignHCenter);
    prompt->addWidget(tileTitle);
    prompt->addSpacing(compact ? 2 : 4);
    auto *tileHint = new VelkaroText(members.tileHint.text(),
                                     VelkaroText::inkStyle(compact ? 12 : (members.step == 4 ? 13 : 14), 400, 0.6), m_prompt);
    tileHint->setAlignment(Qt::AlignHCenter);
    tileHint->setWordWrap(true);
    prompt->addWidget(tileHint);
    prompt->addSpacing(compact ? 8 : (members.step == 4 ? 12 : 16));
    // Shared by the button, the tile and the back arrow, whose callbacks would otherwise hold a
    // plain pointer to the state.
    QPointer<DocumentCaptureState> guard(m_state);
    auto *takePhoto = new VelkaroButton(CaptureText{"takePhoto", "Take Photo"}.text(), [guard] {
        if (guard)
            guard->_pickImage();
    }, m_prompt);
    takePhoto->setObjectName(QStringLiteral("takePhotoButton"));
    takePhoto->setButtonHeight(48);
    prompt->addWidget(takePhoto, 0, Qt::AlignHCenter);
    prompt->addStretch();

    auto *pictureView = new CapturePictureView(tileBody);
    // refresh() finds the view by this name and casts the result to its class without a check, so
    // no other widget in the tile may carry the name.
    pictureView->setObjectName(QStringLiteral("capturedPicture"));
    m_retakeBar = new QWidget(tileBody);
    auto *retakeColumn = new QVBoxLayout(m_retakeBar);
    retakeColumn->setContentsMargins(12, 12, 12, 12);
    // Pushes the strip to the tile's lower edge.
    retakeColumn->addStretch();
    auto *retake = new VelkaroText(CaptureText{"tapToRetakePhoto", "Tap to retake photo"}.text(), [](const QWidget *) { return captureTextStyle(14, 600, Qt::white); },
                                  m_retakeBar);
    retake->setAlignment(Qt::AlignHCenter);
    // Has the label paint its palette's window colour, which is set to 70 % black below, so the
    // white text stays readable on a light picture.
    retake->setAutoFillBackground(true);
    QPalette bar = retake->palette();
    bar.setColor(QPalette::Window, captureBlack(0.7));
    retake->setPalette(bar);
    retakeColumn->addWidget(retake);
    // Lets clicks pass through the strip and its text, so a tap there still reaches the tile and
    // starts a retake.
    m_retakeBar->setAttribute(Qt::WA_TransparentForMouseEvents);
    tileStack->addWidget(m_prompt);
    tileStack->addWidget(pictureView);
    tileStack->addWidget(m_retakeBar);
    m_tile = new VelkaroTap(tileBody, content);
    m_tile->setObjectName(QStringLiteral("photoTile"));
    // The same action as the button in the prompt. Once a picture is held the prompt is hidden,
    // and the tile is the way to take another.
    m_tile->setOnTap([guard] {
        if (guard)
            guard->_pickImage();
    });
    column->addWidget(m_tile);
    column->addSpacing(40);

    auto *row = new QHBoxLayout;
    auto *backButton = VelkaroButton::icon(AuthIcons::chevronLeft, [guard] {
        if (guard)
            guard->back();
    }, content, false, 52);
    backButton->setObjectName(QStringLiteral("backButton"));
    // Created without label or action; refresh() supplies both, depending on whether a picture is
    // held.
    m_continue = new VelkaroButton(QString(), {}, content);
    m_continue->setObjectName(QStringLiteral("continueButton"));
    m_continue->setButtonWidth(VelkaroButton::fullWidth);
    m_continue->setButtonHeight(48);
    row->addWidget(backButton);
    row->addSpacing(12);
    row->addWidget(m_continue, 1);
    column->addLayout(row);
    column->addStretch();

    connect(m_state, &DocumentCaptureState::changed, this, &DocumentCapturePage::refresh);
    connect(m_state, &DocumentCaptureState::sheetRequested, this, &DocumentCapturePage::openSheet);
    // The state does not know the sheet; it asks, and the page, which holds the pointer, closes it
    // if there is one.
    connect(m_state, &DocumentCaptureState::sheetCloseRequested, this, [this] {
        if (m_sheet)
            VelkaroBottomSheet::close(m_sheet);
    });
    // A banner of a kind other than Success is shown as an error.
    connect(m_state, &DocumentCaptureState::bannerShown, this, [this](DocumentCaptureState::Banner kind, const QString &text) {
        TopNotification::show(this, text, kind == DocumentCaptureState::Banner::Success ? NotificationType::success
                                                                                         : NotificationType::error);
    });
    // Needed once by hand: it gives the continue button its label and shows a picture the state
    // may already hold.
    refresh();
}

void DocumentCapturePage::refresh()
{
    // Sets the page's ground from the current theme at each refresh; the auto-fill switched on in
    // the constructor paints it.
    QPalette background = palette();
    background.setColor(QPalette::Window, AppSettings::instance().isLightMode(this) ? QColor(Qt::white) : QColor(Qt::black));
    setPalette(background);
    // Decides the whole page: with a picture the view, the strip and an active continue button,
    // without one the prompt and "Upload Required".
    const bool held = m_state->_capturedImage.has_value();
    m_prompt->setVisible(!held);
    // The class has no Q_OBJECT macro, so findChild() cannot search for it by type; it is looked
    // up as a plain QWidget by its name and then cast.
    if (auto *view = static_cast<CapturePictureView *>(m_tile->findChild<QWidget *>(QStringLiteral("capturedPicture")))) {
        view->setVisible(held);
        if (held)
            view->setPicture(*m_state->_capturedImage);
    }
    m_retakeBar->setVisible(held);
    QPointer<DocumentCaptureState> guard(m_state);
    if (held) {
        m_continue->setLabel(m_state->members.continueWithPicture.text());
        m_continue->setIcon(DriverIcons::arrowForward, 18);
        // Leads to the state, which decides whether the step may be left; the page does not call
        // `onNext` here itself.
        m_continue->setOnPressed([guard] {
            if (guard)
                guard->_handleNext();
        });
    } else {
        m_continue->setLabel(CaptureText{"uploadRequired", "Upload Required"}.text());
        m_continue->setIcon(VelkaroIcon{}, 18);
        // Clears the handler left from an earlier refresh, so a press cannot reach _handleNext()
        // without a picture.
        m_continue->setOnPressed({});
    }
    // Continue waits for the running upload's address.
    m_continue->setLoading(m_state->_isUploading && held);
}

// Answers the state's request for the camera: builds the sheet, shows it and reports both its
// showing and its end to the state.
void DocumentCapturePage::openSheet()
{
    // A second request while a sheet is up is ignored, so two sheets never share the one state.
    if (m_sheet)
        return;
    // Read once for both the sheet's texts and its ground, so they match even if the theme changes
    // while it is open.
    const bool light = AppSettings::instance().isLightMode(this);
    auto *sheet = new DocumentCameraSheet(m_state, light);
    // Set before the sheet is shown and the state is told, so a close request raised by either
    // call already finds it.
    m_sheet = sheet;
    SheetOptions options;
    options.backgroundColor = light ? QColor(Qt::white) : QColor(Qt::black);
    // 82 % of the window's height: 656 in a window 800 high. The minimum set below is the same
    // value cut to whole pixels, so the sheet keeps its height when its view changes.
    options.maxHeight = window() != nullptr ? window()->height() * 0.82 : 600.0;
    sheet->setMinimumHeight(int(options.maxHeight.value_or(600.0)));
    QPointer<DocumentCaptureState> guard(m_state);
    VelkaroBottomSheet::show(this, sheet, options).then(this, [guard](const QVariant &) {
        // However it closed (Cancel, dismissed, or by the capture).
        if (guard)
            guard->sheetClosed();
    });
    // Comes last, once the sheet has been handed over for showing and its end is being listened
    // for.
    m_state->sheetShown();
}
