/*
 * Collects the sections that other files register and shows them in two panes side by side, one
 * with the light palette and one with the dark. Registration fills a list during static
 * initialisation; the constructor later builds both panes from a sorted copy of it, so a section
 * added afterwards does not appear in a gallery already open. The row, column and caption helpers
 * hand section builders widgets without a parent, to be nested freely. The run method prepares
 * networking and appearance before it constructs the window, because the sections are built inside
 * the constructor.
 */
#include "shared/widgets/gallery/kit_gallery.h"

#include "config/api_config.h"
#include "shared/appearance/appearance_controller.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_slider.h"
#include "shared/widgets/velkaro_text.h"

#include <QApplication>
#include <QCoroTask>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A static inside a function is constructed on the first call. Static initialisers in other files
// run in no fixed order, and a list at namespace level might not exist yet when one of them calls
// addSection.
QList<KitGallerySection> &registry()
{
    static QList<KitGallerySection> sections;
    return sections;
}

constexpr int paneWidth = 560;

} // namespace

bool KitGallery::addSection(KitGallerySection section)
{
    // Duplicates are not looked for: a section registered twice is shown twice.
    registry().append(std::move(section));
    return true;
}

QList<KitGallerySection> KitGallery::sections()
{
    // Sorts a copy; the registry itself keeps the order of registration.
    QList<KitGallerySection> sorted = registry();
    // Order 140 comes before 500, and equal orders go by title. Without the title, ties would
    // follow the order in which the files were initialised, which the language leaves open.
    // Sections equal in both keep their order of registration.
    std::stable_sort(sorted.begin(), sorted.end(), [](const KitGallerySection &a, const KitGallerySection &b) {
        return a.order != b.order ? a.order < b.order : a.title < b.title;
    });
    return sorted;
}

bool KitGallery::isRequested(const QStringList &arguments)
{
    // Matches a whole argument, case included, at any position; a form with a value attached does
    // not count.
    return arguments.contains(QStringLiteral("--kit-gallery"));
}

QWidget *KitGallery::row(const QList<QWidget *> &items, int spacing)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *item : items)
        layout->addWidget(item, 0, Qt::AlignVCenter);
    // The stretch takes up the spare width, so the items stay together at the left instead of
    // spreading over the row.
    layout->addStretch();
    return box;
}

QWidget *KitGallery::column(const QList<QWidget *> &items, int spacing)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *item : items)
        layout->addWidget(item);
    return box;
}

QWidget *KitGallery::caption(const QString &text)
{
    return new VelkaroText(text, &VelkaroTheme::bodySmall);
}

KitGallery::KitGallery(QWidget *parent) : QWidget(parent), m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("kitGallery"));
    setWindowTitle(QStringLiteral("Velkaro design kit"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The header: the text size, applied live to both columns (never stored).
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("galleryHeader"));
    header->setAutoFillBackground(true);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 16, 24, 16);
    headerRow->addWidget(new VelkaroText(QStringLiteral("Velkaro design kit"), &VelkaroTheme::titleMedium, header), 1);
    // The position in this list is the slider's index, so it must keep the order of the labels S,
    // M, L, XL: "Large" is 2, the L. Being static, it can be used by the change handler below
    // without a capture, long after the constructor has returned.
    static const QStringList sizes{QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large"),
                                   QStringLiteral("Extra Large")};
    // A stored size that is not in the list gives -1, which becomes 0, the small size.
    const int current = int(std::max<qsizetype>(0, sizes.indexOf(AppSettings::instance().roventoTextSize)));
    auto *textSize = new VelkaroSlider({QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("XL")},
                                       current, {}, 52, 36, 12, header);
    textSize->setObjectName(QStringLiteral("galleryTextSize"));
    textSize->setToolTip(QStringLiteral("Text size"));
    headerRow->addWidget(textSize);
    layout->addWidget(header);

    auto *content = new QWidget;
    auto *panes = new QHBoxLayout(content);
    panes->setContentsMargins(0, 0, 0, 0);
    panes->setSpacing(0);
    m_light = buildPane(true);
    m_dark = buildPane(false);
    panes->addWidget(m_light);
    panes->addWidget(m_dark);
    // The scroll area takes ownership of the content, and with it of both panes.
    m_scroll->setWidget(content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_scroll, 1);

    // Set after construction, where the slider got an empty callback, because the handler needs
    // the finished slider's pointer. The new size is written before apply() is called.
    textSize->setOnChanged([textSize](int index) {
        AppSettings::instance().roventoTextSize = sizes.at(index);
        AppearanceController::instance().apply();
        textSize->setSelectedIndex(index);
    });
}

QWidget *KitGallery::buildPane(bool light)
{
    auto *pane = new QWidget;
    pane->setObjectName(light ? QStringLiteral("lightPane") : QStringLiteral("darkPane"));
    // Child widgets inherit this palette, which lets two themes stand in one window.
    pane->setPalette(light ? lightThemePalette() : darkThemePalette());
    // A plain QWidget does not paint its background by default; without this the pane's palette
    // colour would not show behind the sections.
    pane->setAutoFillBackground(true);
    pane->setMinimumWidth(paneWidth);
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(24, 8, 24, 32);
    layout->setSpacing(8);
    for (const KitGallerySection &section : sections()) {
        auto *header = new VelkaroSectionHeader(section.title, QMarginsF(0, 28, 0, 12), pane);
        header->setTitleStyle([](const QWidget *context) { return VelkaroTheme::titleSmall(context); });
        layout->addWidget(header);
        // Calling an empty std::function would throw, so a section without a builder, like one
        // whose builder returns null, shows its header alone.
        if (QWidget *content = section.build ? section.build(light) : nullptr)
            layout->addWidget(content);
    }
    layout->addStretch();
    return pane;
}

int KitGallery::run()
{
    // The backend the application would use, as at its start: the map section takes its tiles
    // from the development server when that is the one.
    QCoro::waitFor(ApiConfig::initializeNetworking());
    AppearanceController::instance().apply();
    KitGallery gallery;
    // Two panes at their minimum width plus 40 to spare: 2 * 560 + 40 = 1160.
    gallery.resize(2 * paneWidth + 40, 900);
    gallery.show();
    return QApplication::exec();
}
