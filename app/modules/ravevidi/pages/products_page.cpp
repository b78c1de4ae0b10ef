/*
 * Shows the products held by a page state as the rows of one card list, below a header with the
 * counts, a selection bar, an error note and an empty state. A change of the state or the settings
 * leads to refresh(), which copies the products into m_shown; the list then builds, measures and
 * binds its cells from that copy. Taps and buttons run the other way, into the state or a sheet.
 * Adding and editing both end in openEditor(), which loads the products again once something was
 * saved. The constructor makes the widgets mostly without words, and retranslate() fills them in.
 */
#include "modules/ravevidi/pages/products_page.h"

#include "modules/ravevidi/products/product_editor.h"
#include "modules/ravevidi/products/product_icons.h"
#include "modules/ravevidi/products/product_row.h"
#include "modules/ravevidi/products/product_views.h"
#include "modules/ravevidi/products/products_sheets.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/appearance/page_layout.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_refresh_control.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card_list.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace ProductViews;

namespace {

// A disc 8 across in one fixed colour, the mark before the active and the draft count.
class Dot final : public QWidget {
public:
    explicit Dot(QColor colour) : m_colour(colour) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_colour;
};

// The products stand in one tinted card, 4 inside its edge, with hairlines between them: each
// cell paints its slice of that card around the row it holds.
constexpr int productCardInset = 4;
constexpr qreal productCardRadius = 20;

// Holds one ProductRow and paints the slice of the card behind it. heightFor() and placeRow() use
// the same insets: 4 above the first row, 4 below the last and 1 below the others for the
// hairline. A change to one must be made in the other, or the row is laid out at a height it was
// not measured for.
class ProductListCell final : public QWidget {
public:
    ProductRow *row() const { return m_row; }
    // Takes ownership of the row and deletes the one held before. Once past the equality check the
    // new row is used at once, so a held row cannot be swapped for null.
    void setRow(ProductRow *row)
    {
        if (m_row == row)
            return;
        delete m_row;
        m_row = row;
        m_row->setParent(this);
        // A child given to a parent that is already visible stays hidden until it is shown.
        m_row->show();
        placeRow();
    }
    // The row is placed here as well as on a resize, because its insets depend on the two flags
    // even when the cell keeps its size.
    void setPosition(bool first, bool last)
    {
        if (first == m_first && last == m_last)
            return;
        m_first = first;
        m_last = last;
        placeRow();
        update();
    }
    // The cell's height around a row of `rowHeight`.
    static int heightFor(int rowHeight, bool first, bool last)
    {
        // A row of 72 gives 77 as the first cell (4 + 1), 73 in between, 76 as the last and 80
        // when it is the sole product (4 + 4).
        return rowHeight + (first ? productCardInset : 0) + (last ? productCardInset : 1);
    }

protected:
    void resizeEvent(QResizeEvent *) override { placeRow(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor tint = VelkaroTheme::inkAt(this, 0.03);
        if (!m_first && !m_last) {
            // A cell between the first and the last is a plain band of the card: the tint laid
            // over the list's own colour once, then filled opaque. Blending the tint into every
            // pixel of every cell cost most of a row's paint when a page of rows came into view.
            painter.fillRect(rect(), tintOver(tint, palette().color(QPalette::Window)));
        } else {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            // The rounded corners of the card fall on its first and last cells only.
            const qreal top = m_first ? 0 : -productCardRadius;
            // A side without corners is pushed 20 past the cell, so that its curves fall outside
            // the clip and the edges run straight into the next cell. A first cell 77 high draws
            // its rectangle down to 97, and the lower curves begin just at 77.
            const qreal bottom = m_last ? height() : height() + productCardRadius;
            painter.setClipRect(rect());
            VelkaroPaint::drawRoundedRect(painter, QRectF(0, top, width(), bottom - top), productCardRadius,
                                          productCardRadius);
        }
        // The hairline fills the pixel that heightFor() adds and placeRow() leaves free below the
        // row, 20 in from both sides (4 + 16).
        if (!m_last)
            painter.fillRect(QRectF(productCardInset + 16, height() - 1, width() - 2 * (productCardInset + 16), 1),
                             VelkaroTheme::inkAt(this, 0.06));
    }

private:
    // `tint` drawn over `base` as the painter blends it (kept for the last pair asked).
    static QColor tintOver(const QColor &tint, const QColor &base)
    {
        // Static, so the cells share one result: with one tint and one page colour the blend is
        // done once for them all. A change of theme brings another pair and blends again. The
        // validity check covers the first call, when nothing has been blended yet.
        static QColor lastTint, lastBase, lastResult;
        if (tint != lastTint || base != lastBase || !lastResult.isValid()) {
            // One pixel blended by a real painter gives the rounding of a painted tint, which a
            // formula written out here might miss.
            QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
            pixel.fill(base);
            QPainter blend(&pixel);
            blend.fillRect(QRect(0, 0, 1, 1), tint);
            blend.end();
            lastTint = tint;
            lastBase = base;
            lastResult = pixel.pixelColor(0, 0);
        }
        return lastResult;
    }

    // Runs after a change to what it reads: the row, the position flags or the cell's size. A
    // first cell of 300 by 77 puts its row at 4, 4 with a size of 292 by 72.
    void placeRow()
    {
        if (!m_row)
            return;
        const int top = m_first ? productCardInset : 0;
        m_row->setGeometry(productCardInset, top, width() - 2 * productCardInset,
                           height() - top - (m_last ? productCardInset : 1));
    }

    ProductRow *m_row = nullptr;
    // Both flags are set when the list has a single product, and that cell then paints the whole
    // card with its four corners.
    bool m_first = false;
    bool m_last = false;
};

} // namespace

// The order matters at the end: retranslate() touches the labels, the buttons, the empty state and
// the list, and makes the first refresh(), so it comes after all of them exist. The state is a
// child of the page and goes with it.
ProductsPage::ProductsPage(QWidget *parent)
    : AppView(parent), m_state(new ProductsPageState(this)), m_stack(new QStackedLayout(this)),
      m_spinner(new QWidget), m_list(nullptr)
{
    setObjectName(u"ProductsPage"_s);
    setAutoFillBackground(true);
    auto *spinnerColumn = new QVBoxLayout(m_spinner);
    auto *indicator = new PenviraLoadingIndicator(80);
    indicator->setObjectName(u"productsSpinner"_s);
    spinnerColumn->addWidget(indicator, 0, Qt::AlignCenter);
    m_stack->addWidget(m_spinner);

    VelkaroCardList::Cards cards;
    // The cell starts without a row, as its product is not known yet; bindRow() makes the row at
    // the first bind.
    cards.create = [] { return new ProductListCell; };
    cards.bind = [this](QWidget *cell, int row) { bindRow(cell, row); };
    cards.height = [this](int row, int width) { return rowHeight(row, width); };
    // The row number is part of the key, so a product that moves gets another one: "a#0" becomes
    // "a#1" when a product is put before it.
    cards.key = [this](int row) {
        // Products sharing a selection key are still rows of their own.
        return ProductsPageState::_productSelectionKey(*m_shown.at(row)) + u'#' + QString::number(row);
    };
    cards.tappable = false;   // the rows take their own taps and long presses
    m_list = new VelkaroCardList(std::move(cards));
    VelkaroPaint::fillViewportWithPage(m_list);
    m_list->setObjectName(u"productsList"_s);
    m_list->setContentMargins(QMargins(32, 32, 32, 100));
    m_list->setMaximumContentWidth(1080);
    // The list was made without a parent; adding it to the stack makes it a child of the page.
    m_stack->addWidget(m_list);

    auto *content = new QWidget;
    content->setObjectName(u"productsContent"_s);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // What _loadProducts() returns is passed on to the control, while the Retry button below drops
    // it.
    m_refresh = new PenviraSliverRefreshControl([this] { return m_state->_loadProducts(); }, content);
    m_refresh->setObjectName(u"productsRefresh"_s);
    layout->addWidget(m_refresh);

    // Header: the title and subtitle, and the round "+" at the right.
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = ProductViews::text(QString(), 40, 700);
    m_subtitle = ProductViews::text(QString(), 16, 400, 0.5);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    auto *add = VelkaroButton::icon(ProductIcons::add, [this] { _showAddProductModal(); }, nullptr, false, 44);
    add->setObjectName(u"addProductButton"_s);
    header->addWidget(add, 0, Qt::AlignVCenter);
    layout->addLayout(header);
    layout->addSpacing(32);

    // Summary: the total, then the active and draft counts.
    m_total = ProductViews::text(QString(), 48, 800);
    m_total->setObjectName(u"totalProducts"_s);
    m_totalLabel = ProductViews::text(QString(), 14, 500, 0.5);
    layout->addWidget(m_total);
    layout->addWidget(m_totalLabel);
    layout->addSpacing(16);
    auto *counts = new QWidget;
    auto *countRow = new QHBoxLayout(counts);
    countRow->setContentsMargins(0, 0, 0, 0);
    countRow->setSpacing(8);
    countRow->addWidget(new Dot(systemGreen));
    m_activeText = ProductViews::text(QString(), 15, 600);
    m_activeText->setObjectName(u"activeCount"_s);
    countRow->addWidget(m_activeText);
    countRow->addSpacing(16);
    countRow->addWidget(new Dot(systemOrange));
    m_draftText = ProductViews::text(QString(), 15, 600);
    m_draftText->setObjectName(u"draftCount"_s);
    countRow->addWidget(m_draftText);
    countRow->addStretch();
    auto *chevron = new VelkaroIconView(ProductIcons::chevronRight, 20);
    chevron->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.3); });
    countRow->addWidget(chevron);
    layout->addWidget(box(counts, ink(0.04), 18, 16));
    layout->addSpacing(24);

    // The selection bar.
    auto *bar = new QWidget;
    QVBoxLayout *barColumn = column(bar, 12);
    auto *barTitle = new QHBoxLayout;
    auto *check = new VelkaroIconView(ProductIcons::checkCircle, 22);
    check->setColor(systemGreen);
    barTitle->addWidget(check);
    m_selectedText = ProductViews::text(QString(), 16, 700);
    m_selectedText->setObjectName(u"selectedCount"_s);
    barTitle->addWidget(m_selectedText, 1);
    barColumn->addLayout(barTitle);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *cancel = new VelkaroButton(QString(), [this] {
        Platform::haptics().selectionClick();
        m_state->clearSelection();
    });
    // retranslate() finds this button and the delete button by their object names, so a name
    // changed here must be changed there too.
    cancel->setObjectName(u"cancelSelection"_s);
    cancel->setSecondary(true);
    cancel->setButtonWidth(VelkaroButton::fullWidth);
    // Asks first: the deletion itself is left to the callback of the confirmation sheet.
    auto *remove = new VelkaroButton(QString(), [this] { _showBulkDeleteConfirmation(); });
    remove->setObjectName(u"deleteSelection"_s);
    remove->setDestructive(true);
    remove->setButtonWidth(VelkaroButton::fullWidth);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(remove, 1);
    barColumn->addLayout(buttons);
    m_selectionBar = box(bar, ink(0.04), 18, 16);
    m_selectionBar->setObjectName(u"selectionBar"_s);
    layout->addWidget(m_selectionBar);
    layout->addSpacing(16);

    // A failed load: what failed, and Retry.
    auto *errorBox = new QWidget;
    auto *errorRow = new QHBoxLayout(errorBox);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(12);
    auto *errorIcon = new VelkaroIconView(VelkaroIcons::error, 20);
    errorIcon->setColor(AccentColors::systemRed);
    errorRow->addWidget(errorIcon);
    m_errorText = ProductViews::text(QString(), 13, 500);
    m_errorText->setObjectName(u"productsLoadError"_s);
    m_errorText->setWordWrap(true);
    errorRow->addWidget(m_errorText, 1);
    m_retry = new VelkaroButton(QString(), [this] { m_state->_loadProducts(); });
    m_retry->setObjectName(u"productsRetry"_s);
    m_retry->setSecondary(true);
    m_retry->setButtonHeight(36);
    errorRow->addWidget(m_retry);
    // The wrapper carries the gap of 16 below the note, so the gap goes when the note is hidden.
    m_error = new QWidget;
    m_error->setObjectName(u"productsError"_s);
    QVBoxLayout *errorColumn = column(m_error, 0);
    errorColumn->setContentsMargins(0, 0, 0, 16);
    errorColumn->addWidget(
        box(errorBox, [](const QWidget *) { return VelkaroTheme::withAlpha(AccentColors::systemRed, 0.08); }, 16, 14));
    m_error->setVisible(false);
    layout->addWidget(m_error);

    // The empty state; the rows follow the header.
    m_empty = new QWidget;
    m_empty->setObjectName(u"productsEmpty"_s);
    QVBoxLayout *emptyColumn = column(m_empty, 10);
    emptyColumn->setContentsMargins(0, 48, 0, 48);
    auto *cube = new VelkaroIconView(ProductIcons::cube, 48);
    cube->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.15); });
    // The icon must stay the first item of this column: retranslate() clears the items from index
    // 1 on and keeps index 0.
    emptyColumn->addWidget(cube, 0, Qt::AlignHCenter);
    layout->addWidget(m_empty);
    m_list->setHeader(content);
    m_refresh->attach(m_list);

    connect(m_state, &ProductsPageState::changed, this, &ProductsPage::refresh);
    connect(m_state, &ProductsPageState::notice, this, &ProductsPage::showNotice);
    // The settings are a shared instance, not owned by the page; with the page as receiver, the
    // connection ends when the page is destroyed.
    connect(&AppSettings::instance(), &AppSettings::changed, this, &ProductsPage::refresh);
    retranslate();
}

