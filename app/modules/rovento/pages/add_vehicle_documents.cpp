// Step 4's document tiles of the vehicle wizard, and the picture tiles, viewer and pick that the
// plate photos of step 2 share with them.
#include "modules/rovento/pages/add_vehicle_modal.h"
#include "modules/rovento/pages/vehicle_picture_tiles.h"

#include "config/api_config.h"
#include "modules/rovento/vehicles/add_vehicle_state.h"
#include "platform/file_picker.h"
#include "platform/haptics.h"
#include "platform/image_picker.h"
#include "platform/platform.h"
#include "shared/media/media_loader.h"
#include "shared/messages/chat_icons.h"
#include "shared/services/image_picker_texts.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"
#include "shared/widgets/zoom_image_viewer.h"
#include "utils/image_decoding.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr VelkaroIcon vehicleDocCameraIcon{0xe412};
constexpr VelkaroIcon vehicleDocZoomIcon{0xe8ff};
// The largest picture a pick keeps: enough to read a paper, small enough to upload quickly.
constexpr QSize vehicleDocPickSize(2048, 2048);

struct VehicleDocTexts {
    QString uploading;
    QString uploaded;
};

// Both strings are returned together, so captureVehiclePicture can keep them across the upload and
// need not ask again afterwards. The switch has no default, which lets the compiler warn when a
// kind is added without its texts; a value outside the enum ends in two empty strings.
VehicleDocTexts vehicleDocTexts(const AddVehicleModalState &state, VehiclePictureKind kind)
{
    // Shared by both plate kinds and joined behind the side's name: with the English wordings
    // given here, front becomes "Front license plate photo uploaded successfully".
    const QString plateUploaded = state.text(u"licensePlatePhotoUploadedSuccessfully",
                                             u"license plate photo uploaded successfully"_s);
    switch (kind) {
    case VehiclePictureKind::registration:
        return {state.text(u"uploadingVehicleRegistration", u"Uploading Vehicle Registration"_s),
                state.text(u"vehicleRegUploadedSuccess", u"Vehicle Reg Uploaded Success"_s)};
    case VehiclePictureKind::insurance:
        return {state.text(u"uploadingInsuranceProof", u"Uploading Insurance Proof"_s),
                state.text(u"insuranceProofUploadedSuccess", u"Insurance Proof Uploaded Success"_s)};
    case VehiclePictureKind::plateFront:
        return {u"Uploading front license plate photo..."_s, state.text(u"front", u"Front"_s) + u' ' + plateUploaded};
    case VehiclePictureKind::plateRear:
        return {u"Uploading rear license plate photo..."_s, state.text(u"rear", u"Rear"_s) + u' ' + plateUploaded};
    }
    return {};
}

// The returned function ignores the widget it is given, so the colour is the same in every theme.
// It captures copies because it runs after this call has returned.
VelkaroText::Style vehicleDocColouredStyle(qreal size, int weight, QColor colour)
{
    return [size, weight, colour](const QWidget *) {
        VelkaroTextStyle style;
        style.size = size;
        style.weight = weight;
        style.color = colour;
        return style;
    };
}

VelkaroText *vehicleDocText(const QString &text, qreal size, int weight, qreal opacity, QWidget *parent)
{
    return new VelkaroText(text, VelkaroText::inkStyle(size, weight, opacity), parent);
}

// The tile's card: faint, tinted green once the picture is there (the tint eases in).
class VehicleDocCard final : public QWidget {
public:
    // captured is asked at each paint rather than stored as a flag, so the tile only has to
    // repaint the card after the slot changes. An empty callback paints the card as not captured.
    VehicleDocCard(std::function<bool()> captured, QWidget *parent) : QWidget(parent), m_captured(std::move(captured)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool captured = m_captured && m_captured();
        painter.setPen(captured ? QPen(VelkaroTheme::withAlpha(AccentColors::green, 0.6), 1.5) : Qt::NoPen);
        painter.setBrush(captured ? VelkaroTheme::withAlpha(AccentColors::green, 0.12) : VelkaroTheme::inkAt(this, 0.04));
        // The rectangle is pulled in by 0.75, half of the 1.5 pen, because a pen is centred on its
        // path; without that the outer half of the outline would be cut off at the widget's edge.
        VelkaroPaint::drawRoundedRect(painter, QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 20, 20);
    }

private:
    std::function<bool()> m_captured;
};

