// The merchant's Products page: the header with its add button, the summary of totals, the
// selection bar while products are selected, and one row per product (or the empty state),
// with pull-to-refresh (and F5) above the list. A tap on a row opens the product in the
// editor; a long press starts selecting; the add buttons pass the verification gate first.
// A failed load keeps the rows and says so with a Retry. The rows are a kit list: only those
// in view exist.
#pragma once

#include "modules/ravevidi/products/products_page_state.h"
#include "shared/appearance/app_view.h"

class PenviraSliverRefreshControl;
class ProductRow;
class QStackedLayout;
class VelkaroButton;
class VelkaroCardList;
class VelkaroText;

class ProductsPage final : public AppView {
    Q_OBJECT

public:
    explicit ProductsPage(QWidget *parent = nullptr);

    ProductsPageState *state() const { return m_state; }
    VelkaroCardList *scrollArea() const { return m_list; }
    // The rows in view (and just beyond it), in list order.
    QList<ProductRow *> rows() const;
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
    void bindRow(QWidget *cell, int row);
    int rowHeight(int row, int width);
    void applyColours();
    // Shows the editor in a sheet; on a save the list reloads and the banner shows.
    void openEditor(class MultiStepProductModal *editor);
    void showNotice(NotificationType type, const QString &message);

    ProductsPageState *m_state;
    QStackedLayout *m_stack;
    QWidget *m_spinner;
    VelkaroCardList *m_list;
    PenviraSliverRefreshControl *m_refresh;
    VelkaroText *m_title;
    VelkaroText *m_subtitle;
    VelkaroText *m_total;
    VelkaroText *m_totalLabel;
    VelkaroText *m_activeText;
    VelkaroText *m_draftText;
    QWidget *m_selectionBar;
    VelkaroText *m_selectedText;
    QWidget *m_error;
    VelkaroText *m_errorText;
    VelkaroButton *m_retry;
    QWidget *m_empty;
    ProductList m_shown;
    int m_measuredWidth = -1;   // a product row's height, measured once per width and refresh
    int m_measuredHeight = 0;
};