// Read from the stack and not from the state, so it tells what the last refresh() put on screen.
bool ProductsPage::showsSpinner() const
{
    return m_stack->currentWidget() == m_spinner;
}

// Serves the state's notice signal, and openEditor() calls it directly for its own messages.
void ProductsPage::showNotice(NotificationType type, const QString &message)
{
    TopNotification::show(this, message, type);
}

void ProductsPage::retranslate()
{
    m_title->setText(localizedText(u"products", u"Products"_s));
    m_subtitle->setText(localizedText(u"manageYourInventory", u"Manage your inventory"_s));
    m_totalLabel->setText(localizedText(u"totalProducts", u"Total Products"_s));
    auto *cancel = findChild<VelkaroButton *>(u"cancelSelection"_s);
    auto *remove = findChild<VelkaroButton *>(u"deleteSelection"_s);
    cancel->setLabel(localizedText(u"cancel", u"Cancel"_s));
    remove->setLabel(localizedText(u"delete", u"Delete"_s));
    m_retry->setLabel(localizedText(u"retry", u"Retry"_s));

    // The empty state's texts and button are made again in the language on screen.
    QLayout *emptyColumn = m_empty->layout();
    while (emptyColumn->count() > 1) {
        // Taking an item moves the later ones down, so index 1 is taken until the icon alone is
        // left. On the first call there is nothing to remove.
        QLayoutItem *item = emptyColumn->takeAt(1);
        // A layout item does not own its widget, so both are deleted; otherwise the old texts
        // would stay on the page as children.
        delete item->widget();
        delete item;
    }
    VelkaroText *title = ProductViews::text(localizedText(u"noProducts", u"No Products"_s), 20, 700);
    title->setAlignment(Qt::AlignCenter);
    VelkaroText *hint = ProductViews::text(localizedText(u"addFirstProductToGetStarted", u"Add your first product to get started"_s),
                             14, 400, 0.5);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    auto *add = new VelkaroButton(localizedText(u"addProduct", u"Add Product"_s), [this] { _showAddProductModal(); });
    add->setObjectName(u"emptyAddProduct"_s);
    add->setButtonHeight(48);
    emptyColumn->addWidget(title);
    emptyColumn->addWidget(hint);
    // The plain QLayout interface has no addWidget() with a stretch and an alignment, hence the
    // cast to the box layout that column() made.
    static_cast<QVBoxLayout *>(emptyColumn)->addWidget(add, 0, Qt::AlignHCenter);
    // The counts, the selection text and the error line contain translated words too, and
    // refresh() writes those.
    refresh();
}

