// The vehicle wizard's picture tiles (the registration and insurance papers, the front and rear
// plate photos), the picture viewer behind them, and the pick that fills them.
//
// A tile reads its picture from the wizard state's slot each time the wizard refreshes: the
// file picked in this wizard (a picture previewed from memory, decoded at the shown size) or
// else the stored URL (through the one media loader). A PDF shows as its name under the
// document icon and opens no viewer. A pick shows at once; its upload runs behind it and only
// the latest pick's answer sets the URL, so a slow earlier upload never puts its picture under
// the one on screen.
#pragma once

#include "modules/rovento/vehicles/vehicle_picture_uploads.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AddVehicleModal;
class AddVehicleModalState;
class QStackedLayout;
class VelkaroIconView;
class VelkaroText;
class ZoomImageViewer;

// Picks the picture of `kind` (a paper through the file picker, a plate photo through the image
// picker) and uploads it; a cancelled pick changes nothing, a refused file is one error banner.
QCoro::Task<void> captureVehiclePicture(QPointer<AddVehicleModal> modal, VehiclePictureKind kind);

// The card (icon, title, subtitle, chevron) and, once captured, the preview of `previewHeight`.
class VehiclePictureTile final : public QWidget {
    Q_OBJECT

public:
    VehiclePictureTile(AddVehicleModal &modal, VehiclePictureKind kind, QString title, QString subtitle,
                       QString capturedSubtitle, int previewHeight, QWidget *parent = nullptr);

    // Which preview page shows: 0 loading, 1 picture, 2 failed, 3 a PDF.
    int previewPage() const;
    bool previewShown() const;
    QImage previewImage() const { return m_previewImage; }
    QString subtitleText() const;
    bool notUploadedShown() const;
    bool showsPdf() const;
    QString pdfName() const;

    // Opens the viewer on what the tile shows.
    void openViewer();

private:
    void follow();
    QCoro::Task<void> loadStored(QString url);

    QPointer<AddVehicleModal> m_modal;
    VehiclePictureKind m_kind;
    QString m_subtitle;
    QString m_capturedSubtitle;
    int m_previewHeight;
    QWidget *m_card = nullptr;
    VelkaroIconView *m_icon = nullptr;
    VelkaroText *m_subtitleText = nullptr;
    VelkaroText *m_notUploaded = nullptr;
    VelkaroText *m_pdfName = nullptr;
    QWidget *m_preview = nullptr;
    QWidget *m_previewTap = nullptr;
    QStackedLayout *m_pages = nullptr;
    class VehiclePreviewPicture *m_picture = nullptr;
    QByteArray m_shownBytes;
    QString m_shownUrl;
    QImage m_previewImage;
};

// The full-window viewer: the picture zoomable 0.5 to 4 times, a close button and the hint.
class VehiclePictureViewer final : public QWidget {
    Q_OBJECT

public:
    VehiclePictureViewer(const QByteArray &picked, const std::optional<QString> &url, const QString &failedText,
                         const QString &hint, QWidget *parent = nullptr);
    ZoomImageViewer *zoom() const { return m_zoom; }
    // 0 loading, 1 picture, 2 failed, 3 nothing to show.
    int page() const;

private:
    QCoro::Task<void> load(QString url);

    ZoomImageViewer *m_zoom = nullptr;
    QStackedLayout *m_pages = nullptr;
};
