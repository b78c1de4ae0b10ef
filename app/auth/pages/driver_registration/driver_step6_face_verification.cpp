/*
 * Shows the selfie step of the sign-up and draws what DriverStep6FaceVerificationState decides.
 * Tapping the card or the button starts the camera and opens a bottom sheet; the state's signals
 * then switch the sheet between waiting and preview, close it, show errors and start the analysis
 * page, whose outcome goes back to the state. The animation controllers belong to the page and the
 * painted widgets read them, so they are created first. The page's texts are set by retranslate,
 * which finds labels by object name, while the sheet is translated when it is built.
 */
#include "auth/pages/driver_registration/driver_step6_face_verification.h"

#include "auth/auth_widgets.h"
#include "auth/pages/driver_registration/driver_selfie_analysis_page.h"
#include "auth/pages/driver_registration/driver_step_cards.h"
#include "auth/pages/driver_registration/face_oval_painter.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/navigation/navigator.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <numbers>

using namespace std::chrono_literals;

namespace {

namespace FaceIcons {
inline constexpr VelkaroIcon howToReg{0xe174};
inline constexpr VelkaroIcon camera{0xe412};
inline constexpr VelkaroIcon switchCamera{0xe41e};
inline constexpr VelkaroIcon profile{0xe853};
inline constexpr VelkaroIcon shieldCheck{0xe8e8};
inline constexpr VelkaroIcon viewfinder{0xe3b4};
} // namespace FaceIcons

// Builds a stopped animation owned by `parent`; the caller starts it. The duration passes through
// the platform clock's scaling, and a loop count of -1 repeats it until it is stopped.
QVariantAnimation *faceAnimation(std::chrono::milliseconds duration, QVariant from, QVariant to, QEasingCurve curve,
                                 bool repeats, QObject *parent)
{
    auto *animation = new QVariantAnimation(parent);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(int(Platform::clock().scaled(duration).count()));
    animation->setEasingCurve(curve);
    if (repeats)
        animation->setLoopCount(-1);
    return animation;
}

// The badge of the header and the card's placeholder outline, both breathing with the pulse.
class FacePulseBadge final : public QWidget {
public:
    FacePulseBadge(const QVariantAnimation *pulse, bool outline, QWidget *parent)
        : QWidget(parent), m_pulse(pulse), m_outline(outline)
    {
        setFixedSize(outline ? QSize(80, 100) : QSize(80, 80));
        connect(pulse, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pulse that is not running draws the badge at full size, whatever value it last held.
        // While it runs, the factor goes down to 0.8, so the 80 pixel badge shrinks to 64 about
        // its centre.
        const qreal scale = m_pulse->state() == QAbstractAnimation::Running ? m_pulse->currentValue().toReal() : 1.0;
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(scale, scale);
        painter.translate(-width() / 2.0, -height() / 2.0);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (m_outline) {
            painter.setPen(QPen(VelkaroTheme::inkAt(this, 0.15), 2));
            painter.setBrush(Qt::NoBrush);
            VelkaroPaint::drawRoundedRect(painter, box, 40, 40);
            paintIcon(painter, box, VelkaroIcons::person, 40, VelkaroTheme::inkAt(this, 0.15));
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(VelkaroTheme::inkAt(this, 1));
            VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), 20, 20);
            paintIcon(painter, QRectF(rect()), FaceIcons::howToReg, 40, VelkaroTheme::surfaceColor(this));
        }
    }

private:
    const QVariantAnimation *m_pulse;
    bool m_outline;
};