void ProductsPage::appearanceChanged()
{
    refresh();
}

void ProductsPage::applyColours()
{
    PageLayout::applyPageColours(this, m_list, AppSettings::instance().isLightMode(this));
}

// Sets the whole page from the state without asking what changed, so it can be called again at any
// time in the GUI thread. The list is told last, after the copy it reads has been replaced.
void ProductsPage::refresh()
{
    applyColours();
    // While loading, the spinner takes the place of the whole page, header and "+" included, since
    // they are part of the list's header.
    m_stack->setCurrentWidget(m_state->_isLoading ? m_spinner : static_cast<QWidget *>(m_list));
    m_total->setText(QString::number(m_state->_products.size()));
    m_activeText->setText(QString::number(m_state->activeCount()) + u' ' + localizedText(u"active", u"Active"_s));
    m_draftText->setText(QString::number(m_state->draftCount()) + u' ' + localizedText(u"draftLabel", u"Draft"_s));
    const bool selecting = m_state->isSelectionMode();
    m_selectionBar->setVisible(selecting);
    m_selectedText->setText(QString::number(m_state->_selectedKeys.size()) + u' '
                            + localizedText(u"selected", u"Selected"_s));
    // The error note and the empty state are set apart from each other: a load that failed with no
    // products held shows both, and one that failed with products held shows the note above the
    // rows.
    m_error->setVisible(!m_state->_loadError.isEmpty());
    m_errorText->setText(localizedText(u"failedToLoad", u"Failed to load"_s) + u": "_s + m_state->_loadError);
    m_empty->setVisible(m_state->_products.isEmpty());
    // The settings (text size) may have changed what a row measures.
    m_measuredWidth = -1;
    // The list's callbacks index into m_shown, so the copy and the count change together, the copy
    // first. Rows asked for under the new count then find their products.
    m_shown = m_state->_products;
    m_list->setCount(int(m_shown.size()));
}