// A dark badge with the zoom icon and "Tap to enlarge", in the preview's lower right corner.
QWidget *vehicleDocZoomBadge(const QString &label, QWidget *parent)
{
    auto *badge = new QWidget(parent);
    badge->setObjectName(u"tapToEnlargeBadge"_s);
    badge->setAttribute(Qt::WA_StyledBackground);
    badge->setStyleSheet(u"background: rgba(0,0,0,150); border-radius: 10px;"_s);
    auto *row = new QHBoxLayout(badge);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    auto *icon = new VelkaroIconView(vehicleDocZoomIcon, 14, badge);
    icon->setColor(VelkaroTheme::ink(false));
    row->addWidget(icon);
    auto *text = new VelkaroText(label, vehicleDocColouredStyle(12, 500, VelkaroTheme::ink(false)), badge);
    row->addWidget(text);
    return badge;
}

// Equal stretches above and below keep the cross and its label in the middle. The parent may be
// null when the caller puts the view into a page stack at once, which then gives it a parent.
QWidget *vehicleDocFailedView(const QString &label, const QColor &crossColour, QWidget *parent)
{
    auto *failed = new QWidget(parent);
    auto *column = new QVBoxLayout(failed);
    column->addStretch(1);
    auto *cross = new VelkaroIconView(VelkaroIcons::cancel, 40, failed);
    cross->setColor(crossColour);
    column->addWidget(cross, 0, Qt::AlignHCenter);
    auto *text = vehicleDocText(label, 13, 500, 0.7, failed);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch(1);
    return failed;
}

} // namespace

