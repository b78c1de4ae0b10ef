/*
 * Shows one picture cropped to rounded corners, taken from inline data or fetched from a list of
 * addresses tried in order. loadCurrent requests the address at m_index and its answer either
 * stores the picture or goes to failed, which moves the index on and loads again. Painting follows
 * that state: the picture if there is one, nothing under the spinner while loading, otherwise the
 * fallback icon.
 */
#include "shared/widgets/profile_image_view.h"

#include "core/net/http_client.h"
#include "modules/ravevidi/account/account_images.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

namespace {

// A host that never answers must not keep the spinner turning.
constexpr std::chrono::seconds imageTimeout{15};

} // namespace

// Delegates with an empty list so that no request starts before the reference has been examined.
ProfileImageView::ProfileImageView(const QString &reference, Look look, QWidget *parent)
    : ProfileImageView(QStringList(), look, parent)
{
    if (AccountImages::showsPlaceholder(reference))
        return;
    if (const std::optional<QImage> image = AccountImages::dataImage(reference)) {
        m_picture = *image;
        return;
    }
    // Inline data that gave no image stays on the fallback icon; it is not tried as an address.
    if (reference.trimmed().startsWith(QStringLiteral("data:")))
        return;
    m_urls = AccountImages::imageUrlCandidates(reference);
    loadCurrent();
}

ProfileImageView::ProfileImageView(QStringList urls, Look look, QWidget *parent)
    : QWidget(parent), m_urls(std::move(urls)), m_look(look)
{
    // The size must be fixed before loadCurrent, which centres the spinner from width and height.
    setFixedSize(sizeHint());
    if (!m_urls.isEmpty())
        loadCurrent();
}

QSize ProfileImageView::sizeHint() const
{
    const int side = qRound(m_look.size);
    return QSize(side, side);
}

void ProfileImageView::loadCurrent()
{
    if (m_index >= m_urls.size())
        return;
    m_loading = true;
    if (!m_spinner) {
        m_spinner = new PenviraLoadingIndicator(m_look.spinnerSize, this);
        m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    }
    m_spinner->show();
    update();
    // The answer carries its attempt number and is dropped if a later load has begun or the view
    // has gone.
    const int attempt = ++m_attempt;
    QPointer<ProfileImageView> self(this);
    Http::get(QUrl(m_urls.at(m_index)), {}, Platform::clock().scaled(imageTimeout))
        .then([self, attempt](const HttpResponse &response) {
            if (!self || attempt != self->m_attempt)
                return;
            // Any status but 200, or a body that does not decode, leaves a null image and counts
            // as a failure.
            const QImage image = response.status == 200 ? QImage::fromData(response.body) : QImage();
            if (image.isNull()) {
                self->failed();
                return;
            }
            self->m_loading = false;
            self->m_picture = image;
            self->m_spinner->hide();
            self->update();
        });
}

void ProfileImageView::failed()
{
    m_loading = false;
    if (m_spinner)
        m_spinner->hide();
    update();
    // With three addresses, a failure at index 2 ends the walk, and the index stays on the last
    // one.
    if (m_index >= m_urls.size() - 1)
        return;
    // The fallback shows for this frame; the next address is asked for after it.
    QTimer::singleShot(0, this, [this] {
        ++m_index;
        loadCurrent();
    });
}

void ProfileImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    QPainterPath clip;
    clip.addRoundedRect(box, m_look.cornerRadius, m_look.cornerRadius);
    painter.setClipPath(clip);
    if (!m_picture.isNull()) {
        // Cover: the picture fills the box, cut at its longer sides.
        const QSizeF covered = QSizeF(m_picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        // A 200 by 100 picture in an 88 box scales to 176 by 88 and starts at x = -44, so the clip
        // cuts 44 from each side.
        painter.drawImage(QRectF(box.center() - QPointF(covered.width() / 2, covered.height() / 2), covered), m_picture);
        return;
    }
    if (m_loading)
        return;
    const VelkaroIcon icon = m_look.fallbackIcon.isNull() ? VelkaroIcons::person : m_look.fallbackIcon;
    const qreal iconSize = m_look.fallbackIconSize > 0 ? m_look.fallbackIconSize : 0.4 * m_look.size;
    paintIcon(painter, box, icon, iconSize, VelkaroTheme::inkAt(this, 0.5));
}