// The rows of the cells bound at the moment, not one for each product in the list.
QList<ProductRow *> ProductsPage::rows() const
{
    QList<ProductRow *> list;
    for (QWidget *cell : m_list->boundCards())
        list << static_cast<ProductListCell *>(cell)->row();
    return list;
}

// Keeps one measured height for one width. refresh() sets that width to -1, which matches no real
// width, so the next call measures again. There must be a product at index 0 to measure.
int ProductsPage::rowHeight(int row, int width)
{
    if (m_measuredWidth != width) {
        // Every row is laid out alike: one of them, measured off screen, tells the height.
        ProductRow sample(m_shown.at(0), {}, {});
        // Measured at the width placeRow() will give the row: a cell 300 wide leaves it 292.
        const int inner = width - 2 * productCardInset;
        m_measuredHeight = sample.hasHeightForWidth() ? sample.heightForWidth(inner) : sample.sizeHint().height();
        m_measuredWidth = width;
    }
    // The card's insets are added after the kept height, as they differ by position while the
    // row's own height does not.
    return ProductListCell::heightFor(m_measuredHeight, row == 0, row + 1 == m_shown.size());
}

// Makes a cell show the product at this row. A new cell gets a row, a cell that showed another
// product has its row changed, and a cell already showing this one keeps row and handlers and just
// takes its position and selection again.
void ProductsPage::bindRow(QWidget *widget, int row)
{
    auto *cell = static_cast<ProductListCell *>(widget);
    // A copy, which the handlers below capture: refresh() replaces m_shown, so a reference into it
    // would not outlast the next change.
    const ProductRef product = m_shown.at(row);
    const auto onTap = [this, product] {
        if (m_state->isSelectionMode()) {
            Platform::haptics().selectionClick();
            m_state->_toggleProductSelection(*product);
        } else {
            _showEditProductModal(product);
        }
    };
    // Toggles the product whether or not a selection is under way. A tap does so just in selection
    // mode, so a long press is how the first product is picked.
    const auto onLongPress = [this, product] {
        Platform::haptics().mediumImpact();
        m_state->_toggleProductSelection(*product);
    };
    if (!cell->row()) {
        cell->setRow(new ProductRow(product, onTap, onLongPress));
    } else if (cell->row()->product() != product) {
        // The pooled cell keeps its row: shown anew, not made again.
        cell->row()->setProduct(product);
        // The handlers hold the product they were made for, so they change along with it;
        // otherwise a tap would act on the product this cell showed before.
        cell->row()->setOnTap(onTap);
        cell->row()->setOnLongPress(onLongPress);
    }
    // Set even when the product stayed the same: it may have become the first or last row because
    // its neighbours were added or removed.
    cell->setPosition(row == 0, row + 1 == m_shown.size());
    cell->row()->setSelection(m_state->isSelectionMode(), m_state->_isProductSelected(*product));
}