// The preview: the picture covering the box with rounded corners.
class VehiclePreviewPicture final : public QWidget {
public:
    explicit VehiclePreviewPicture(QWidget *parent) : QWidget(parent) {}
    void setImage(const QImage &image)
    {
        m_image = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 16, 16);
        painter.setClipPath(clip);
        // Scales the picture until it covers the box and centres it, so the overhang is cut off by
        // the clip. A 4000 by 3000 picture in a box of 360 by 120 becomes 360 by 270 and is drawn
        // from y = (120 - 270) / 2 = -75.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                            scaled.height());
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

namespace {

// The picked paper, or the message that refuses it (none for a cancelled pick).
struct VehiclePaperPick {
    // Filled only when the file was accepted, and then refusal is empty. When both are empty,
    // captureVehiclePicture ends without a notice.
    std::optional<VehiclePickedFile> file;
    QString refusal;
};

// The title and the modal are passed by value so they live in the coroutine's own frame while the
// file dialog is open. The guarded pointer matters because the wizard can be closed, and the modal
// destroyed, before the dialog answers.
QCoro::Task<VehiclePaperPick> pickVehiclePaper(QPointer<AddVehicleModal> modal, QString title)
{
    FilePickRequest request;
    request.title = title;
    request.filterName = u"JPG, PNG, PDF"_s;
    request.extensions = VehicleFiles::paperExtensions();
    const PickedFile picked = co_await Platform::filePicker().pickFile(std::move(request));
    // Must come before anything is read from the modal, which may have gone during the wait. A
    // vanished wizard and a cancelled dialog give the same empty result, so neither produces a
    // notice.
    if (!modal || !modal->state() || picked.cancelled)
        co_return VehiclePaperPick{};
    const AddVehicleModalState &state = *modal->state();
    const VehicleFiles::Read read = VehicleFiles::readPicked(picked);
    switch (read.refusal) {
    case VehicleFiles::Refusal::none:
        co_return VehiclePaperPick{read.file, {}};
    case VehicleFiles::Refusal::tooLarge:
        co_return VehiclePaperPick{std::nullopt,
                                   read.kind == VehicleFileKind::pdf
                                       ? state.text(u"pdfTooLargeMax10mb", u"PDF too large. Maximum size is 10MB."_s)
                                       : state.text(u"imageTooLargeMax10mb", u"Image too large. Maximum size is 10MB."_s)};
    case VehicleFiles::Refusal::unsupported:
        co_return VehiclePaperPick{std::nullopt, state.text(u"onlyJpgPngPdfUploads",
                                                            u"Only JPG, PNG or PDF files can be uploaded."_s)};
    case VehicleFiles::Refusal::unreadable:
        break;
    }
    QString failure = state.text(u"failedToSelectImage", u"Failed to select image"_s);
    // The picker's own reason is added when there is one: an error of "Access denied" gives
    // "Failed to select image: Access denied" with the English wording.
    if (!picked.error.isEmpty())
        failure += u": "_s + picked.error;
    co_return VehiclePaperPick{std::nullopt, failure};
}

// The photo counterpart of pickVehiclePaper: it returns the same two-part result, so the caller
// handles both alike. No file type or size is tested here; the picker is given the pixel limit in
// vehicleDocPickSize instead.
QCoro::Task<VehiclePaperPick> pickVehiclePlatePhoto(QPointer<AddVehicleModal> modal)
{
    const PickedImage picked =
        co_await Platform::imagePicker().pickImage(ImageSource::photoLibrary, vehicleDocPickSize, imagePickerTexts());
    if (!modal || !modal->state() || picked.cancelled)
        co_return VehiclePaperPick{};
    if (!picked.hasImage())
        co_return VehiclePaperPick{std::nullopt, picked.error};
    co_return VehiclePaperPick{VehiclePickedFile{picked.data, VehicleFileKind::picture, {}}, {}};
}

} // namespace

// Picks a file, puts it in the slot, announces the upload, waits for it and reports the outcome.
// The tile's tap handler starts this and does not wait for it, so after each co_await the code has
// to check that the modal or its state still exists. The slot already holds the pick when the
// upload begins, so the tile can show it meanwhile.
QCoro::Task<void> captureVehiclePicture(QPointer<AddVehicleModal> modal, VehiclePictureKind kind)
{
    if (!modal)
        co_return;
    const bool paper = kind == VehiclePictureKind::registration || kind == VehiclePictureKind::insurance;
    const QString title = kind == VehiclePictureKind::registration ? modal->text(u"vehicleRegistration")
                                                                   : modal->text(u"insuranceProof");
    VehiclePaperPick pick;
    if (paper)
        pick = co_await pickVehiclePaper(modal, title);
    else
        pick = co_await pickVehiclePlatePhoto(modal);
    if (!modal)
        co_return;
    QPointer<AddVehicleModalState> state(modal->state());
    if (!state)
        co_return;
    if (!pick.file) {
        // Refused files are never sent; a cancelled pick changes nothing.
        if (!pick.refusal.isEmpty())
            emit state->notice(NotificationType::error, pick.refusal);
        co_return;
    }
    // A reference into the state, so it must not be used after the upload's co_await until state
    // has been checked; the code below asks for the slot again instead.
    VehiclePictureSlot &slot = state->pictureSlot(kind);
    // Marks this pick. If the user picks again while the upload runs, the slot's turn no longer
    // equals this number and the older run ends without a notice.
    const int turn = slot.pick(*pick.file);
    if (!paper)
        Platform::haptics().mediumImpact();
    state->touch();
    const VehicleDocTexts texts = vehicleDocTexts(*state, kind);
    emit state->notice(NotificationType::info, texts.uploading);

    const QJsonObject userData = state->userData().value_or(QJsonObject());
    co_await VehiclePictureUploads::uploadSlot(state.data(), &slot, userData);
    // Gone with the wizard, or a later pick has taken over the tile.
    if (!state || state->pictureSlot(kind).turn() != turn)
        co_return;
    if (!state->pictureSlot(kind).url().isEmpty()) {
        emit state->notice(NotificationType::success, texts.uploaded);
    } else {
        emit state->notice(NotificationType::info, state->text(u"photoSavedLocallyServerUnavailable",
                                                               u"Photo saved locally — server unavailable"_s));
    }
    state->touch();
}

// --- the tile ---

VehiclePictureTile::VehiclePictureTile(AddVehicleModal &modal, VehiclePictureKind kind, QString title,
                                       QString subtitle, QString capturedSubtitle, int previewHeight, QWidget *parent)
    : QWidget(parent), m_modal(&modal), m_kind(kind), m_subtitle(std::move(subtitle)),
      m_capturedSubtitle(std::move(capturedSubtitle)), m_previewHeight(previewHeight)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The tap and paint callbacks hold this guarded pointer by value, because they run later than
    // this constructor and need a way to notice that the modal is gone.
    QPointer<AddVehicleModal> guard(&modal);
    auto *card = new VehicleDocCard([guard, kind] {
        return guard && guard->state() && guard->state()->pictureSlot(kind).captured();
    }, nullptr);
    m_card = card;
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    m_icon = new VelkaroIconView(vehicleDocCameraIcon, 24, card);
    row->addWidget(m_icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(vehicleDocText(title, 16, 600, 1, card));
    m_subtitleText = vehicleDocText(m_subtitle, 13, 400, 0.6, card);
    m_subtitleText->setObjectName(u"pictureSubtitle"_s);
    m_subtitleText->setWordWrap(true);
    texts->addWidget(m_subtitleText);
    m_notUploaded = new VelkaroText(modal.text(u"notUploaded"), vehicleDocColouredStyle(12, 600, AccentColors::red400), card);
    m_notUploaded->setObjectName(u"pictureNotUploaded"_s);
    texts->addWidget(m_notUploaded);
    row->addLayout(texts, 1);
    row->addWidget(new VelkaroIconView(VelkaroIcons::chevronRight, 22, card));
    auto *cardTap = new VelkaroTap(card, this);
    cardTap->setObjectName(u"pictureCard"_s);
    cardTap->setBorderRadius(20);
    cardTap->setOnTap([guard, kind] {
        if (guard)
            captureVehiclePicture(guard, kind);
    });
    column->addWidget(cardTap);

    m_preview = new QWidget;
    m_preview->setFixedHeight(m_previewHeight);
    // The order in which the pages are added is their meaning elsewhere: 0 loading, 1 picture, 2
    // failed, 3 PDF. follow(), loadStored() and showsPdf() use these numbers, so a new page
    // belongs at the end.
    m_pages = new QStackedLayout(m_preview);
    m_pages->setStackingMode(QStackedLayout::StackOne);
    auto *loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addWidget(new PenviraLoadingIndicator(80, loading), 0, Qt::AlignCenter);
    m_pages->addWidget(loading);
    auto *pictureBox = new QWidget;
    m_picture = new VehiclePreviewPicture(pictureBox);
    auto *pictureGrid = new QVBoxLayout(pictureBox);
    pictureGrid->setContentsMargins(0, 0, 0, 0);
    pictureGrid->addStretch(1);
    pictureGrid->addWidget(vehicleDocZoomBadge(modal.text(u"tapToEnlarge"), pictureBox), 0, Qt::AlignRight | Qt::AlignBottom);
    pictureGrid->setContentsMargins(8, 8, 8, 8);
    m_picture->lower();
    m_pages->addWidget(pictureBox);
    m_pages->addWidget(vehicleDocFailedView(modal.text(u"failedToLoadImage"), AccentColors::red400, nullptr));
    auto *pdfPage = new QWidget;
    pdfPage->setObjectName(u"picturePdf"_s);
    auto *pdfColumn = new QVBoxLayout(pdfPage);
    pdfColumn->addStretch(1);
    auto *pdfIcon = new VelkaroIconView(ChatIcons::pictureAsPdf, 40, pdfPage);
    pdfIcon->setColor(AccentColors::red400);
    pdfColumn->addWidget(pdfIcon, 0, Qt::AlignHCenter);
    m_pdfName = vehicleDocText(QString(), 14, 600, 0.9, pdfPage);
    m_pdfName->setObjectName(u"picturePdfName"_s);
    m_pdfName->setAlignment(Qt::AlignHCenter);
    m_pdfName->setWordWrap(true);
    pdfColumn->addWidget(m_pdfName);
    pdfColumn->addStretch(1);
    m_pages->addWidget(pdfPage);
    auto *previewTap = new VelkaroTap(m_preview, this);
    m_previewTap = previewTap;
    previewTap->setObjectName(u"picturePreview"_s);
    previewTap->setBorderRadius(16);
    previewTap->setOnTap([this] { openViewer(); });
    column->addWidget(previewTap);

    // The signal only reports later changes, so follow() is also called once by hand to show what
    // the slot holds now. With the tile as receiver, the connection ends when the tile is
    // destroyed.
    connect(&modal, &AddVehicleModal::refreshed, this, &VehiclePictureTile::follow);
    follow();
}

int VehiclePictureTile::previewPage() const
{
    return m_pages->currentIndex();
}

bool VehiclePictureTile::previewShown() const
{
    // Uses isHidden and not isVisible, because isVisible is also false while a parent is hidden,
    // as step 4 is until the wizard reaches it. The answer is about the tile's own choice only.
    return !m_previewTap->isHidden();
}

QString VehiclePictureTile::subtitleText() const
{
    return m_subtitleText->text();
}

bool VehiclePictureTile::notUploadedShown() const
{
    return !m_notUploaded->isHidden();
}

// Brings the whole tile in line with the slot on each refresh of the modal. The cases are tried in
// this order: nothing captured, a PDF, a file picked here, a stored picture. Since refreshes also
// come from unrelated changes, m_shownBytes and m_shownUrl remember what the preview shows, so
// that decoding and fetching are not repeated.
void VehiclePictureTile::follow()
{
    if (!m_modal || !m_modal->state())
        return;
    const VehiclePictureSlot &slot = m_modal->state()->pictureSlot(m_kind);
    const bool captured = slot.captured();
    m_subtitleText->setText(captured ? m_capturedSubtitle : m_subtitle);
    m_icon->setIcon(captured ? VelkaroIcons::checkCircle : vehicleDocCameraIcon);
    if (captured)
        m_icon->setColor(AccentColors::green);
    else
        m_icon->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.7); });
    m_notUploaded->setVisible(slot.pickedHere() && slot.uploadFailed());
    m_card->update();
    m_previewTap->setVisible(captured);
    if (!captured) {
        // Forgetting both keys makes the next picture count as new, even if it is the same one. It
        // also makes loadStored() drop a fetch that is still running, since its address no longer
        // matches.
        m_shownBytes.clear();
        m_shownUrl.clear();
        m_previewImage = QImage();
        return;
    }
    if (slot.showsPdf()) {
        // A PDF shows as its name under the document icon; nothing is fetched or decoded.
        m_shownBytes = slot.picked().bytes;
        m_shownUrl = slot.pickedHere() ? QString() : slot.url();
        m_previewImage = QImage();
        m_picture->setImage(QImage());
        m_pdfName->setText(slot.pickedHere() ? slot.picked().name : VehicleFiles::storedName(slot.url()));
        m_pages->setCurrentIndex(3);
        return;
    }
    if (slot.pickedHere()) {
        // The same bytes on the picture page mean there is nothing to do. The page is tested as
        // well because equal bytes alone do not prove that the picture is on view.
        if (slot.picked().bytes == m_shownBytes && m_pages->currentIndex() == 1)
            return;
        m_shownBytes = slot.picked().bytes;
        m_shownUrl.clear();
        // Decoded at the shown size; a file that cannot be drawn leaves the box empty.
        const qreal ratio = devicePixelRatioF();
        // Without a width, 800 is used, the same width loadStored() asks for. A tile 360 wide with
        // a preview height of 120 on a screen with ratio 2 is decoded for 720 by 240 pixels.
        const int shownWidth = width() > 0 ? width() : 800;
        m_previewImage = ImageDecoding::decode(m_shownBytes, QSize(shownWidth, m_previewHeight) * ratio,
                                               ImageDecoding::Fit::Cover)
                             .value_or(QImage());
        m_picture->setImage(m_previewImage);
        m_pages->setCurrentIndex(1);
        return;
    }
    // The same stored address is already loading, shown or failed, so it is left alone; a failed
    // fetch is therefore not tried again on every refresh. Remembered bytes or the PDF page mean
    // that something else was on view, and then the picture is fetched.
    if (slot.url() == m_shownUrl && m_shownBytes.isEmpty() && m_pages->currentIndex() != 3)
        return;
    m_shownBytes.clear();
    // Has to be set before loadStored() runs, because that function compares its own address with
    // this one when the picture arrives.
    m_shownUrl = slot.url();
    m_previewImage = QImage();
    m_picture->setImage(QImage());
    // The loading page goes up first: the coroutine starts running at the call, and if it finished
    // without waiting, a page set afterwards would hide its result.
    m_pages->setCurrentIndex(0);
    loadStored(m_shownUrl);
}

