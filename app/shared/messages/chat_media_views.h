// What a tap on a chat picture or document does: the picture full screen (zoom, pan, save) and
// the document in the desktop's viewer. The banners of a save or an open go to `page`, the
// screen the chat is on, also when the viewer has been closed meanwhile.
#pragma once

#include "shared/messages/chat_message_bubble.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class PenviraLoadingIndicator;
class VelkaroText;
class ZoomImageViewer;

// The full-screen picture: black, the first candidate that loads fitted inside the window and
// zoomable from 0.5 to 4 times; a close and a download button over the top edge.
class ChatImageViewer final : public QWidget {
    Q_OBJECT

public:
    enum class Shown { Loading, Image, Unavailable };
    ChatImageViewer(QStringList candidates, QWidget *page, QWidget *parent = nullptr);
    Shown shown() const { return m_shown; }
    const QStringList &candidates() const { return m_candidates; }
    ZoomImageViewer *zoomView() const { return m_zoom; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> load();

    QStringList m_candidates;
    QPointer<QWidget> m_page;
    Shown m_shown = Shown::Loading;
    ZoomImageViewer *m_zoom;
    PenviraLoadingIndicator *m_spinner;
    VelkaroText *m_missing;
    QWidget *m_bar;
};

namespace ChatMediaViews {

// Opens the viewer over `page` (nothing for an empty list).
void showFullScreenImage(QWidget *page, const QStringList &candidates);
// Saves the first candidate that is a picture (ChatMedia::saveImage), with its banners on `page`.
QCoro::Task<void> downloadImage(QPointer<QWidget> page, QStringList candidates);
// Opens the document (ChatMedia::openPdf); "Failed To Open Pdf" on `page` when it cannot.
QCoro::Task<void> openPdf(QPointer<QWidget> page, QString address, QString title);
// The three above bound to `page`.
ChatMediaActions actionsFor(QWidget *page);

} // namespace ChatMediaViews