// Shows the editor in a sheet with the navigation hidden, and brings the navigation back once the
// sheet has given its result.
void ProductsPage::openEditor(MultiStepProductModal *editor)
{
    NavigationVisibility::hide();
    SheetOptions options;
    // A window 800 high limits the sheet to 760.
    options.maxHeight = window() ? window()->height() * 0.95 : std::optional<double>();
    QPointer<ProductsPage> self(this);
    // The continuation runs in the context of the navigation object and not of the page, so the
    // navigation comes back even if the page was destroyed while the sheet was open. The page is
    // used after that, and just if it still exists.
    VelkaroBottomSheet::show(this, editor, options).then(&NavigationVisibility::instance(), [self](const QVariant &result) {
        NavigationVisibility::show();
        if (!self)
            return;
        self->refresh();
        // The editor closes with the publication status it saved; dismissed, with none.
        if (!result.isValid())
            return;
        self->m_state->_loadProducts();
        // A valid result other than "publish" is reported as a saved draft. The message does not
        // wait for the products loaded again above.
        if (result.toString() == "publish"_L1)
            self->showNotice(NotificationType::success,
                             localizedText(u"productPublishedSuccessfully", u"Product published successfully!"_s));
        else
            self->showNotice(NotificationType::info, localizedText(u"productSavedAsDraft", u"Product saved as draft!"_s));
    });
}

