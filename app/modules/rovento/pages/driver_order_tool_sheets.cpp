/*
 * Builds the bottom sheets in which a driver picks one of a few answers, confirms an accident or
 * looks at a stored picture. The constructors fill a column from the shared sheet parts, header
 * first. A tapped choice ends in VelkaroBottomSheet::close with a value, and whoever opened the
 * sheet acts on it; nothing is sent or stored here. The certificate viewer works differently: its
 * constructor prepares three stacked pages and starts a coroutine that fetches the picture and
 * then switches the page.
 */
#include "modules/rovento/pages/driver_order_tool_sheets.h"

#include "config/api_config.h"
#include "modules/rovento/pages/order_sheet_parts.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/media/media_loader.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"
#include "shared/widgets/zoom_image_viewer.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
namespace Parts = OrderSheetParts;

namespace {

// A choice that closes `sheet` with `value` after a light haptic.
QWidget *toolChoice(QWidget *sheet, VelkaroIcon glyph, QColor tint, const QString &title, const QString &subtitle,
                    const QVariant &value, const QString &name)
{
    // The handler keeps its own copy of `value`, so callers may pass a temporary, while `sheet` is
    // held as a plain pointer. That works because callers pass the very sheet whose column takes
    // the tile, so the tile goes when the sheet goes.
    return Parts::choiceTile(
        glyph, tint, title, subtitle,
        [sheet, value] {
            Platform::haptics().lightImpact();
            VelkaroBottomSheet::close(sheet, value);
        },
        name);
}

VelkaroText *toolCentredLine(const QString &content)
{
    VelkaroText *line = Parts::text(content, 14, 400, 0.7);
    line->setAlignment(Qt::AlignCenter);
    return line;
}

QWidget *toolInfoCard(const QString &title, const QString &body, VelkaroIcon glyph, QColor tint, bool isLight,
                      const QString &name)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    // The tile behind the icon takes the icon's own colour at 15 percent. Top alignment keeps it
    // level with the title when the texts beside it are taller.
    row->addWidget(Parts::iconTile(glyph, VelkaroTheme::withAlpha(tint, 0.15), tint, 44, 22), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Parts::text(title, 15, 600));
    texts->addWidget(Parts::text(body, 13, 400, 0.7));
    row->addLayout(texts, 1);
    return Parts::card(box, isLight, name);
}

} // namespace

// Both answers travel as strings: `fullTruck` is a fixed marker, and the other one is
// `sectionName` exactly as passed in. The caller tells them apart by comparing with `fullTruck`.
CleaningScopeSheet::CleaningScopeSheet(const QString &sectionName, bool isLight, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"cleaningScopeSheet"_s);
    QVBoxLayout *column = Parts::sheetColumn(this);
    column->addWidget(Parts::sheetHeader(Parts::sparkles, AccentColors::blue, u"Reinigungsbereich"_s, QString(), isLight));
    column->addWidget(toolCentredLine(localizedText(u"whatWasCleaned", u"What Was Cleaned"_s)));
    column->addWidget(toolChoice(this, VelkaroIcons::inventory, AccentColors::blue,
                                 localizedText(u"entireTruck", u"Entire Truck"_s),
                                 localizedText(u"fullTruckCleaned", u"Full Truck Cleaned"_s), fullTruck, u"scopeFullTruck"_s));
    // The section name is appended untranslated. For "B2" and the English fallback the title reads
    // "Section Only: B2", and the sheet closes with plain "B2".
    column->addWidget(toolChoice(this, Parts::split, AccentColors::orange,
                                 localizedText(u"sectionOnly", u"Section Only"_s) + u": "_s + sectionName,
                                 localizedText(u"sectionCleaned", u"Section Cleaned"_s), sectionName, u"scopeSection"_s));
}

// No camera or library is opened from here: a tap closes the sheet with a marker, and the caller
// has to start the matching picker.
CertificateSourceSheet::CertificateSourceSheet(bool isLight, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"certificateSourceSheet"_s);
    QVBoxLayout *column = Parts::sheetColumn(this);
    column->addWidget(Parts::sheetHeader(Parts::photoLibrary, AccentColors::blue,
                                         localizedText(u"uploadCleaningCertificate", u"Upload Cleaning Certificate"_s), QString(),
                                         isLight));
    column->addWidget(toolCentredLine(localizedText(u"takePhotoOrSelectCleaningCert", u"Take Photo Or Select Cleaning Cert"_s)));
    column->addWidget(toolChoice(this, Parts::camera, AccentColors::blue, localizedText(u"takePhoto", u"Take Photo"_s),
                                 localizedText(u"useCameraToCaptureCertificate", u"Use Camera To Capture Certificate"_s),
                                 cameraResult, u"sourceCamera"_s));
    column->addWidget(toolChoice(this, Parts::photoLibrary, AccentColors::green,
                                 localizedText(u"chooseFromGallery", u"Choose From Gallery"_s),
                                 localizedText(u"selectAnExistingImage", u"Select An Existing Image"_s), libraryResult,
                                 u"sourceLibrary"_s));
}

