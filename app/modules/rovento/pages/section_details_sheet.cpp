/*
 * Shows one load section from a ready-made value, so the sheet needs no link to the dashboard once
 * it is open. The static entry point checks the index, gathers the section's data and moves it
 * into a new sheet. The constructor then builds one of two bodies, the load box or the free note,
 * and leaves the other body's text pointer null. Figures, quantity and product are written once
 * from the value, while wording that depends on the language is filled in by the language pass,
 * which the constructor runs last and which can run again.
 */
#include "modules/rovento/pages/section_details_sheet.h"

#include "modules/rovento/home/home_page_state.h"
#include "modules/rovento/pages/vehicle_block_parts.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace VehicleBlockParts;

namespace {

// One half of the figures box: the figure large over its caption.
QWidget *sectionFigure(QWidget *parent, const QString &name, const QString &figure, VelkaroText *&caption)
{
    auto *half = new QWidget(parent);
    half->setObjectName(name);
    auto *lines = new QVBoxLayout(half);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    VelkaroText *value = inkText(half, u"figure"_s, 24, 800);
    value->setText(figure);
    value->setAlignment(Qt::AlignCenter);
    // Handed back through the reference without any text, since the wording depends on the
    // language. The caller keeps the pointer and fills it in its language pass.
    caption = inkText(half, u"caption"_s, 12, 400, 0.5);
    caption->setAlignment(Qt::AlignCenter);
    lines->addWidget(value);
    lines->addWidget(caption);
    return half;
}

} // namespace

// Whether the section is occupied is settled for the sheet's whole life here, because it decides
// which widgets are made. A change of load needs a new sheet.
SectionDetailsSheet::SectionDetailsSheet(VehicleRules::SectionDetails details, QWidget *parent)
    : AppView(parent), m_details(std::move(details))
{
    setObjectName(u"sectionDetailsSheet"_s);
    const SheetHeading heading = sheetHeading(this, VehicleIcons::gridView, u"sectionTitle"_s);
    QVBoxLayout *column = heading.column;
    heading.title->setText(m_details.title);

    // The colour is chosen together with the widget: ink for an occupied section, emerald for a
    // free one. Later passes change only the words.
    m_status = m_details.occupied ? inkText(this, u"sectionStatus"_s, 13, 500, 0.5)
                                  : colouredText(this, u"sectionStatus"_s, 13, 500, AccentColors::emerald500);
    column->addWidget(m_status);

    VelkaroSurface *figures = tintedPanel(this, u"sectionFigures"_s);
    // Made without a parent and filled first, then handed to the panel as its content; the load
    // and free boxes below are built the same way.
    auto *figuresContent = new QWidget;
    auto *halves = new QHBoxLayout(figuresContent);
    halves->setContentsMargins(0, 0, 0, 0);
    halves->setSpacing(16);
    // Both halves have a stretch of 1, so they share the width equally and the hairline stays in
    // the middle however long the figures are.
    halves->addWidget(sectionFigure(figuresContent, u"sectionShare"_s, m_details.shareText, m_capacityCaption), 1);
    halves->addWidget(new VerticalHairline(figuresContent));
    halves->addWidget(sectionFigure(figuresContent, u"sectionOrders"_s, m_details.ordersText, m_ordersCaption), 1);
    figures->setContent(figuresContent);
    column->addWidget(figures);

    if (m_details.occupied) {
        VelkaroSurface *loadBox = tintedPanel(this, u"currentLoadBox"_s);
        auto *loadContent = new QWidget;
        auto *lines = new QVBoxLayout(loadContent);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(6);
        auto *captionRow = new QHBoxLayout;
        captionRow->setSpacing(8);
        captionRow->addWidget(inkIcon(loadContent, VehicleIcons::cargoBox, 18, 0.6));
        // Made only for an occupied section, so the pointer stays null on a free one and is tested
        // before use.
        m_loadCaption = inkText(loadContent, u"currentLoadCaption"_s, 13, 600, 0.6);
        captionRow->addWidget(m_loadCaption, 1);
        lines->addLayout(captionRow);
        VelkaroText *quantity = inkText(loadContent, u"loadQuantity"_s, 20, 700);
        quantity->setText(m_details.quantityText);
        lines->addWidget(quantity);
        // A load without a product name gets no line at all; an empty one would still add its
        // height and the spacing of 6.
        if (!m_details.product.isEmpty()) {
            VelkaroText *product = inkText(loadContent, u"loadProduct"_s, 14, 400, 0.6);
            product->setText(m_details.product);
            product->setWordWrap(true);
            lines->addWidget(product);
        }
        loadBox->setContent(loadContent);
        column->addWidget(loadBox);
    } else {
        auto *freeBox = new VelkaroSurface(this);
        freeBox->setObjectName(u"freeSectionBox"_s);
        freeBox->setCornerRadius(VelkaroTheme::borderRadiusLarge);
        freeBox->setPadding(QMarginsF(16, 16, 16, 16));
        freeBox->setBackground([](const QWidget *) { return VelkaroTheme::withAlpha(AccentColors::emerald500, 0.1); });
        auto *freeContent = new QWidget;
        auto *row = new QHBoxLayout(freeContent);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        // Aligned to the top so the icon stays beside the first line when the note wraps.
        row->addWidget(colouredIcon(freeContent, VelkaroIcons::checkCircle, 22, AccentColors::emerald500), 0, Qt::AlignTop);
        m_emptyNote = colouredText(freeContent, u"sectionEmptyNote"_s, 14, 500, AccentColors::emerald500);
        m_emptyNote->setWordWrap(true);
        row->addWidget(m_emptyNote, 1);
        freeBox->setContent(freeContent);
        column->addWidget(freeBox);
    }
    // Takes the spare height, so the boxes keep together at the top of a tall sheet.
    column->addStretch();
    // Must follow both branches: it writes into the texts they create, which are blank until now.
    retranslate();
}

// Touches only the wording. The status, capacity and orders texts exist in both forms of the
// sheet; the load caption and the empty note do not, hence the two tests.
void SectionDetailsSheet::retranslate()
{
    m_status->setText(m_details.occupied ? translated(u"currentlyOccupied", u"Currently occupied"_s)
                                         : translated(u"availableForLoading", u"Available for loading"_s));
    m_capacityCaption->setText(translated(u"capacity", u"Capacity"_s));
    m_ordersCaption->setText(translated(u"orders", u"Orders"_s));
    if (m_loadCaption)
        m_loadCaption->setText(translated(u"currentLoad", u"Current Load"_s));
    if (m_emptyNote)
        m_emptyNote->setText(
            translated(u"sectionEmptyReadyForCargo", u"This section is empty and ready for new cargo."_s));
}

// An index outside the list opens nothing: with three sections, 0 to 2 open a sheet, while -1 and
// 3 return quietly.
void SectionDetailsSheet::open(const QWidget *context, const RoventoHomePageState &state, int index)
{
    if (index < 0 || index >= state._vehicleSections.size())
        return;
    const bool occupied = state._occupiedSectionIndices.contains(index);
    // For a section without stored load data, value() gives a default entry and adds none to the
    // state.
    VehicleRules::SectionDetails details =
        VehicleRules::sectionDetails(state._vehicleSections[index], index, state._vehicleSections.size(), occupied,
                                     state._occupiedSectionData.value(index), AppSettings::instance());
    VelkaroBottomSheet::show(context, new SectionDetailsSheet(std::move(details)));
}
