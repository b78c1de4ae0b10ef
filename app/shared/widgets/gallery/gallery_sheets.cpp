// The gallery's section for banners, sheets and the desktop sheet stack.
#include "shared/widgets/gallery/kit_gallery.h"

#include "shared/widgets/box_shadow.h"
#include "shared/widgets/desktop_sheet_content.h"
#include "shared/widgets/penvira_desktop_layout.h"
#include "shared/widgets/sheet_window_buttons.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The banner boxes, the floating sheet's backdrop and the side panels share this width, so their
// edges line up in the section's column.
constexpr int previewWidth = 520;

// One banner standing in a box of its own; a click sends it away and it comes back.
QWidget *bannerPreview(NotificationType type, const QString &message)
{
    // The box has no parent yet; the column it is added to takes it over. The banner is a child of
    // the box and goes with it.
    auto *box = new QWidget;
    box->setFixedWidth(previewWidth);
    auto *banner = new TopNotificationWidget(message, type, std::nullopt, {}, box);
    banner->showStanding();
    // Read after showStanding and then fixed, so the box keeps its height while the banner is away
    // and the items below it do not jump.
    box->setFixedHeight(banner->height());
    QObject::connect(banner, &TopNotificationWidget::dismissed, banner, [banner] {
        // The banner is the timer's context object: if the gallery closes within these 800 ms, the
        // banner is destroyed and the call does not run on a dead pointer. The same object is
        // shown again, so its connection still holds for the next click.
        QTimer::singleShot(800, banner, [banner] { banner->showStanding(); });
    });
    return box;
}

QWidget *sampleContent(const QString &title)
{
    auto *body = new VelkaroText(QStringLiteral("Sheets frame their content with the close and maximize buttons; "
                                                "Esc closes one that may be dismissed."),
                                 &VelkaroTheme::bodySmall);
    body->setWordWrap(true);
    return KitGallery::column({new VelkaroText(title, &VelkaroTheme::titleMedium), body});
}

// Builds the frame for both kinds of preview. In the light theme a floating sheet is white with
// radius 20 and margins 20, 6, 20, 20; an embedded one is transparent with radius 16 and margins
// 14, 4, 14, 14. The embedded one needs no colour of its own because PanelPreview paints the white
// or black behind it.
DesktopSheetContent *sheetChrome(bool light, bool embedded, const QString &title)
{
    DesktopSheetContent::Config config;
    config.embedded = embedded;
    config.backgroundColor = embedded ? QColor(Qt::transparent) : (light ? QColor(Qt::white) : QColor(0xFF080808u));
    config.cornerRadius = embedded ? 16 : 20;
    config.contentPadding = embedded ? QMargins(14, 4, 14, 14) : QMargins(20, 6, 20, 20);
    // The same window width that FloatingPreview passes to panelSize, so the sheet is set up and
    // measured for one imagined window.
    config.viewportWidth = 1000;
    // The theme flag is passed negated here, as it is for the tab chips in section().
    return new DesktopSheetContent(sampleContent(title), config, !light);
}

// A floating sheet over the dimmed window, against its right-hand edge.
class FloatingPreview final : public QWidget {
public:
    explicit FloatingPreview(bool light) : m_sheet(sheetChrome(light, false, QStringLiteral("A floating sheet")))
    {
        // The sheet is created without a parent; from here on the preview owns it, shows it along
        // with itself and clips it to its own area.
        m_sheet->setParent(this);
        setFixedSize(previewWidth, 200);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Measured against a window of 1000 by 900, not against the small preview, so the sheet
        // gets the size it would have in such a window.
        const QSize panel = m_sheet->panelSize(QSize(1000, 900));
        // Keeps 12 pixels free at the right: a panel 400 wide starts at 520 - 12 - 400 = 108. It
        // is centred vertically, so a panel higher than the preview's 200 gets a negative y and is
        // cut off at the top and bottom alike.
        m_sheet->setGeometry(width() - 12 - panel.width(), (height() - panel.height()) / 2, panel.width(), panel.height());
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // fromRgba keeps the alpha byte, which the QColor constructor for a plain QRgb would drop:
        // 0x61 is 97 of 255, about 38 % black.
        VelkaroPaint::fillRect(painter, rect(), QColor::fromRgba(0x61000000u));
        // Painted after the dimming so that it lies on top of it; the sheet, a child widget, then
        // draws over both. The 20 matches the corner radius sheetChrome gives a floating sheet,
        // and the two must change together.
        paintBoxShadow(painter, m_sheet->geometry(), 20, QColor::fromRgba(0x1F000000u), QPointF(-6, 0), 24);
    }

private:
    DesktopSheetContent *m_sheet;
};