CertificateViewerSheet::CertificateViewerSheet(const QString &storedUrl, bool isLight, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"certificateViewerSheet"_s);
    QVBoxLayout *column = Parts::sheetColumn(this);
    column->addWidget(Parts::sheetHeader(Parts::document, AccentColors::green,
                                         localizedText(u"cleaningCertificate", u"Cleaning Certificate"_s),
                                         localizedText(u"vehicleHygieneDocumentation", u"Vehicle Hygiene Documentation"_s), isLight));
    auto *pagesBox = new QWidget;
    // load() and shownPage() address these pages by index, so the order of the addWidget calls
    // matters: the spinner is 0, the viewer 1 and the failure view 2. A page inserted between them
    // would shift the numbers. The first page added is shown by default, so the sheet opens on the
    // spinner.
    m_pages = new QStackedLayout(pagesBox);

    auto *loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new PenviraLoadingIndicator(24), 0, Qt::AlignHCenter);
    loadingColumn->addWidget(toolCentredLine(localizedText(u"loadingCertificate", u"Loading Certificate"_s)));
    loadingColumn->addStretch(1);
    m_pages->addWidget(loading);

    m_viewer = new ZoomImageViewer;
    m_viewer->setObjectName(u"certificateZoom"_s);
    m_viewer->setZoomRange(0.5, 4);
    // A stacked layout counts its hidden pages in its minimum size, so this room is already
    // reserved while the spinner shows and the sheet need not grow when the picture arrives.
    m_viewer->setMinimumHeight(320);
    m_pages->addWidget(m_viewer);

    auto *failed = new QWidget;
    failed->setObjectName(u"certificateFailed"_s);
    auto *failedColumn = new QVBoxLayout(failed);
    failedColumn->addStretch(1);
    auto *cross = new VelkaroIconView(VelkaroIcons::cancel, 40);
    cross->setColor(AccentColors::red400);
    failedColumn->addWidget(cross, 0, Qt::AlignHCenter);
    failedColumn->addWidget(toolCentredLine(localizedText(u"failedToLoadImage", u"Failed To Load Image"_s)));
    failedColumn->addWidget(toolCentredLine(localizedText(u"pleaseCheckYourConnection", u"Please Check Your Connection"_s)));
    failedColumn->addStretch(1);
    m_pages->addWidget(failed);
    column->addWidget(pagesBox, 1);

    // The hint sits outside the stack and therefore stays in view on the loading and failure pages
    // too.
    auto *footer = new QHBoxLayout;
    auto *hand = new VelkaroIconView(Parts::panTool, 16);
    footer->addStretch(1);
    footer->addWidget(hand);
    footer->addWidget(Parts::text(localizedText(u"pinchToZoom", u"Pinch To Zoom"_s), 12, 500, 0.6, false));
    footer->addStretch(1);
    column->addLayout(footer);

    // Must stay the last step. A QCoro task runs at once up to its first suspension, and with an
    // empty address it never suspends: it switches to the failure page before this constructor
    // returns, so `m_pages` and its three pages have to exist by now.
    load(ApiConfig::getImageUrl(storedUrl));
}

int CertificateViewerSheet::shownPage() const
{
    return m_pages->currentIndex();
}

// `url` is taken by value because the coroutine goes on after the calling statement has ended; a
// reference would then point to a dead temporary. The constructor drops the returned task, so the
// outcome is reported through `loaded`.
QCoro::Task<void> CertificateViewerSheet::load(QString url)
{
    // The driver may close the sheet while the picture is still being fetched. The guard lives in
    // the coroutine's own frame, so it can still be read when `this` is gone.
    QPointer<CertificateViewerSheet> self(this);
    QImage picture;
    const QStringList candidates{url};
    if (!url.isEmpty())
        picture = co_await MediaLoader::fetchImage(candidates, MediaLoader::Use::Attachment, MediaLoader::defaultShownSize);
    // Has to come before any use of a member after the wait: with the sheet destroyed, `m_pages`
    // and `m_viewer` are gone as well, and no signal is sent.
    if (!self)
        co_return;
    // An empty address skips the fetch and leaves `picture` null, so it ends in the same failure
    // view as a fetch that gave no image.
    if (picture.isNull()) {
        m_pages->setCurrentIndex(2);
        emit loaded(false);
        co_return;
    }
    // The picture is set before its page is shown, so the viewer does not appear empty, and the
    // signal comes last so that a listener already reads 1 from shownPage().
    m_viewer->setImage(picture);
    m_pages->setCurrentIndex(1);
    emit loaded(true);
}

