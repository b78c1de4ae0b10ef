// The state of the merchant's products page: the products of the last load, the merchant's
// profile values that the editor gate needs, and the selection with its bulk deletion.
//
// Both loads start when the state is created. Only the first product load shows the spinner;
// later ones (refresh) keep the list on screen until they answer. A failed product load keeps
// the list it had (empty before the first success) and sets `_loadError` until a load
// succeeds; a failed profile load leaves empty user data, which the gate reads as not
// verified. Deletions run one after another over copies taken when the deletion began.
//
// Banners go out as `notice`; the page shows them while it exists.
#pragma once

#include "modules/ravevidi/account/ravevidi_verification.h"
#include "modules/ravevidi/records/product_record.h"
#include "shared/widgets/top_notification_state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

class ProductsPageState final : public QObject {
    Q_OBJECT

public:
    // Starts both loads at once.
    explicit ProductsPageState(QObject *parent = nullptr);

    ProductList _products;
    bool _isLoading = true;          // only the spinner shows
    bool _isFirstLoad = true;        // no product load has ended yet
    QString _loadError;              // the last product load's failure; empty after a success
    std::optional<QJsonObject> _userData;
    bool _isUserDataLoading = true;
    // What the verification rule says of `_userData` (and the saved payment methods).
    RavevidiVerification::Status _verification;
    QSet<QString> _selectedKeys;

    // --- loading ---
    QCoro::Task<void> _loadProducts();
    QCoro::Task<void> _loadUserData();
    // The profile values the page keeps of the profile's `user` object.
    static QJsonObject userDataOf(const QJsonObject &user);

    // --- the summary ---
    int activeCount() const;
    int draftCount() const;

    // --- selection ---
    // The product's `id`, else `product_id`, else `title` as text, else its record's address.
    static QString _productSelectionKey(const ProductRecord &product);
    bool _isProductSelected(const ProductRecord &product) const;
    void _toggleProductSelection(const ProductRecord &product);
    void clearSelection();
    bool isSelectionMode() const { return !_selectedKeys.isEmpty(); }

    // --- deletion ---
    // Deletes the selected products with a whole-number id, one after another, then empties
    // the selection and, when any went, announces how many.
    QCoro::Task<void> deleteSelection();
    // One deletion; true when the backend confirmed it. Reports its own banner.
    QCoro::Task<bool> _deleteProduct(qint64 id);
    // `auth_token`, `ravevidi_auth_token`, `token` of the secure store, then the session's token:
    // the first that is not blank, trimmed.
    static QCoro::Task<std::optional<QString>> _resolveAuthToken();

    // --- the editor gate ---
    enum class Gate { waitForProfile, openEditor, showVerification };
    Gate gate() const;

signals:
    void changed();
    void notice(NotificationType type, const QString &message);

private:
    void setLoading(bool loading);
};