// The merchant shell's side panel: its colour, the hairline at its left and what it holds.
class PanelPreview final : public QWidget {
public:
    PanelPreview(bool light, const QList<QWidget *> &content) : m_light(light)
    {
        auto *column = new QVBoxLayout(this);
        // The one pixel at the left stays free of children, since they would cover the hairline
        // that paintEvent draws there.
        column->setContentsMargins(1, 0, 0, 0);
        column->setSpacing(0);
        for (QWidget *item : content)
            column->addWidget(item);
        setFixedWidth(previewWidth);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_light ? Qt::white : Qt::black);
        // Must follow the background fill, which covers the whole rectangle including this first
        // column.
        painter.fillRect(QRect(0, 0, 1, height()), PenviraDesktopLayout::hairlineColor(this));
    }

private:
    bool m_light;
};

// Runs separately for each pane and has to create new widgets every time, because a widget can
// stand under only one parent.
QWidget *section(bool light)
{
    auto *show = new VelkaroButton(QStringLiteral("Show a banner"));
    show->setOnPressed([show] {
        TopNotification::success(show, QStringLiteral("Saved. The banner leaves by itself after 3 s."));
    });
    auto *showError = new VelkaroButton(QStringLiteral("Show an error"));
    showError->setSecondary(true);
    showError->setOnPressed([showError] {
        TopNotification::error(showError, QStringLiteral("Connection error: the server did not answer."));
    });

    auto *hoveredClose = new MacOSCloseButton;
    auto *maximize = new MacOSMaximizeButton;
    auto *restore = new MacOSMaximizeButton;
    restore->setMaximized(true);

    // The chips differ in their last two flags, false/true, true/true and false/false, so that
    // three states can be compared side by side.
    auto *chips = KitGallery::row({
        new DesktopSheetTabChip(!light, QStringLiteral("Sheet 1"), false, true),
        new DesktopSheetTabChip(!light, QStringLiteral("Sheet 2"), true, true),
        new DesktopSheetTabChip(!light, QStringLiteral("Please wait"), false, false),
    }, 6);
    // Replaces the zero margins that row() sets. This works because row() installs its layout on
    // the very box it returns.
    chips->layout()->setContentsMargins(14, 8, 14, 8);
    auto *tab = sheetChrome(light, true, QStringLiteral("A desktop tab"));
    tab->setFixedHeight(160);
    auto *placeholder = new DesktopSheetPlaceholder;
    placeholder->setFixedHeight(120);

    // The order of this list is the order on screen. The widgets made above without a parent get
    // one here, through the rows, panels and columns that take them in.
    return KitGallery::column({
        KitGallery::caption(QStringLiteral("Banners: success, error, warning, information (click one)")),
        bannerPreview(NotificationType::success, QStringLiteral("Your product was saved.")),
        bannerPreview(NotificationType::error, QStringLiteral("Could not save the product. Check the connection and try again; "
                                                             "a message that runs over more lines ends after the third one.")),
        bannerPreview(NotificationType::warning, QStringLiteral("Only 2 items left in stock.")),
        bannerPreview(NotificationType::info, QStringLiteral("A new order came in.")),
        KitGallery::row({show, showError}),
        KitGallery::caption(QStringLiteral("Window buttons of a sheet: close, maximize, restore (hover them)")),
        KitGallery::row({hoveredClose, maximize, restore}, 0),
        KitGallery::caption(QStringLiteral("A floating sheet at the window's right-hand edge")),
        new FloatingPreview(light),
        KitGallery::caption(QStringLiteral("The side panel: its tab strip and a tab; the panel with no sheet open")),
        new PanelPreview(light, {chips, tab}),
        new PanelPreview(light, {placeholder}),
    });
}

// The constant exists for its initialiser, which registers the section during static
// initialisation. The number 140 decides its place among the other sections.
const bool registeredSheets = KitGallery::addSection({QStringLiteral("Banners and sheets"), 140, section});

} // namespace
