/*
 * Builds one tappable row of the product list and lets it be reused for another product without
 * rebuilding its widgets. The constructor lays out empty labels, then `retranslate` fills them
 * from `m_product`; `setProduct` and a language change go through the same function. Selection is
 * separate state that alters only the trailing icon and the background. The picture is the costly
 * part, so it is replaced only when its reference changes, and the replaced widget is kept hidden
 * for a possible return.
 */
#include "modules/ravevidi/products/product_row.h"

#include "modules/ravevidi/products/product_icons.h"
#include "modules/ravevidi/products/product_image_view.h"
#include "modules/ravevidi/products/product_rules.h"
#include "modules/ravevidi/products/product_views.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace ProductViews;

namespace {

// Has no `Q_OBJECT`, so `qobject_cast` cannot find it; the row reaches it by `static_cast`, which
// holds only while `m_dot` is created as this type.
class StatusDot final : public QWidget {
public:
    explicit StatusDot(bool active) : m_active(active) { setFixedSize(8, 8); }
    QColor colour() const { return m_active ? systemGreen : systemOrange; }
    void setActive(bool active)
    {
        if (active == m_active)
            return;
        m_active = active;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour());
        painter.drawEllipse(QRectF(rect()));
    }

private:
    bool m_active;
};

// The picture a row shows; empty for the cube.
QString pictureReferenceOf(const ProductRecord &product)
{
    const QString image = product.imageUrl();
    // A reference of blanks counts as none, so the row shows the cube and not an empty picture
    // view.
    return image.trimmed().isEmpty() ? QString() : image;
}

} // namespace

ProductRow::ProductRow(ProductRef product, Callback onTap, Callback onLongPress, QWidget *parent)
    : VelkaroTap(nullptr, parent), m_product(std::move(product)), m_surface(new VelkaroSurface)
{
    // Remembered so that `setProduct` can tell whether the next product needs a different picture.
    m_pictureReference = pictureReferenceOf(*m_product);
    setObjectName(u"productRow"_s);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);

    m_picture = makePicture(m_pictureReference);
    row->addWidget(m_picture);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_dot = new StatusDot(m_product->isActive());
    titleRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_title = ProductViews::text(QString(), 16, 600);
    m_title->setObjectName(u"productTitle"_s);
    m_title->setMinimumWidth(0);
    titleRow->addWidget(m_title, 1);
    texts->addLayout(titleRow);
    m_stock = ProductViews::text(QString(), 13, 500, 0.54);
    m_stock->setObjectName(u"productStock"_s);
    texts->addWidget(m_stock);
    // The text column takes the spare width, which keeps prices and trailing icon at the right
    // edge.
    row->addLayout(texts, 1);

    auto *prices = new QVBoxLayout;
    prices->setSpacing(2);
    m_price = ProductViews::text(QString(), 16, 700);
    m_price->setObjectName(u"productPrice"_s);
    m_price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_unit = ProductViews::text(QString(), 12, 500, 0.5);
    m_unit->setObjectName(u"productUnit"_s);
    m_unit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    prices->addWidget(m_price);
    prices->addWidget(m_unit);
    row->addLayout(prices);

    m_trailing = new VelkaroIconView(ProductIcons::chevronRight, 22);
    m_trailing->setObjectName(u"productTrailing"_s);
    row->addWidget(m_trailing);

    m_surface->setContent(content);
    m_surface->setPadding(QMarginsF(16, 14, 16, 14));
    m_surface->setCornerRadius(14);
    // The callback captures the row and reads `m_selected` whenever it is called, so a selection
    // change needs a repaint but no new callback.
    m_surface->setBackground([this](const QWidget *context) {
        return m_selected ? VelkaroTheme::withAlpha(systemGreen, VelkaroTheme::isLight(context) ? 0.12 : 0.18)
                          : QColor(Qt::transparent);
    });
    setChild(m_surface);
    setOnTap(std::move(onTap));
    setOnLongPress(std::move(onLongPress));
    // Both calls come last because they write to the labels, the trailing icon and the surface
    // created above.
    retranslate();
    setSelection(false, false);
}

// Gives a picture view for a reference and the cube for an empty one. `loadsAddresses` stays
// false, so rows start no network requests; both forms use a size of 56, so the texts do not shift
// between them.
QWidget *ProductRow::makePicture(const QString &reference) const
{
    if (!reference.isEmpty()) {
        ProductImageView::Look look;
        look.cornerRadius = 20;
        look.fallbackIcon = ProductIcons::photo;
        look.fallbackIconSize = 32;
        look.lightOpacity = 0.54;
        look.darkOpacity = 0.7;
        look.fallbackBox = true;
        auto *picture = new ProductImageView(reference, look);
        picture->setObjectName(u"productPicture"_s);
        return picture;
    }
    auto *cube = new VelkaroIconView(ProductIcons::cube, 24);
    cube->setObjectName(u"productCube"_s);
    cube->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.3); });
    cube->setBox(56, 14, [](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.05); });
    return cube;
}

