/*
 * Turns a picture reference into a decoded image and paints it, or paints a glyph while there is
 * none. The constructor loads once: inline data is decoded on the spot, while an address is
 * fetched by a coroutine that fills in the picture later. Painting goes through `m_covered`, a
 * copy already cropped and rounded for the current size, so whoever replaces `m_picture` must also
 * clear that copy.
 */
#include "modules/ravevidi/products/product_image_view.h"

#include "core/console.h"
#include "shared/media/media_loader.h"
#include "shared/widgets/velkaro_theme.h"
#include "utils/image_decoding.h"

#include <QCoroTask>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Decoded at twice the box, so a picture stays sharp on a dense screen and no larger.
QSize decodeBound(QSize box)
{
    // A 56 by 56 box gives a bound of 112 by 112.
    return box * 2;
}

// The parameters are taken by value because the coroutine keeps them across the suspension. The
// `QPointer` turns null if the view is destroyed meanwhile, and a null image leaves the fallback
// glyph in place.
QCoro::Task<void> fetchInto(QPointer<ProductImageView> view, QString address, QSize bound,
                            std::function<void(ProductImageView *, QImage)> apply)
{
    QStringList candidates(std::move(address));
    QImage image = co_await MediaLoader::fetchImage(std::move(candidates), MediaLoader::Use::Attachment, bound);
    if (view && !image.isNull())
        apply(view, std::move(image));
}

} // namespace

ProductImageView::ProductImageView(const QString &reference, Look look, QWidget *parent)
    : QWidget(parent), m_look(look)
{
    setFixedSize(look.size);
    load(reference.trimmed());
}

QString ProductImageView::base64Part(const QString &reference)
{
    const qsizetype comma = reference.indexOf(u',');
    if (comma < 0)
        return reference;
    const qsizetype next = reference.indexOf(u',', comma + 1);
    // For "a,bcd,e" the commas are at 1 and 5, so this takes 3 characters from position 2: "bcd".
    // A length of -1 reads to the end.
    return reference.mid(comma + 1, next < 0 ? -1 : next - comma - 1);
}

bool ProductImageView::isWebAddress(const QString &reference)
{
    return reference.startsWith(u"https://"_s, Qt::CaseInsensitive)
        || reference.startsWith(u"http://"_s, Qt::CaseInsensitive);
}

void ProductImageView::load(const QString &reference)
{
    if (reference.isEmpty())
        return;
    if (m_look.loadsAddresses && isWebAddress(reference)) {
        // The lambda is written inside a member function because it needs the private fields,
        // which `fetchInto` cannot reach.
        fetchInto(this, reference, decodeBound(m_look.size), [](ProductImageView *view, QImage image) {
            view->m_picture = std::move(image);
            view->m_covered = QImage();
            // The view may already have painted its glyph, so it has to be asked to paint again.
            // The inline path below needs no such call, as it runs within the constructor.
            view->update();
        });
        return;
    }
    // The editor shows only its data URIs and addresses; the list decodes whatever it is given.
    if (m_look.loadsAddresses && !reference.startsWith(u"data:image/"_s))
        return;
    const std::optional<QByteArray> bytes = ImageDecoding::base64(base64Part(reference));
    const std::optional<QImage> image = bytes ? ImageDecoding::decodeRaster(*bytes, decodeBound(m_look.size)) : std::nullopt;
    if (!image) {
        if (m_look.loadsAddresses)
            consoleLine(u"⚠️ A product picture could not be decoded"_s);
        return;
    }
    m_picture = *image;
    m_covered = QImage();
}

void ProductImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_picture.isNull()) {
        // Scaled, cropped and rounded once per size: a scroll frame only copies the result.
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * ratio).toSize();
        // A cleared copy has size 0 by 0 and so fails this test. At a ratio of 1.5 a 56-pixel box
        // needs 84 by 84 pixels; moving to a screen with another ratio rebuilds it too.
        if (m_covered.size() != pixels || !qFuzzyCompare(m_covered.devicePixelRatio(), ratio)) {
            m_covered = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_covered.setDevicePixelRatio(ratio);
            // A new `QImage` starts with undefined pixels, and the corners outside the clip are
            // never painted.
            m_covered.fill(Qt::transparent);
            QPainter cover(&m_covered);
            cover.setRenderHint(QPainter::Antialiasing);
            cover.setRenderHint(QPainter::SmoothPixmapTransform);
            const QRectF box(rect());
            QPainterPath clip;
            clip.addRoundedRect(box, m_look.cornerRadius, m_look.cornerRadius);
            cover.setClipPath(clip);
            // Cover: scaled to fill the box, the overflow cut evenly on both sides.
            const QSizeF scaled = QSizeF(m_picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            // A 112 by 56 picture in a 56 by 56 box keeps its size and starts at x = -28, so 28 is
            // cut from each side.
            const QRectF target((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2,
                                scaled.width(), scaled.height());
            cover.drawImage(target, m_picture);
        }
        painter.drawImage(QPointF(0, 0), m_covered);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    QPainterPath clip;
    clip.addRoundedRect(box, m_look.cornerRadius, m_look.cornerRadius);
    // Read on each paint and not cached, so the glyph follows a theme change.
    const bool light = VelkaroTheme::isLight(this);
    if (m_look.fallbackBox) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelkaroTheme::surfaceColor(this));
        painter.drawPath(clip);
    }
    paintIcon(painter, box, m_look.fallbackIcon, m_look.fallbackIconSize,
              VelkaroTheme::inkAt(this, light ? m_look.lightOpacity : m_look.darkOpacity));
}
