/*
 * Lays out a scrolling form with two money fields and a Save button over a
 * `RequestPricingSheetState`. The state supplies the starting texts and hints, takes each edit
 * through the fields' callbacks and does the saving. Its `changed` signal brings `refresh`, which
 * updates the conversion line and the button's loading look, and its `closeRequested` closes the
 * sheet.
 */
#include "modules/rovento/pages/request_pricing_sheet.h"

#include "modules/rovento/orders/request_rules.h"
#include "modules/rovento/orders/request_sheets_state.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr VelkaroIcon pricingTuneGlyph{0xe429};
constexpr VelkaroIcon pricingCarGlyph{0xe531};
constexpr VelkaroIcon pricingDocumentGlyph{0xe873};

// `text` is the starting content and `hint` the placeholder. The digit filter is listed ahead of
// the currency formatter; keep that order. The field is returned without a parent and gets one
// from the layout it is added to.
VelkaroTextField *pricingMoneyField(const QString &hint, const QString &text, std::function<void(const QString &)> changed,
                                    const QString &name)
{
    VelkaroTextField::Options options;
    options.text = text;
    options.hint = hint;
    options.keyboardType = VelkaroTextField::KeyboardType::Decimal;
    options.textAlign = Qt::AlignRight;
    options.maxLines = 1;
    options.inputFormatters = {digitsOnlyFormatter(), std::make_shared<DriverRequestRules::CurrencyRtlFormatter>()};
    options.onChanged = std::move(changed);
    auto *field = new VelkaroTextField(std::move(options));
    field->setObjectName(name);
    return field;
}

VelkaroCard *pricingCard(const QString &title, VelkaroIcon icon, QWidget *content, bool isLight)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto *header = new VelkaroSectionHeader(title);
    header->setIcon(icon);
    column->addWidget(header);
    column->addWidget(content);
    auto *card = new VelkaroCard(box);
    card->setColor(VelkaroTheme::withAlpha(VelkaroTheme::ink(isLight), isLight ? 0.04 : 0.08));
    card->setBorderRadius(VelkaroTheme::borderRadiusLarge);
    return card;
}

} // namespace

RequestPricingSheet::RequestPricingSheet(RoventoOrdersPageState *page, bool isLight, QWidget *parent)
    : QScrollArea(parent), m_state(new RequestPricingSheetState(page, this))
{
    setObjectName(u"requestPricingSheet"_s);
    // The content follows the viewport's width. With the horizontal bar off, wider text could not
    // be scrolled to, which is why the note and the conversion line wrap.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(new VelkaroIconView(pricingTuneGlyph, 24, content));
    auto *title = new VelkaroText(u"Request Settings"_s, VelkaroText::inkStyle(22, 700), content);
    title->setObjectName(u"requestPricingTitle"_s);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    auto *note = new VelkaroText(u"Transport pricing is stored in database as price per kilometer."_s,
                                 VelkaroText::inkStyle(13, 400, 0.6), content);
    note->setWordWrap(true);
    column->addWidget(note);

    auto *transport = new QWidget;
    auto *transportColumn = new QVBoxLayout(transport);
    transportColumn->setContentsMargins(0, 0, 0, 0);
    transportColumn->setSpacing(8);
    m_price = pricingMoneyField(m_state->priceHint(), m_state->priceText(),
                                [this](const QString &text) { m_state->setPriceText(text); }, u"pricePerDistance"_s);
    transportColumn->addWidget(m_price);
    // Starts empty; the `refresh` at the end of the constructor fills it.
    m_line = new VelkaroText(QString(), VelkaroText::inkStyle(12, 500, 0.6), transport);
    m_line->setObjectName(u"pricingConversion"_s);
    m_line->setWordWrap(true);
    transportColumn->addWidget(m_line);
    column->addWidget(pricingCard(u"Transport Pricing"_s, pricingCarGlyph, transport, isLight));

    m_cleaning = pricingMoneyField(m_state->cleaningHint(), m_state->cleaningText(),
                                   [this](const QString &text) { m_state->setCleaningText(text); }, u"cleaningPrice"_s);
    column->addWidget(pricingCard(u"Surcharge"_s, pricingDocumentGlyph, m_cleaning, isLight));

    // A press just starts the save. Closing is left to `closeRequested`, so the sheet stays open
    // until the state asks for it to go.
    m_save = new VelkaroButton(u"Save"_s, [this] { m_state->save(); }, content);
    m_save->setObjectName(u"savePricing"_s);
    m_save->setIcon(VelkaroIcons::check);
    m_save->setButtonWidth(VelkaroButton::fullWidth);
    m_save->setButtonHeight(48);
    column->addWidget(m_save);
    // Spare height gathers below the button instead of spreading the cards apart.
    column->addStretch();
    // Called once the layout is in place, as QScrollArea expects; the scroll area owns the content
    // from here on.
    setWidget(content);

    connect(m_state, &RequestPricingSheetState::changed, this, &RequestPricingSheet::refresh);
    connect(m_state, &RequestPricingSheetState::closeRequested, this, [this] { VelkaroBottomSheet::close(this); });
    refresh();
}

// The two fields are left alone on purpose: they hold what the user is typing, and writing to them
// here could disturb the edit that caused the change.
void RequestPricingSheet::refresh()
{
    m_line->setText(m_state->conversionLine());
    m_save->setLoading(m_state->isSaving());
}