// The card: the placeholder, or the selfie cropped to it with its "Retake" badge.
class FaceSelfieCard final : public QWidget {
public:
    explicit FaceSelfieCard(QWidget *parent) : QWidget(parent) { setFixedHeight(280); }
    void setPicture(const std::optional<QString> &path)
    {
        // The old picture is dropped first, so no path and an unreadable file both end in a null
        // image, which brings the placeholder back.
        m_picture = QImage();
        if (path) {
            QImageReader reader(*path);
            // Applies the orientation stored in the image file; without it a photo taken with the
            // phone held upright can appear on its side.
            reader.setAutoTransform(true);
            m_picture = reader.read();
        }
        update();
    }
    bool showsPicture() const { return !m_picture.isNull(); }
    QString retakeText;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        painter.setPen(QPen(VelkaroTheme::inkAt(this, 0.08), 1.5));
        painter.setBrush(VelkaroTheme::inkAt(this, 0.03));
        VelkaroPaint::drawRoundedRect(painter, box, 28, 28);
        // Without a picture the frame is enough: the placeholder is a child widget and paints
        // itself on top.
        if (m_picture.isNull())
            return;
        QPainterPath clip;
        // One pixel smaller than the frame, with the radius reduced to match, so the picture
        // leaves the border visible.
        clip.addRoundedRect(box.adjusted(1, 1, -1, -1), 27, 27);
        painter.save();
        painter.setClipPath(clip);
        // Expanding keeps the proportions and fills the box. A 600 x 800 picture in a 300 x 280
        // box becomes 300 x 400, and centring cuts 60 pixels at the top and at the bottom.
        const QSizeF covered = QSizeF(m_picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(box.center() - QPointF(covered.width() / 2, covered.height() / 2), covered), m_picture);
        painter.restore();
        const QFont font = textStyle(13, 500).font();
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(retakeText);
        // The 46 pixels beside the text are 12 to the left edge, 14 for the icon, 6 between icon
        // and text, 12 to the right edge and 2 spare. The badge is paint and takes no taps of its
        // own; the tap around the card does.
        const QRectF badge(box.right() - 16 - (textWidth + 46), box.bottom() - 16 - 32, textWidth + 46, 32);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 153));
        VelkaroPaint::drawRoundedRect(painter, badge, 20, 20);
        const QColor white(255, 255, 255, 230);
        paintIcon(painter, QRectF(badge.left() + 12, badge.top(), 14, badge.height()), FaceIcons::switchCamera, 14, white);
        painter.setFont(font);
        painter.setPen(white);
        painter.drawText(badge.adjusted(32, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, retakeText);
    }

private:
    QImage m_picture;
};