void ProductsPage::_showEditProductModal(const ProductRef &product)
{
    // The variants, status and id of the product are handed over here; adding a product passes
    // none of them.
    openEditor(new MultiStepProductModal(AppSettings::instance().isLightMode(this), product->variants(),
                                         product->publishStatus(), product->wholeId()));
}

// The "+" in the header and the button of the empty state both come through here, so the state's
// gate applies to both.
void ProductsPage::_showAddProductModal()
{
    Platform::haptics().lightImpact();
    switch (m_state->gate()) {
    case ProductsPageState::Gate::waitForProfile:
        // The request is not kept for later: once the profile is there, the button has to be
        // pressed again.
        TopNotification::info(this, localizedText(u"loadingVerificationStatus", u"Loading verification status..."_s));
        return;
    case ProductsPageState::Gate::openEditor:
        openEditor(new MultiStepProductModal(AppSettings::instance().isLightMode(this)));
        return;
    case ProductsPageState::Gate::showVerification:
        _showVerificationRequiredModal();
        return;
    }
}

void ProductsPage::_showVerificationRequiredModal()
{
    ProductsSheets::showVerificationRequired(this, m_state->_verification);
}

void ProductsPage::_showBulkDeleteConfirmation()
{
    if (!m_state->isSelectionMode())
        return;
    // The state belongs to the page, and the pointer turns null when it is destroyed, so a
    // confirmation that comes after that does nothing.
    QPointer<ProductsPageState> state(m_state);
    ProductsSheets::showBulkDeleteConfirmation(this, int(m_state->_selectedKeys.size()), [state] {
        if (state)
            state->deleteSelection();
    });
}