void ProductRow::setProduct(ProductRef product)
{
    // An equal reference ends here, before any label is written again.
    if (product == m_product)
        return;
    m_product = std::move(product);
    // The same picture is kept as it is (decoded and scaled once). Another one swaps places
    // with the picture set aside when that is the one asked for (a list scrolling through
    // products with and without pictures), else is made anew; the one it replaces is set
    // aside in turn, so a row has at most two.
    if (const QString reference = pictureReferenceOf(*m_product); reference != m_pictureReference) {
        QWidget *shown = nullptr;
        // Going from picture A to none sets A aside and makes the cube; going back to A swaps the
        // two without decoding. A then moving to B deletes the cube, makes B and sets A aside. The
        // pointer is tested as well because an empty reference is also the cube's key.
        if (m_setAside && m_setAsideReference == reference) {
            shown = std::exchange(m_setAside, nullptr);
        } else {
            delete std::exchange(m_setAside, nullptr);
            shown = makePicture(reference);
        }
        QLayout *row = m_picture->parentWidget()->layout();
        // `replaceWidget` hands back the old layout item, which the caller owns, hence the delete.
        // The old widget itself stays a child of the same parent, so it must be hidden, and it is
        // destroyed with the row if never used again.
        delete row->replaceWidget(m_picture, shown);
        m_picture->hide();
        m_setAside = std::exchange(m_picture, shown);
        // Both exchanges move widget and reference together; if they drifted apart, a later swap
        // would show the wrong picture.
        m_setAsideReference = std::exchange(m_pictureReference, reference);
        shown->show();   // now: the layout would show it only on the next turn of the loop
    }
    static_cast<StatusDot *>(m_dot)->setActive(m_product->isActive());
    retranslate();
}

QString ProductRow::stockLine(const ProductRecord &product)
{
    // Asked first, so an always available product never reads as out of stock, whatever its count.
    // Otherwise 0 and negative totals give the out-of-stock text, and 3 gives the stock label
    // followed by 3.
    if (product.isAlwaysAvailable())
        return localizedText(u"alwaysAvailable", u"Always available"_s);
    if (product.totalStock() < 1)
        return localizedText(u"outOfStock", u"Out of stock"_s);
    return localizedText(u"stockCount", u"Stock: "_s) + QString::number(product.totalStock());
}

QString ProductRow::perUnitLine(const ProductRecord &product)
{
    return localizedText(u"perUnit", u"per"_s) + u' ' + ProductRules::unitAbbreviation(product.unit());
}

// Also the way new product data reaches the labels, so it must run after `m_product` changes and
// not only after a language change.
void ProductRow::retranslate()
{
    m_title->setText(m_product->title().value_or(localizedText(u"unnamedProduct", u"Unnamed Product"_s)));
    m_stock->setText(stockLine(*m_product));
    m_price->setText(AppSettings::instance().formatCurrency(m_product->minPrice()));
    m_unit->setText(perUnitLine(*m_product));
}

void ProductRow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    VelkaroTap::changeEvent(event);
}

void ProductRow::setSelection(bool selectionMode, bool selected)
{
    m_selectionMode = selectionMode;
    // `selected` counts only in selection mode, so leaving the mode also clears the highlight.
    m_selected = selectionMode && selected;
    m_trailing->setIcon(!selectionMode ? ProductIcons::chevronRight
                        : m_selected   ? ProductIcons::checkCircle
                                       : ProductIcons::radioUnchecked);
    m_trailing->setColor(m_selected ? std::optional(systemGreen) : std::nullopt);
    m_trailing->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.3); });
    // The background depends on `m_selected`, which the surface cannot see changing.
    m_surface->update();
}

QString ProductRow::titleText() const { return m_title->text(); }
QString ProductRow::stockText() const { return m_stock->text(); }
QString ProductRow::priceText() const { return m_price->text(); }
QString ProductRow::unitText() const { return m_unit->text(); }

QColor ProductRow::statusColor() const
{
    return static_cast<const StatusDot *>(m_dot)->colour();
}

// The cast gives null for the cube. A picture view whose reference could not be decoded also
// answers false, since it shows its glyph.
bool ProductRow::showsPicture() const
{
    const auto *picture = qobject_cast<const ProductImageView *>(m_picture);
    return picture && picture->showsPicture();
}

QString ProductRow::trailingKind() const
{
    if (!m_selectionMode)
        return u"chevron"_s;
    return m_selected ? u"selected"_s : u"unselected"_s;
}