// The camera area of the sheet once the camera is ready: the mirrored preview covering the
// area, a radial shade, the face oval, the count, the capture cover and the status pill.
class FaceCameraArea final : public QWidget {
public:
    FaceCameraArea(DriverStep6FaceVerificationState *state, const DriverStep6FaceVerification *page,
                   const QVariantAnimation *rotation, const QVariantAnimation *ripple, QWidget *parent)
        : QWidget(parent), m_state(state), m_page(page), m_rotation(rotation), m_ripple(ripple)
    {
        // The page finds this widget by this name and casts it with static_cast, so no other
        // widget in the sheet may bear it.
        setObjectName(QStringLiteral("faceCameraArea"));
        setMinimumSize(200, 264);
        for (const QVariantAnimation *animation : {rotation, ripple})
            connect(animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        m_count = new QVariantAnimation(this);
        m_count->setStartValue(1.6);
        m_count->setEndValue(1.0);
        m_count->setDuration(int(Platform::clock().scaled(500ms).count()));
        m_count->setEasingCurve(QEasingCurve::OutElastic);
        connect(m_count, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    void stateChanged()
    {
        // The state reports other changes too, so the animation starts when the number differs
        // from the one last seen. Going back to 0 is recorded without an animation, which lets the
        // next countdown start again with the same number.
        if (m_state->_countdown != m_shownCount) {
            m_shownCount = m_state->_countdown;
            if (m_shownCount > 0)
                m_count->start();
        }
        update();
    }
    QString positionText;
    QString detectedText;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 24, 24);
        painter.setClipPath(clip);
        painter.fillRect(rect(), Qt::black);
        const CameraController *camera = m_state->_cameraController.data();
        // The camera's own orientation, mirrored like a looking-glass, covering the area.
        if (camera && !camera->previewFrame().isNull()) {
            const QImage &frame = camera->previewFrame();
            const QSizeF covered = QSizeF(frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
            const QRectF target(QPointF(width() / 2.0 - covered.width() / 2, height() / 2.0 - covered.height() / 2), covered);
            painter.save();
            // Maps x to width - x, so in a 300 pixel wide area the left edge lands at 300. The
            // centred target covers the same area after mirroring, and the frame itself is
            // unchanged.
            painter.translate(width(), 0);
            painter.scale(-1, 1);
            painter.drawImage(target, frame);
            painter.restore();
        }
        // The radius is 0.85 of half the longer side: 170 in an area of 300 x 400. Beyond it the
        // last colour goes on, so the corners get the full 30 percent black.
        QRadialGradient shade(QRectF(rect()).center(), 0.85 * std::max(width(), height()) / 2.0);
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 77));
        painter.fillRect(rect(), shade);
        const bool capturing = m_state->_isPhotoCaptured;
        const bool detected = m_state->_isFaceDetected;
        if (m_page->_animationsReady) {
            // The ripple stays at 0 until a face is detected and returns to 0 once the photo is
            // taken, although its animation keeps looping.
            const qreal ripple = detected && !capturing ? m_ripple->currentValue().toReal() : 0.0;
            FaceOvalPainter(m_rotation->currentValue().toReal(), ripple, detected, capturing).paint(painter, QSizeF(size()));
        }
        if (m_state->_isCountingDown && m_state->_countdown > 0)
            paintCount(painter);
        // Drawn after the oval and the count so that it hides them; the pill comes last and
        // remains visible on the white.
        if (capturing) {
            painter.fillRect(rect(), Qt::white);
            paintIcon(painter, QRectF(rect()), VelkaroIcons::checkCircle, 64, AccentColors::green);
        }
        paintPill(painter, detected);
    }

private:
    void paintCount(QPainter &painter)
    {
        const qreal scale = m_count->state() == QAbstractAnimation::Running ? m_count->currentValue().toReal() : 1.0;
        QFont font = textStyle(90, 900, -4).font();
        const QString text = QString::number(m_state->_countdown);
        painter.save();
        painter.translate(QRectF(rect()).center());
        painter.scale(scale, scale);
        QPainterPath glyphs;
        const QFontMetricsF metrics(font);
        // The outline is laid around the origin, which the translation has put in the centre, so
        // scaling does not move it. With an ascent of 80 and a descent of 20 the baseline sits at
        // 30 and the line spans -50 to 50.
        glyphs.addText(-metrics.horizontalAdvance(text) / 2, metrics.ascent() / 2 - metrics.descent() / 2, font, text);
        // Two green glows under the white number: wide strokes of the outline, faded.
        for (const auto &[width, opacity] : {std::pair{64.0, 0.4}, std::pair{32.0, 0.9}}) {
            QColor glow = AccentColors::green;
            // The pairs give pens 16 and 8 pixels wide with opacities 0.1 and 0.225; the narrower
            // one lies over the wider, so the glow grows denser towards the number.
            glow.setAlphaF(float(opacity * 0.25));
            painter.setPen(QPen(glow, width / 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(glyphs);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPath(glyphs);
        painter.restore();
    }
    void paintPill(QPainter &painter, bool detected)
    {
        const QString text = detected ? detectedText : positionText;
        const QFont font = textStyle(13, 600).font();
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
        // 54 is the 14 pixel margin, the 16 pixel icon, a gap of 8, the right margin of 14 and 2
        // spare; the text below therefore starts at 38. The pill ends 20 pixels above the lower
        // edge.
        const QRectF pill(width() / 2.0 - (textWidth + 54) / 2, height() - 20 - 36, textWidth + 54, 36);
        painter.setPen(Qt::NoPen);
        painter.setBrush(detected ? AccentColors::green : QColor(0, 0, 0, 140));
        VelkaroPaint::drawRoundedRect(painter, pill, 18, 18);
        paintIcon(painter, QRectF(pill.left() + 14, pill.top(), 16, pill.height()),
                  detected ? FaceIcons::shieldCheck : FaceIcons::viewfinder, 16, Qt::white);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(pill.adjusted(38, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    }

    DriverStep6FaceVerificationState *m_state;
    const DriverStep6FaceVerification *m_page;
    const QVariantAnimation *m_rotation;
    const QVariantAnimation *m_ripple;
    QVariantAnimation *m_count;
    int m_shownCount = 0;
};

// A centred, wrapping label. Its name matters where the text changes later: retranslate and the
// sheet's updates look labels up by it.
VelkaroText *faceText(const QString &text, VelkaroText::Style style, QWidget *parent, const char *name = nullptr)
{
    auto *label = new VelkaroText(text, std::move(style), parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    if (name)
        label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

// initialData and onNext take copies, because the state receives the same two parameters by move.
// Members are initialised in the order of their declaration, so both must be declared before
// m_state, or they would copy emptied values.
DriverStep6FaceVerification::DriverStep6FaceVerification(DriverRegistrationRecord record, std::function<void()> next,
                                                         std::function<void()> back, QWidget *parent)
    : AppView(parent), initialData(record), onNext(next), onBack(std::move(back)),
      m_state(new DriverStep6FaceVerificationState(std::move(record), std::move(next), this))
{
    setObjectName(QStringLiteral("step_6_face_verification"));
    setAutoFillBackground(true);
    // Must come before the builders and the connections below, which take the controllers'
    // pointers.
    _setupAnimations();

    DriverStepScrollLook look;
    look.spacing = 0;
    look.seeThrough = true;
    const DriverStepScrollPage page = driverStepScrollPage(this, look);
    QScrollArea *scroll = page.scroll;
    QWidget *content = page.content;
    QVBoxLayout *column = page.column;
    column->addWidget(_buildHeader());
    column->addSpacing(40);
    column->addWidget(_buildSelfieSection());
    column->addSpacing(40);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *backButton = VelkaroButton::icon(AuthIcons::chevronLeft, [this] {
        if (onBack)
            onBack();
    }, content, false, 52);
    backButton->setObjectName(QStringLiteral("backButton"));
    auto *take = new VelkaroButton(QString(), [this] { _showSelfieCamera(); }, content);
    take->setObjectName(QStringLiteral("takeSelfieButton"));
    take->setIcon(FaceIcons::camera);
    take->setButtonWidth(VelkaroButton::fullWidth);
    take->setButtonHeight(52);
    row->addWidget(backButton);
    row->addWidget(take, 1);
    column->addLayout(row);
    column->addStretch(1);
    auto *fade = new QGraphicsOpacityEffect(scroll);
    fade->setOpacity(0);
    scroll->setGraphicsEffect(fade);
    connect(_fadeController, &QVariantAnimation::valueChanged, fade,
            [fade](const QVariant &value) { fade->setOpacity(value.toReal()); });
    // Removing the effect also deletes it; afterwards the page is painted directly instead of
    // through an offscreen image.
    connect(_fadeController, &QVariantAnimation::finished, fade, [scroll] { scroll->setGraphicsEffect(nullptr); });

    connect(m_state, &DriverStep6FaceVerificationState::changed, this, &DriverStep6FaceVerification::refresh);
    connect(m_state, &DriverStep6FaceVerificationState::sheetChanged, this, [this] {
        if (m_sheet) {
            // Index 0 is the waiting view and 1 the camera area, in the order buildSheet adds
            // them.
            if (auto *stack = m_sheet->findChild<QStackedLayout *>(QStringLiteral("cameraStack")))
                stack->setCurrentIndex(m_state->_isCameraInitialized ? 1 : 0);
            // An error takes the place of the waiting text and is seen as long as the camera is
            // not initialised, since the label sits in the waiting view.
            if (auto *status = m_sheet->findChild<VelkaroText *>(QStringLiteral("cameraStatus")))
                status->setText(m_state->_cameraError.isEmpty()
                                    ? translated(u"initializingCamera", QStringLiteral("Initializing Camera..."))
                                    : m_state->_cameraError);
            if (auto *area = m_sheet->findChild<QWidget *>(QStringLiteral("faceCameraArea")))
                static_cast<FaceCameraArea *>(area)->stateChanged();
        }
    });
    connect(m_state, &DriverStep6FaceVerificationState::sheetCloseRequested, this, [this] {
        if (m_sheet)
            VelkaroBottomSheet::close(m_sheet);
    });
    connect(m_state, &DriverStep6FaceVerificationState::errorShown, this,
            [this](const QString &text) { TopNotification::show(this, text, NotificationType::error); });
    connect(m_state, &DriverStep6FaceVerificationState::analysisRequested, this,
            &DriverStep6FaceVerification::_navigateToAnalysis);
    // Comes after the widgets are built, as it finds them by name and uses m_card. It ends in
    // refresh, so a selfie the state already holds appears at once.
    retranslate();
    _fadeController->start();
    _pulseController->start();
    _rotationController->start();
    _rippleController->start();
}

DriverStep6FaceVerification::~DriverStep6FaceVerification()
{
    for (QVariantAnimation *controller : {_fadeController, _pulseController, _rotationController, _rippleController})
        controller->stop();
    // The sheet's camera area keeps plain pointers to this page, its state and two of its
    // controllers, so an open sheet must not outlive the page.
    if (m_sheet)
        VelkaroBottomSheet::close(m_sheet);
}

void DriverStep6FaceVerification::_setupAnimations()
{
    _fadeController = faceAnimation(600ms, 0.0, 1.0, QEasingCurve::InOutQuad, false, this);
    _pulseController = faceAnimation(1500ms, 0.8, 1.0, QEasingCurve::InOutQuad, false, this);
    // Repeats reversing: 0.8 → 1.0 → 0.8.
    _pulseController->setKeyValueAt(0.5, 1.0);
    // The way back is part of one loop, so the length doubles to 3000 ms. The easing spans the
    // entire loop: 750 ms in, a quarter of the time, it gives 0.125, which is a quarter of the way
    // to the middle key, so the value is 0.85.
    _pulseController->setEndValue(0.8);
    _pulseController->setDuration(int(Platform::clock().scaled(3000ms).count()));
    _pulseController->setLoopCount(-1);
    // A full turn ends at the angle where it began, so the endless repeat shows no jump.
    _rotationController = faceAnimation(3000ms, 0.0, 2 * std::numbers::pi, QEasingCurve::Linear, true, this);
    _rippleController = faceAnimation(1800ms, 0.0, 1.0, QEasingCurve::OutQuad, true, this);
    _animationsReady = true;
}

QWidget *DriverStep6FaceVerification::_buildHeader()
{
    auto *header = new QWidget(this);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new FacePulseBadge(_pulseController, false, header), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(faceText(QString(), inkText(32, 700), header, "faceTitle"));
    column->addSpacing(8);
    column->addWidget(faceText(QString(), inkText(16, 400, 0.5), header, "faceStepLine"));
    column->addSpacing(12);
    column->addWidget(faceText(QString(), inkText(14, 400, 0.6), header, "faceSubtitle"));
    return header;
}

QWidget *DriverStep6FaceVerification::_buildSelfieSection()
{
    // Built without a parent and handed to the tap below, which is what goes into the page. m_card
    // keeps the card itself, because refresh and retranslate cast it back to FaceSelfieCard.
    auto *card = new FaceSelfieCard(nullptr);
    card->setObjectName(QStringLiteral("selfieCard"));
    m_card = card;
    auto *placeholder = new QWidget(card);
    placeholder->setObjectName(QStringLiteral("selfiePlaceholder"));
    auto *column = new QVBoxLayout(placeholder);
    column->setContentsMargins(40, 0, 40, 0);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new FacePulseBadge(_pulseController, true, placeholder), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(faceText(QString(), inkText(17, 600), placeholder, "placeholderTitle"));
    column->addSpacing(8);
    column->addWidget(faceText(QString(), inkText(13, 400, 0.45), placeholder, "placeholderText"));
    column->addStretch(1);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    // The placeholder fills the card and would cover the picture, so refresh hides it once there
    // is one.
    cardLayout->addWidget(placeholder);
    auto *tap = new VelkaroTap(card, this);
    tap->setObjectName(QStringLiteral("selfieCardTap"));
    tap->setOnTap([this] { _showSelfieCamera(); });
    return tap;
}

QWidget *DriverStep6FaceVerification::buildSheet()
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("faceCameraSheet"));
    // Three quarters of the window's height: 600 for a window of 800.
    sheet->setMinimumHeight(int(std::lround((window() ? window()->height() : 800) * 0.75)));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 8, 24, 16);
    column->setSpacing(0);
    column->addWidget(new DragHandle(sheet), 0, Qt::AlignHCenter);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    auto *icon = new VelkaroIconView(FaceIcons::profile, 20, sheet);
    icon->setBox(44, 14, [](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.06); });
    icon->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.6); });
    titleRow->addWidget(icon);
    titleRow->addWidget(new VelkaroText(translated(u"takeASelfie", QStringLiteral("Take a Selfie")), inkText(22, 700), sheet), 1);
    column->addLayout(titleRow);
    column->addSpacing(8);
    auto *hint = new VelkaroText(translated(u"lookDirectlyAtCamera",
                                            QStringLiteral("Look directly at the camera. Make sure your face is well lit.")),
                                 inkText(14, 400, 0.5), sheet);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addSpacing(16);