QCoro::Task<void> VehiclePictureTile::loadStored(QString url)
{
    QPointer<VehiclePictureTile> self(this);
    const QImage picture = co_await MediaLoader::fetchImage(ApiConfig::getImageUrlCandidates(url),
                                                            MediaLoader::Use::Attachment, QSize(800, m_previewHeight));
    // Drops an answer that came too late: the tile is gone, another address is on show, or a file
    // was picked meanwhile. self is tested first, since the other two tests read members.
    if (!self || self->m_shownUrl != url || !self->m_shownBytes.isEmpty())
        co_return;
    m_previewImage = picture;
    m_picture->setImage(picture);
    m_pages->setCurrentIndex(picture.isNull() ? 2 : 1);
}

bool VehiclePictureTile::showsPdf() const
{
    return m_pages->currentIndex() == 3;
}

QString VehiclePictureTile::pdfName() const
{
    return m_pdfName->text();
}

void VehiclePictureTile::openViewer()
{
    if (!m_modal || !m_modal->state())
        return;
    const VehiclePictureSlot &slot = m_modal->state()->pictureSlot(m_kind);
    // The viewer draws pictures; a PDF has no picture to zoom.
    if (!slot.captured() || slot.showsPdf())
        return;
    // Only one source counts: a file picked here is decoded from its bytes, and only otherwise is
    // the stored address passed on.
    const std::optional<QString> url = slot.pickedHere() ? std::nullopt : std::optional<QString>(slot.url());
    auto *viewer = new VehiclePictureViewer(slot.picked().bytes, url, m_modal->text(u"failedToLoadImage"),
                                            m_modal->text(u"pinchToZoomDragToMove"));
    SheetOptions options;
    options.backgroundColor = QColor(Qt::black);
    if (const QWidget *window = m_modal->window())
        options.maxHeight = window->height() * 0.9;
    VelkaroBottomSheet::show(m_modal, viewer, options);
}

