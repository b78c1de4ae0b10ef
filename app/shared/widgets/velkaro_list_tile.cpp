/*
 * Builds a tappable row on VelkaroSurface: an optional leading icon, a column with title and
 * subtitle, and at the end a chevron, a switch or a widget of the caller's. The kind, fixed at
 * construction, decides what stands at the end and which setters take effect. `m_row` holds it all
 * in order, each side part with its own gap item, so the setters that add or remove a part must
 * handle the gap along with it.
 */
#include "shared/widgets/velkaro_list_tile.h"

#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_switch.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr qreal tileRadius = 12;

} // namespace

VelkaroListTile::VelkaroListTile(const QString &title, QWidget *parent, Kind kind)
    : VelkaroSurface(parent), m_kind(kind), m_row(new QHBoxLayout)
{
    setObjectName(QStringLiteral("velkaroListTile"));
    setCornerRadius(tileRadius);
    setPadding(QMarginsF(12, 12, 12, 12));
    setHapticOnTap(true);
    // Alpha 0x0A is about 4% black on a light theme, 0x0D about 5% white on a dark one.
    setTint(TintPlacement::Behind, [](const QWidget *context) {
        return VelkaroTheme::isLight(context) ? QColor::fromRgba(0x0A000000u) : QColor::fromRgba(0x0DFFFFFFu);
    });
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    contentLayout()->addLayout(m_row);

    m_column = new QVBoxLayout;
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(2);
    // The navigation and toggle rows set their titles a little tighter.
    const qreal spacing = kind == Kind::Plain ? -0.25 : -0.2;
    // The style function asks `titleColor()` when it is called, so a change of colour needs only
    // an update of the title.
    m_title = new VelkaroText(title, [this, spacing](const QWidget *) {
        return VelkaroTextStyle{16, 700, spacing, titleColor()};
    }, this);
    m_title->setObjectName(QStringLiteral("title"));
    m_column->addWidget(m_title);
    // The stretch of 1 gives the column all spare width, which keeps the parts after it at the far
    // edge.
    m_row->addLayout(m_column, 1);

    if (kind == Kind::Navigation) {
        auto *chevron = new VelkaroIconView(VelkaroIcons::chevronRight, 17, this);
        chevron->setObjectName(QStringLiteral("chevron"));
        chevron->setColorRole([](const QWidget *context) { return VelkaroTheme::iconColor(context, 0.3); });
        m_row->addWidget(chevron, 0, Qt::AlignVCenter);
    }
}

VelkaroListTile *VelkaroListTile::navigation(VelkaroIcon icon, const QString &title, std::function<void()> onTap,
                                             std::optional<QString> subtitle, QWidget *parent)
{
    auto *tile = new VelkaroListTile(title, parent, Kind::Navigation);
    tile->setIcon(icon);
    tile->setSubtitle(std::move(subtitle));
    // Always tappable: a navigation row without an action still shows its hover.
    tile->VelkaroSurface::setOnTap(onTap ? std::move(onTap) : [] {});
    return tile;
}

VelkaroListTile *VelkaroListTile::destructive(VelkaroIcon icon, const QString &title, std::function<void()> onTap,
                                              std::optional<QString> subtitle, QWidget *parent)
{
    auto *tile = new VelkaroListTile(title, parent);
    tile->setIcon(icon);
    tile->setSubtitle(std::move(subtitle));
    tile->setDestructive(true);
    tile->setOnTap(std::move(onTap));
    return tile;
}

VelkaroListTile *VelkaroListTile::toggle(VelkaroIcon icon, const QString &title, std::optional<QString> subtitle,
                                         bool value, std::function<void(bool)> onChanged, QWidget *parent)
{
    auto *tile = new VelkaroListTile(title, parent, Kind::Toggle);
    tile->setPadding(QMarginsF(12, 8, 12, 8));
    tile->setIcon(icon);
    tile->setSubtitle(std::move(subtitle));
    // The switch carries `onChanged`; the tile itself takes no tap action, as `setOnTap` ignores
    // this kind.
    tile->m_switch = new VelkaroSwitch(value, std::move(onChanged), 44, tile);
    tile->m_row->addSpacing(12);
    tile->m_row->addWidget(tile->m_switch, 0, Qt::AlignVCenter);
    return tile;
}