    auto *area = new QWidget(sheet);
    auto *stack = new QStackedLayout(area);
    stack->setObjectName(QStringLiteral("cameraStack"));
    auto *waiting = new QWidget(area);
    auto *waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(new PenviraLoadingIndicator(40, waiting), 0, Qt::AlignHCenter);
    waitingColumn->addSpacing(16);
    waitingColumn->addWidget(faceText(translated(u"initializingCamera", QStringLiteral("Initializing Camera...")),
                                      inkText(14, 400, 0.6), waiting, "cameraStatus"));
    waitingColumn->addStretch(1);
    stack->addWidget(waiting);
    auto *camera = new FaceCameraArea(m_state, this, _rotationController, _rippleController, area);
    // The area keeps these as plain texts; retranslate does not reach them, so they stay in the
    // language the sheet was opened in.
    camera->positionText = translated(u"positionYourFace", QStringLiteral("Position your face in the oval"));
    camera->detectedText = translated(u"faceDetectedHoldStill", QStringLiteral("Face detected — hold still"));
    stack->addWidget(camera);
    column->addWidget(area, 1);
    return sheet;
}

void DriverStep6FaceVerification::_showSelfieCamera()
{
    // The card and the button both lead here; while a sheet is open, a further tap does nothing.
    if (m_sheet)
        return;
    m_state->_showSelfieCamera();
    QWidget *sheet = buildSheet();
    m_sheet = sheet;
    // The preview's frames repaint the area while the camera runs.
    connect(m_state, &DriverStep6FaceVerificationState::changed, sheet, [this, sheet] {
        // The controller may not exist yet when the sheet opens, so the connection is tried at
        // each change. UniqueConnection keeps repeated tries from adding repaints; it works with a
        // member function pointer like this one but not with a lambda.
        if (CameraController *camera = m_state->_cameraController.data()) {
            if (auto *area = sheet->findChild<QWidget *>(QStringLiteral("faceCameraArea")))
                connect(camera, &CameraController::previewFrameChanged, area, qOverload<>(&QWidget::update),
                        Qt::UniqueConnection);
        }
    });
    SheetOptions options;
    // The user may close the sheet too, so the state learns of the closing from the future below
    // and not from its own request.
    options.isDismissible = true;
    QPointer<DriverStep6FaceVerification> self(this);
    VelkaroBottomSheet::show(this, sheet, options).then(this, [self](const QVariant &) {
        if (self)
            self->m_state->sheetClosed();
    });
}

