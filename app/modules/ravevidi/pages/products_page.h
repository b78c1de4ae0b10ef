// The merchant's Products page: the header with its add button, the summary of totals, the
// selection bar while products are selected, and one row per product (or the empty state),
// with pull-to-refresh (and F5) above the list. A tap on a row opens the product in the
// editor; a long press starts selecting; the add buttons pass the verification gate first.
#pragma once

#include "modules/ravevidi/products/products_page_state.h"
#include "shared/appearance/app_view.h"

class PenviraSliverRefreshControl;
class ProductRow;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class VelkaroText;

class ProductsPage final : public AppView {
    Q_OBJECT

public:
    explicit ProductsPage(QWidget *parent = nullptr);

    ProductsPageState *state() const { return m_state; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QList<ProductRow *> rows() const { return m_rowViews; }
    bool showsSpinner() const;

    // The gate of both add buttons.
    void _showAddProductModal();
    void _showEditProductModal(const ProductRef &product);
    void _showBulkDeleteConfirmation();
    void _showVerificationRequiredModal();

protected:
    void retranslate() override;
    void appearanceChanged() override;

private:
    void refresh();
    void rebuildRows();
    void applyColours();
    // Shows the editor in a sheet; on a save the list reloads and the banner shows.
    void openEditor(class MultiStepProductModal *editor);
    void showNotice(NotificationType type, const QString &message);

    ProductsPageState *m_state;
    QStackedLayout *m_stack;
    QWidget *m_spinner;
    QScrollArea *m_scroll;
    PenviraSliverRefreshControl *m_refresh;
    VelkaroText *m_title;
    VelkaroText *m_subtitle;
    VelkaroText *m_total;
    VelkaroText *m_totalLabel;
    VelkaroText *m_activeText;
    VelkaroText *m_draftText;
    QWidget *m_selectionBar;
    VelkaroText *m_selectedText;
    QWidget *m_listCard;
    QVBoxLayout *m_rows;
    QWidget *m_empty;
    QList<ProductRow *> m_rowViews;
    ProductList m_shown;
    QList<QWidget *> m_dividers;
};
