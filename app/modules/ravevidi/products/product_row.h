// One row of the product list: the picture (or a cube), the status dot and title, the stock
// line, the price per unit and, at the end, a chevron or (while selecting) the selection
// circle. Pressable: it shrinks to 97 % while pressed; a long press is reported apart.
#pragma once

#include "modules/ravevidi/records/product_record.h"
#include "shared/widgets/velkaro_tap.h"

class VelkaroIconView;
class VelkaroSurface;
class VelkaroText;

class ProductRow final : public VelkaroTap {
    Q_OBJECT

public:
    ProductRow(ProductRef product, Callback onTap, Callback onLongPress, QWidget *parent = nullptr);

    const ProductRef &product() const { return m_product; }
    // Shows `product` in this row, as a row made for it would (a list's pooled row is rebound
    // rather than made again); the callbacks stay.
    void setProduct(ProductRef product);
    void setSelection(bool selectionMode, bool selected);
    bool isSelected() const { return m_selected; }

    QString titleText() const;
    QString stockText() const;
    QString priceText() const;
    QString unitText() const;
    QColor statusColor() const;
    bool showsPicture() const;
    // "chevron", "unselected" or "selected": what stands at the end.
    QString trailingKind() const;

    // "Always available", "Out of stock" or "Stock: 7".
    static QString stockLine(const ProductRecord &product);
    // "per kg".
    static QString perUnitLine(const ProductRecord &product);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    QWidget *makePicture(const QString &reference) const;

    ProductRef m_product;
    VelkaroSurface *m_surface;
    QWidget *m_picture = nullptr;
    QString m_pictureReference;   // what m_picture shows; empty for the cube
    // The picture the row showed before its current one (hidden, out of the layout), and its
    // reference: a pooled row mostly moves between a product with a picture and one without.
    QWidget *m_setAside = nullptr;
    QString m_setAsideReference;
    QWidget *m_dot;
    VelkaroText *m_title;
    VelkaroText *m_stock;
    VelkaroText *m_price;
    VelkaroText *m_unit;
    VelkaroIconView *m_trailing;
    bool m_selectionMode = false;
    bool m_selected = false;
};
