// One product of the merchant: an element of `products` in the reply of
// `GET /api/ravevidi/products`, kept as it arrived and read through the accessors below, each
// with the default of its field. The list, its rows, the selection and the editor read it.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class ProductRecord {
public:
    ProductRecord() = default;
    explicit ProductRecord(QJsonObject fields) : m_fields(std::move(fields)) {}

    const QJsonObject &fields() const { return m_fields; }

    // `id` written as text; empty when absent.
    QString idText() const;
    // `id` read as a whole number (42 or "42"; not "42.5"): what a deletion and the editor need.
    std::optional<qint64> wholeId() const;
    // `title` as text; nothing when absent.
    std::optional<QString> title() const;
    // `totalStock` read as a whole number; 0 for anything else (12.5 included).
    qint64 totalStock() const;
    // `imageUrl` as text; empty when absent.
    QString imageUrl() const;
    // `minPrice` in US dollars, as a number or numeric text; 0 otherwise.
    double minPrice() const;
    // `unit`; "pc" when absent.
    QString unit() const;
    // `status` "active" or "published", or `isActive` the number 1.
    bool isActive() const;
    // `status` "draft" or `isActive` the number 0 (a separate test: a product can be both).
    bool countsAsDraft() const;
    // `alwaysAvailable` is the number 1.
    bool isAlwaysAvailable() const;
    // `publish_status` as text; nothing when absent.
    std::optional<QString> publishStatus() const;
    // The object entries of `variants`, each copied; empty when absent.
    QList<QJsonObject> variants() const;

    // Text that is a whole number and nothing else: an optional sign and digits, blanks around
    // allowed ("42", " 42 "; not "42.5", "4e2" or "4\u00002", which a plain conversion reads as 4).
    static std::optional<qint64> wholeNumberOfText(const QString &text);

    // The products of a reply; an absent `products` is an empty list, a `products` that is no
    // list or holds a non-object entry is nothing.
    static std::optional<QList<std::shared_ptr<const ProductRecord>>> listFromReply(const QJsonObject &body);

private:
    QJsonObject m_fields;
};

// The list and its rows share one record per product; the selection key of a product without
// id, product id and title is the address of its record.
using ProductRef = std::shared_ptr<const ProductRecord>;
using ProductList = QList<ProductRef>;