// --- the viewer ---

VehiclePictureViewer::VehiclePictureViewer(const QByteArray &picked, const std::optional<QString> &url,
                                           const QString &failedText, const QString &hint, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"vehiclePictureViewer"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto *top = new QHBoxLayout;
    top->addStretch(1);
    auto *closeIcon = new VelkaroIconView(VelkaroIcons::close, 22);
    closeIcon->setColor(VelkaroTheme::ink(false));
    auto *close = new VelkaroTap(closeIcon, this);
    close->setObjectName(u"viewerClose"_s);
    close->setBorderRadius(20);
    close->setFixedSize(40, 40);
    close->setOnTap([this] { VelkaroBottomSheet::close(this); });
    top->addWidget(close);
    column->addLayout(top);

    // Page numbers as used below and in load(): 0 loading, 1 zoomable picture, 2 failed, 3 blank.
    // They match the tile's numbers except for 3, which is the PDF page there.
    auto *pagesBox = new QWidget;
    m_pages = new QStackedLayout(pagesBox);
    auto *loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addWidget(new PenviraLoadingIndicator(80, loading), 0, Qt::AlignCenter);
    m_pages->addWidget(loading);
    m_zoom = new ZoomImageViewer;
    m_zoom->setObjectName(u"vehiclePictureZoom"_s);
    m_zoom->setZoomRange(0.5, 4);
    m_zoom->setMinimumHeight(320);
    connect(m_zoom, &ZoomImageViewer::closeRequested, this, [this] { VelkaroBottomSheet::close(this); });
    m_pages->addWidget(m_zoom);
    m_pages->addWidget(vehicleDocFailedView(failedText, VelkaroTheme::ink(false), nullptr));
    m_pages->addWidget(new QWidget);
    column->addWidget(pagesBox, 1);

    auto *hintText = new VelkaroText(hint, vehicleDocColouredStyle(13, 500, VelkaroTheme::withAlpha(VelkaroTheme::ink(false), 0.7)), this);
    hintText->setAlignment(Qt::AlignHCenter);
    column->addWidget(hintText);

    if (!picked.isEmpty()) {
        // Decoding is capped at a quarter of ImageDecoding::maxSide on each side, which bounds the
        // memory a large photo takes. Bytes that cannot be decoded give a null image, still on the
        // zoom page.
        m_zoom->setImage(ImageDecoding::decode(picked, QSize(ImageDecoding::maxSide, ImageDecoding::maxSide) / 4)
                             .value_or(QImage()));
        m_pages->setCurrentIndex(1);
    } else if (url && !url->isEmpty()) {
        m_pages->setCurrentIndex(0);
        load(*url);
    } else {
        m_pages->setCurrentIndex(3);
    }
}

