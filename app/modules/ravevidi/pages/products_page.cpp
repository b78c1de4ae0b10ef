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
#include "shared/widgets/penvira_refresh_control.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace ProductViews;

namespace {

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

} // namespace

ProductsPage::ProductsPage(QWidget *parent)
    : AppView(parent), m_state(new ProductsPageState(this)), m_stack(new QStackedLayout(this)),
      m_spinner(new QWidget), m_scroll(new QScrollArea)
{
    setObjectName(u"ProductsPage"_s);
    setAutoFillBackground(true);
    auto *spinnerColumn = new QVBoxLayout(m_spinner);
    auto *indicator = new PenviraLoadingIndicator(80);
    indicator->setObjectName(u"productsSpinner"_s);
    spinnerColumn->addWidget(indicator, 0, Qt::AlignCenter);
    m_stack->addWidget(m_spinner);
    m_stack->addWidget(m_scroll);

    auto *content = new QWidget;
    content->setObjectName(u"productsContent"_s);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(32, 32, 32, 100);
    layout->setSpacing(0);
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
    cancel->setObjectName(u"cancelSelection"_s);
    cancel->setSecondary(true);
    cancel->setButtonWidth(VelkaroButton::fullWidth);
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

    // The rows, or the empty state.
    auto *rows = new QWidget;
    m_rows = column(rows, 0);
    m_listCard = box(rows, ink(0.03), 20, 4);
    m_listCard->setObjectName(u"productsList"_s);
    layout->addWidget(m_listCard);
    m_empty = new QWidget;
    m_empty->setObjectName(u"productsEmpty"_s);
    QVBoxLayout *emptyColumn = column(m_empty, 10);
    emptyColumn->setContentsMargins(0, 48, 0, 48);
    auto *cube = new VelkaroIconView(ProductIcons::cube, 48);
    cube->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.15); });
    emptyColumn->addWidget(cube, 0, Qt::AlignHCenter);
    layout->addWidget(m_empty);
    layout->addStretch();

    PageLayout::centreInScroll(m_scroll, content);
    m_refresh->attach(m_scroll);

    connect(m_state, &ProductsPageState::changed, this, &ProductsPage::refresh);
    connect(m_state, &ProductsPageState::notice, this, &ProductsPage::showNotice);
    connect(&AppSettings::instance(), &AppSettings::changed, this, &ProductsPage::refresh);
    retranslate();
}

bool ProductsPage::showsSpinner() const
{
    return m_stack->currentWidget() == m_spinner;
}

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

    // The empty state's texts and button are made again in the language on screen.
    QLayout *emptyColumn = m_empty->layout();
    while (emptyColumn->count() > 1) {
        QLayoutItem *item = emptyColumn->takeAt(1);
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
    static_cast<QVBoxLayout *>(emptyColumn)->addWidget(add, 0, Qt::AlignHCenter);
    refresh();
}

void ProductsPage::appearanceChanged()
{
    refresh();
}

void ProductsPage::applyColours()
{
    PageLayout::applyPageColours(this, m_scroll, AppSettings::instance().isLightMode(this));
}

void ProductsPage::refresh()
{
    applyColours();
    m_stack->setCurrentWidget(m_state->_isLoading ? m_spinner : static_cast<QWidget *>(m_scroll));
    m_total->setText(QString::number(m_state->_products.size()));
    m_activeText->setText(QString::number(m_state->activeCount()) + u' ' + localizedText(u"active", u"Active"_s));
    m_draftText->setText(QString::number(m_state->draftCount()) + u' ' + localizedText(u"draftLabel", u"Draft"_s));
    const bool selecting = m_state->isSelectionMode();
    m_selectionBar->setVisible(selecting);
    m_selectedText->setText(QString::number(m_state->_selectedKeys.size()) + u' '
                            + localizedText(u"selected", u"Selected"_s));
    const bool any = !m_state->_products.isEmpty();
    m_listCard->setVisible(any);
    m_empty->setVisible(!any);
    if (m_shown != m_state->_products)
        rebuildRows();
    for (ProductRow *row : std::as_const(m_rowViews))
        row->setSelection(selecting, m_state->_isProductSelected(*row->product()));
}

void ProductsPage::rebuildRows()
{
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_rowViews.clear();
    m_shown = m_state->_products;
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        const ProductRef product = m_shown.at(i);
        auto *row = new ProductRow(product, [this, product] {
            if (m_state->isSelectionMode()) {
                Platform::haptics().selectionClick();
                m_state->_toggleProductSelection(*product);
            } else {
                _showEditProductModal(product);
            }
        }, [this, product] {
            Platform::haptics().mediumImpact();
            m_state->_toggleProductSelection(*product);
        });
        m_rows->addWidget(row);
        m_rowViews << row;
        if (i + 1 < m_shown.size())
            m_rows->addWidget(new VelkaroDivider(nullptr, QMarginsF(16, 0, 16, 0)));
    }
}

void ProductsPage::openEditor(MultiStepProductModal *editor)
{
    NavigationVisibility::hide();
    SheetOptions options;
    options.maxHeight = window() ? window()->height() * 0.95 : std::optional<double>();
    QPointer<ProductsPage> self(this);
    VelkaroBottomSheet::show(this, editor, options).then(&NavigationVisibility::instance(), [self](const QVariant &result) {
        NavigationVisibility::show();
        if (!self)
            return;
        self->refresh();
        // The editor closes with the publication status it saved; dismissed, with none.
        if (!result.isValid())
            return;
        self->m_state->_loadProducts();
        if (result.toString() == "publish"_L1)
            self->showNotice(NotificationType::success,
                             localizedText(u"productPublishedSuccessfully", u"Product published successfully!"_s));
        else
            self->showNotice(NotificationType::info, localizedText(u"productSavedAsDraft", u"Product saved as draft!"_s));
    });
}

void ProductsPage::_showEditProductModal(const ProductRef &product)
{
    openEditor(new MultiStepProductModal(AppSettings::instance().isLightMode(this), product->variants(),
                                         product->publishStatus(), product->wholeId()));
}

void ProductsPage::_showAddProductModal()
{
    Platform::haptics().lightImpact();
    switch (m_state->gate()) {
    case ProductsPageState::Gate::waitForProfile:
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
    QPointer<ProductsPageState> state(m_state);
    ProductsSheets::showBulkDeleteConfirmation(this, int(m_state->_selectedKeys.size()), [state] {
        if (state)
            state->deleteSelection();
    });
}
