/*
 * Shows a chat picture full screen, saves it and opens a chat document, reporting on the chat's
 * page with banners. actionsFor packs this as callbacks for the bubbles: a tap on a picture goes
 * through showFullScreenImage to a bottom sheet holding the viewer, whose download button hands
 * the same candidate list to downloadImage. Loading, saving and opening run as coroutines that
 * outlast the call that started them, so page and viewer are watched through QPointer and tested
 * before they are used after a co_await.
 */
#include "shared/messages/chat_media_views.h"

#include "core/console.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/messages/chat_icons.h"
#include "shared/messages/chat_media.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"
#include "shared/widgets/zoom_image_viewer.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace {

// A shade from about 70 % black (179 of 255) at the top to clear at the bottom, which keeps the
// white buttons readable over a bright picture.
class ChatViewerBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(0, 0, 0, 179));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        painter.fillRect(rect(), shade);
    }
};

VelkaroButton *chatViewerButton(VelkaroIcon icon, const QString &name, std::function<void()> action, QWidget *parent)
{
    VelkaroButton *button = VelkaroButton::icon(icon, std::move(action), parent, false, 44);
    button->setObjectName(name);
    button->setBackgroundColor(QColor(0, 0, 0, 140));
    button->setForegroundColor(QColor(Qt::white));
    return button;
}

} // namespace

// load() comes last because the coroutine runs at once up to its first suspension, and the code
// after its fetch touches the zoom view, spinner and text created above. Until it finishes, the
// zoom view and the text stay hidden and only the spinner shows.
ChatImageViewer::ChatImageViewer(QStringList candidates, QWidget *page, QWidget *parent)
    : QWidget(parent), m_candidates(std::move(candidates)), m_page(page), m_zoom(new ZoomImageViewer(this)),
      m_spinner(new PenviraLoadingIndicator(80, this)), m_missing(new VelkaroText(this)), m_bar(new ChatViewerBar(this))
{
    setObjectName(u"chatImageViewer"_s);
    m_zoom->setZoomRange(0.5, 4.0);
    m_zoom->setCornerRadius(0);
    m_zoom->hide();
    connect(m_zoom, &ZoomImageViewer::closeRequested, this, [this] { VelkaroBottomSheet::close(this); });
    m_missing->setObjectName(u"viewerMissing"_s);
    m_missing->setText(localizedText(u"imageNotAvailable", u"Image Not Available"_s));
    // White is fixed instead of following the theme, because paintEvent fills the viewer with
    // black in light and dark mode alike.
    m_missing->setTextStyle([](const QWidget *context) {
        VelkaroTextStyle style = VelkaroTheme::bodyMedium(context);
        style.color = Qt::white;
        return style;
    });
    m_missing->setAlignment(Qt::AlignCenter);
    m_missing->hide();

    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(16, 12, 16, 24);
    bar->addWidget(chatViewerButton(VelkaroIcons::close, u"viewerClose"_s, [this] {
        Platform::haptics().lightImpact();
        VelkaroBottomSheet::close(this);
    }, m_bar));
    bar->addStretch();
    // Passes the candidate list and not the picture on screen, so a save does its own lookup and
    // can start before load() has finished.
    bar->addWidget(chatViewerButton(ChatIcons::download, u"viewerDownload"_s, [this] {
        Platform::haptics().lightImpact();
        ChatMediaViews::downloadImage(m_page, m_candidates);
    }, m_bar));
    load();
}

QCoro::Task<void> ChatImageViewer::load()
{
    // The viewer may be deleted while the fetch is pending. This guard lives in the coroutine's
    // frame, not in the viewer, so it can be tested before a member is touched.
    QPointer<ChatImageViewer> self(this);
    const QImage image = co_await ChatMedia::fetchImage(m_candidates, ChatMedia::Use::Attachment,
                                                        MediaLoader::devicePixels(QSizeF(1920, 1920)));
    if (!self)
        co_return;
    // A null image is the only sign that no candidate loaded; from here on the state no longer
    // changes.
    m_shown = image.isNull() ? Shown::Unavailable : Shown::Image;
    if (!image.isNull())
        m_zoom->setImage(image);
    m_zoom->setVisible(m_shown == Shown::Image);
    m_spinner->hide();
    m_missing->setVisible(m_shown == Shown::Unavailable);
    update();
}

void ChatImageViewer::resizeEvent(QResizeEvent *)
{
    m_zoom->setGeometry(rect());
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    // Icon and text sit as one block around the middle: at a height of 800, paintEvent gives the
    // icon y 370 to 418 and this text starts at 430.
    m_missing->setGeometry(0, height() / 2 + 30, width(), 40);
    m_bar->setGeometry(0, 0, width(), 80);
    // The zoom view covers the same area, so the bar has to lie above it for its buttons to get
    // their clicks.
    m_bar->raise();
}

void ChatImageViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_shown == Shown::Unavailable)
        paintIcon(painter, QRectF(0, height() / 2.0 - 30, width(), 48), ChatIcons::photo, 48, Qt::white);
}

namespace ChatMediaViews {

void showFullScreenImage(QWidget *page, const QStringList &candidates)
{
    if (candidates.isEmpty() || page == nullptr)
        return;
    SheetOptions options;
    options.backgroundColor = QColor(Qt::black);
    if (const QWidget *window = page->window())
        options.maxHeight = window->height();
    VelkaroBottomSheet::show(page, new ChatImageViewer(candidates, page), options);
}

// Takes its parameters by value: they are copied into the coroutine's frame, where a reference
// could dangle after the co_await. A save goes on when the page is gone; only the banners are
// dropped, and a failure still reaches the console.
QCoro::Task<void> downloadImage(QPointer<QWidget> page, QStringList candidates)
{
    if (candidates.isEmpty())
        co_return;
    // The desktop asks no permission for the user's own pictures folder.
    if (page)
        TopNotification::info(page, localizedText(u"downloadingImage", u"Downloading Image"_s));
    const ChatMedia::SavedImage saved = co_await ChatMedia::saveImage(std::move(candidates));
    if (!saved.ok())
        consoleLine(u"❌ Download failed: "_s + saved.error);
    if (!page)
        co_return;
    if (saved.ok())
        TopNotification::success(page, localizedText(u"imageSaved", u"Image saved successfully"_s));
    else
        TopNotification::error(page, u"Download failed: "_s + saved.error);
}

QCoro::Task<void> openPdf(QPointer<QWidget> page, QString address, QString title)
{
    const bool opened = co_await ChatMedia::openPdf(QUrl(address), title);
    if (opened) {
        Platform::haptics().lightImpact();
        co_return;
    }
    if (page)
        TopNotification::error(page, localizedText(u"failedToOpenPdf", u"Failed To Open Pdf"_s));
}

ChatMediaActions actionsFor(QWidget *page)
{
    QPointer<QWidget> guard(page);
    ChatMediaActions actions;
    actions.showImage = [guard](const QStringList &candidates) {
        if (guard)
            showFullScreenImage(guard, candidates);
    };
    // The guard is not tested here because openPdf does that itself: with the page gone the
    // document still opens, and only the failure banner is lost.
    actions.openPdf = [guard](const QString &address, const QString &title) { openPdf(guard, address, title); };
    return actions;
}

} // namespace ChatMediaViews