// The selfie is captured along with the callback and given back to analysisFinished, so the
// outcome stays tied to the picture that was analysed.
void DriverStep6FaceVerification::_navigateToAnalysis(const QString &selfie)
{
    Navigator *navigator = Navigator::of(this);
    auto *page = new DriverSelfieAnalysisPage(m_state->analysisInput(selfie));
    if (!navigator) {
        // Outside a navigator (a test holding the page alone) the page closes by its signal.
        QPointer<DriverStep6FaceVerification> self(this);
        connect(page, &DriverSelfieAnalysisPage::closed, this, [self, page, selfie](bool passed) {
            // Deleted later because the page is still inside its own signal here.
            page->deleteLater();
            if (self)
                self->m_state->analysisFinished(selfie, passed);
        });
        page->setObjectName(QStringLiteral("driverSelfieAnalysisPage"));
        page->show();
        return;
    }
    QPointer<DriverStep6FaceVerification> self(this);
    navigator->push(std::make_unique<PageRoute>(page, RouteSettings{})).then(this, [self, selfie](const QVariant &result) {
        if (!self)
            return;
        // Three outcomes reach the state: true or false from the analysis, and nothing when the
        // route ended without a result.
        std::optional<bool> passed;
        if (result.isValid())
            passed = result.toBool();
        self->m_state->analysisFinished(selfie, passed);
    });
}