int VehiclePictureViewer::page() const
{
    return m_pages->currentIndex();
}

// Needs only the check that the viewer still exists, since its address never changes; the user may
// close the sheet before the picture arrives.
QCoro::Task<void> VehiclePictureViewer::load(QString url)
{
    QPointer<VehiclePictureViewer> self(this);
    const QImage picture = co_await MediaLoader::fetchImage(ApiConfig::getImageUrlCandidates(url),
                                                            MediaLoader::Use::Attachment, MediaLoader::defaultShownSize);
    if (!self)
        co_return;
    if (picture.isNull()) {
        m_pages->setCurrentIndex(2);
        co_return;
    }
    m_zoom->setImage(picture);
    m_pages->setCurrentIndex(1);
}

// Builds the two paper tiles, each under its own heading. The modal calls this while its
// constructor runs, when its state already exists, which the tiles need for their first follow().
// Gaps are added by hand, 16 below a heading and 32 between the papers, as the layout's own
// spacing is zero.
QWidget *buildVehicleDocumentsStep(AddVehicleModal &modal, QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("vehicleDocumentsBlock"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(modal._buildSectionHeader(modal.text(u"vehicleRegistration"), block));
    column->addSpacing(16);
    auto *registration = new VehiclePictureTile(modal, VehiclePictureKind::registration, modal.text(u"vehicleRegistration"),
                                                modal.text(u"captureYourVehicleRegistration"),
                                                modal.text(u"tapToRetakePhoto"), 120, block);
    registration->setObjectName(u"registrationTile"_s);
    column->addWidget(registration);
    column->addSpacing(32);
    column->addWidget(modal._buildSectionHeader(modal.text(u"insuranceProof"), block));
    column->addSpacing(16);
    auto *insurance = new VehiclePictureTile(modal, VehiclePictureKind::insurance, modal.text(u"insuranceProof"),
                                             modal.text(u"captureYourInsuranceDocument"),
                                             modal.text(u"tapToRetakePhoto"), 120, block);
    insurance->setObjectName(u"insuranceTile"_s);
    column->addWidget(insurance);
    return block;
}