ReportIssueSheet::ReportIssueSheet(const QString &orderIdText, const QList<OrderDetailsRules::IssueKind> &kinds, bool isLight,
                                   QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"reportIssueSheet"_s);
    QVBoxLayout *column = Parts::sheetColumn(this);
    column->addWidget(Parts::sheetHeader(VelkaroIcons::warning, AccentColors::orange,
                                         localizedText(u"reportIssue", u"Report Issue"_s),
                                         localizedText(u"orderNumber", u"Order #"_s) + orderIdText, isLight));
    column->addSpacing(24);
    for (int i = 0; i < kinds.size(); ++i) {
        const OrderDetailsRules::IssueKind kind = kinds[i];
        // Red with the card glyph is the default for a kind not named below; a newly added kind
        // gets this look until it has its own branch.
        QColor tint = AccentColors::red400;
        VelkaroIcon glyph = VelkaroIcons::creditCard;
        if (kind == OrderDetailsRules::IssueKind::truckAccident) {
            tint = AccentColors::orange;
            glyph = VelkaroIcons::warning;
        } else if (kind == OrderDetailsRules::IssueKind::giveOrderAway) {
            tint = AccentColors::blue;
            glyph = Parts::personAdd;
        }
        // The value is a position in `kinds`, not the kind itself, so the caller must look it up
        // in the same unchanged list. Position 0 is a real choice, and toInt() on an invalid
        // QVariant also gives 0, so a dismissal has to be ruled out first.
        column->addWidget(toolChoice(this, glyph, tint, OrderDetailsRules::issueTitle(kind),
                                     OrderDetailsRules::issueDescription(kind), i, u"issueKind"_s + QString::number(i)));
    }
}

TruckAccidentSheet::TruckAccidentSheet(const QString &orderIdText, bool isLight, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"truckAccidentSheet"_s);
    QVBoxLayout *column = Parts::sheetColumn(this);
    column->addWidget(Parts::sheetHeader(VelkaroIcons::warning, AccentColors::orange,
                                         localizedText(u"truckAccident", u"Truck Accident"_s), QString(), isLight));
    column->addWidget(Parts::chip(localizedText(u"orderNumber", u"Order #"_s) + orderIdText, AccentColors::orange,
                                  u"accidentOrderChip"_s),
                      0, Qt::AlignLeft);
    column->addSpacing(16);
    // The three cards only tell the driver what a confirmation leads to. None of it is carried out
    // in this sheet; that is up to the caller once it receives `confirmResult`.
    column->addWidget(toolInfoCard(localizedText(u"customerContact", u"Customer Contact"_s),
                                   localizedText(u"customerNotifiedAboutAccident",
                                                 u"The customer will be automatically notified about the accident"_s),
                                   Parts::phone, AccentColors::blue, isLight, u"accidentCustomer"_s));
    column->addWidget(toolInfoCard(localizedText(u"orderReposted", u"Order Reposted"_s),
                                   localizedText(u"orderAvailableForOtherDrivers",
                                                 u"The order will be made available for other drivers to accept"_s),
                                   VelkaroIcons::refresh, AccentColors::green, isLight, u"accidentReposted"_s));
    column->addWidget(toolInfoCard(localizedText(u"pickupLocationUpdated", u"Pickup Location Updated"_s),
                                   localizedText(u"pickupLocationSetToTruck",
                                                 u"Pickup location will be set to your current truck position for another driver to collect"_s),
                                   Parts::place, AccentColors::orange, isLight, u"accidentPickup"_s));
    column->addSpacing(16);
    m_confirm = new VelkaroButton(localizedText(u"confirmAccident", u"Confirm Accident"_s), [this] {
        Platform::haptics().lightImpact();
        VelkaroBottomSheet::close(this, confirmResult);
    });
    m_confirm->setObjectName(u"accidentConfirm"_s);
    m_confirm->setBackgroundColor(AccentColors::orange);
    m_confirm->setForegroundColor(Qt::white);
    m_confirm->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(m_confirm);
    // Cancel passes no value to close(), which is how the caller tells it from a confirmation.
    m_cancel = new VelkaroButton(localizedText(u"cancel", u"Cancel"_s), [this] {
        Platform::haptics().lightImpact();
        VelkaroBottomSheet::close(this);
    });
    m_cancel->setObjectName(u"accidentCancel"_s);
    m_cancel->setSecondary(true);
    m_cancel->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(m_cancel);
}