void VelkaroListTile::setTitle(const QString &title)
{
    m_title->setText(title);
}

void VelkaroListTile::setSubtitle(std::optional<QString> subtitle)
{
    showSubtitle(m_subtitle, subtitle, m_column);
}

VelkaroIconView *VelkaroListTile::buildLeadingContainer(VelkaroIcon icon, QWidget *parent)
{
    // A 22 icon in a 40 box leaves 9 on each side. On a dark theme the box is transparent but
    // keeps its space, so titles line up the same in both themes.
    auto *box = new VelkaroIconView(icon, 22, parent);
    box->setObjectName(QStringLiteral("leading"));
    box->setBox(40, 12, [](const QWidget *context) {
        return VelkaroTheme::isLight(context) ? QColor::fromRgba(0x1A000000u) : QColor(Qt::transparent);
    });
    return box;
}

// A null icon removes the leading box and its gap. Otherwise the box is built on first use and
// then reused, with size and colour set anew on every call, so a caller who wants to keep them
// passes them again.
void VelkaroListTile::setIcon(VelkaroIcon icon, qreal size, std::optional<QColor> colour)
{
    if (icon.isNull()) {
        if (m_leading) {
            // The gap must go while the icon still holds index 0. With the icon deleted first, the
            // gap would move to 0 and index 1 would be the text column.
            delete m_row->takeAt(1);   // the gap
            // Deleting the widget also takes it out of the layout, and the null pointer lets a
            // later call build a new box.
            delete std::exchange(m_leading, nullptr);
        }
        return;
    }
    if (m_leading == nullptr) {
        m_leading = buildLeadingContainer(icon, this);
        m_row->insertWidget(0, m_leading, 0, Qt::AlignVCenter);
        m_row->insertSpacing(1, 14);
    }
    m_leading->setIcon(icon);
    m_leading->setIconSize(size);
    m_leading->setColor(colour);
}

// Takes ownership of `trailing`. Navigation and toggle tiles have their own end part and delete
// the widget at once, so the caller must not use it afterwards. Null removes the present one.
void VelkaroListTile::setTrailing(QWidget *trailing)
{
    if (m_kind != Kind::Plain) {
        delete trailing;
        return;
    }
    if (m_trailing) {
        // Found from the widget because the leading icon shifts the indexes: with an icon the gap
        // is at 3 and the widget at 4, without one at 1 and 2.
        delete m_row->takeAt(m_row->indexOf(m_trailing) - 1);   // the gap before it
        delete m_trailing;
    }
    m_trailing = trailing;
    if (trailing) {
        trailing->setParent(this);
        m_row->addSpacing(12);
        m_row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

void VelkaroListTile::setOnTap(std::function<void()> onTap)
{
    if (m_kind == Kind::Toggle)
        return;
    // An empty function becomes one that does nothing, so a navigation row stays tappable after
    // its action is cleared.
    if (m_kind == Kind::Navigation && !onTap)
        onTap = [] {};
    VelkaroSurface::setOnTap(std::move(onTap));
}

void VelkaroListTile::setTitleColor(std::optional<QColor> colour)
{
    m_titleColor = colour;
    m_title->update();
}

void VelkaroListTile::setDestructive(bool destructive)
{
    m_destructive = destructive;
    m_title->update();
}

QColor VelkaroListTile::titleColor() const
{
    if (m_destructive || !m_titleColor || m_kind != Kind::Plain)
        return VelkaroTheme::destructiveColor(this);
    return *m_titleColor;
}