void DriverStep6FaceVerification::retranslate()
{
    // A name without a label is skipped without notice, so renaming a label leaves it empty. The
    // step line is joined from three translated pieces around the fixed numbers: "Step 6 of 10 —
    // AI Verification".
    const auto set = [this](const char *name, const QString &text) {
        if (auto *label = findChild<VelkaroText *>(QLatin1String(name)))
            label->setText(text);
    };
    set("faceTitle", translated(u"identityVerification", QStringLiteral("Identity Verification")));
    set("faceStepLine", translated(u"stepXofY", QStringLiteral("Step")) + QStringLiteral(" 6 ")
                            + translated(u"ofLabel", QStringLiteral("of")) + QStringLiteral(" 10 — ")
                            + translated(u"aiVerificationLabel", QStringLiteral("AI Verification")));
    set("faceSubtitle", translated(u"weVerifyYourIdentity",
                                   QStringLiteral("We use AI to verify your identity matches your documents.")));
    set("placeholderTitle", translated(u"takeASelfie", QStringLiteral("Take a Selfie")));
    set("placeholderText", translated(u"selfieInstructions",
                                      QStringLiteral("Tap to open the camera and take a clear selfie for face matching")));
    if (auto *take = findChild<VelkaroButton *>(QStringLiteral("takeSelfieButton")))
        take->setLabel(translated(u"takeASelfie", QStringLiteral("Take a Selfie")));
    // Set before refresh, which repaints the card with the new text.
    static_cast<FaceSelfieCard *>(m_card)->retakeText = translated(u"retake", QStringLiteral("Retake"));
    refresh();
}

void DriverStep6FaceVerification::refresh()
{
    auto *card = static_cast<FaceSelfieCard *>(m_card);
    // The file is read again at each refresh. The placeholder follows what was in fact loaded, not
    // whether there is a path, so an unreadable file leaves it visible.
    card->setPicture(m_state->_selfieImage);
    if (auto *placeholder = m_card->findChild<QWidget *>(QStringLiteral("selfiePlaceholder")))
        placeholder->setVisible(!card->showsPicture());
}
