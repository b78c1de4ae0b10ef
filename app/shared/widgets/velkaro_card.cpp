/*
 * Sets up a VelkaroSurface as a card: the constructor applies the default corners, padding and
 * tint, and the static makers build on it and then override what differs. The flat marker is a
 * dynamic property on a widget, which flatOf() looks up through the parent chain.
 */
#include "shared/widgets/velkaro_card.h"

#include "shared/widgets/velkaro_theme.h"

#include <QVariant>
#include <QVBoxLayout>

namespace {

const char *const flatProperty = "velkaroCardFlat";

} // namespace

VelkaroCard::VelkaroCard(QWidget *child, QWidget *parent) : VelkaroSurface(parent)
{
    setObjectName(QStringLiteral("velkaroCard"));
    setCornerRadius(VelkaroTheme::borderRadiusLarge);
    setPadding(QMarginsF(16, 16, 16, 16));
    setTint(TintPlacement::InFront, [](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.04); });
    if (child != nullptr)
        setContent(child);
}

VelkaroCard *VelkaroCard::outlined(QWidget *child, QWidget *parent)
{
    auto *card = new VelkaroCard(child, parent);
    card->setMargin(QMarginsF(0, 0, 0, 12));
    return card;
}

VelkaroCard *VelkaroCard::elevated(qreal borderRadius, QWidget *child, QWidget *parent)
{
    auto *card = new VelkaroCard(child, parent);
    card->setPadding(QMarginsF(14, 14, 14, 14));
    card->setCornerRadius(borderRadius);
    return card;
}

VelkaroCard *VelkaroCard::transparent(qreal borderRadius, QWidget *child, std::function<void()> onTap, QWidget *parent)
{
    auto *card = new VelkaroCard(child, parent);
    card->setPadding(QMarginsF(0, 8, 0, 8));
    card->setCornerRadius(borderRadius);
    card->setOnTap(std::move(onTap));
    return card;
}

void VelkaroCard::setColor(std::optional<QColor> colour)
{
    // The colour is copied into the callback, which ignores its context, so a colour set here does
    // not follow the theme. None passes an empty callback instead.
    if (colour)
        setBackground([c = *colour](const QWidget *) { return c; });
    else
        setBackground({});
}

void VelkaroCard::setBorderRadius(std::optional<qreal> radius)
{
    setCornerRadius(radius.value_or(VelkaroTheme::borderRadiusLarge));
}

void VelkaroCardFlatScope::mark(QWidget *scope, bool flat)
{
    scope->setProperty(flatProperty, flat);
}

bool VelkaroCardFlatScope::flatOf(const QWidget *context)
{
    // The search starts at the context itself and the nearest mark wins, so false on an inner
    // widget overrides true further out. isValid() tells a mark of false from no mark.
    for (const QWidget *w = context; w != nullptr; w = w->parentWidget()) {
        const QVariant flat = w->property(flatProperty);
        if (flat.isValid())
            return flat.toBool();
    }
    return false;
}
