// The kit's settings-style row: a leading icon box, a title with an optional subtitle and an
// optional view at the end. With a tap action the row fades a hover background in behind its
// content (ink at 0.04, white at 0.05 on dark) and a tap gives a light haptic.
//   - `navigation`: always tappable, a chevron instead of the end view;
//   - `destructive`: the title in the ink colour whatever colour was asked for;
//   - `toggle`: a `VelkaroSwitch` at the end; only the switch reacts.
#pragma once

#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_surface.h"

#include <optional>

class VelkaroIconView;
class VelkaroSwitch;
class VelkaroText;
class QHBoxLayout;
class QVBoxLayout;

class VelkaroListTile : public VelkaroSurface {
    Q_OBJECT

public:
    enum class Kind { Plain, Navigation, Toggle };

    explicit VelkaroListTile(const QString &title, QWidget *parent = nullptr, Kind kind = Kind::Plain);

    static VelkaroListTile *navigation(VelkaroIcon icon, const QString &title, std::function<void()> onTap,
                                       std::optional<QString> subtitle = std::nullopt, QWidget *parent = nullptr);
    static VelkaroListTile *destructive(VelkaroIcon icon, const QString &title, std::function<void()> onTap,
                                        std::optional<QString> subtitle = std::nullopt, QWidget *parent = nullptr);
    static VelkaroListTile *toggle(VelkaroIcon icon, const QString &title, std::optional<QString> subtitle, bool value,
                                   std::function<void(bool)> onChanged, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    void setTitle(const QString &title);
    void setSubtitle(std::optional<QString> subtitle);
    // The glyph of the leading box, in its own size and colour (default: 22, the ink).
    void setIcon(VelkaroIcon icon, qreal size = 22, std::optional<QColor> colour = std::nullopt);
    // Ignored by the navigation kind, which always ends in its chevron.
    void setTrailing(QWidget *trailing);
    // Makes the row tappable (a navigation row always is; a toggle row never).
    void setOnTap(std::function<void()> onTap);
    void setTitleColor(std::optional<QColor> colour);
    void setDestructive(bool destructive);
    void setRowPadding(QMarginsF padding) { setPadding(padding); }

    VelkaroText *titleView() const { return m_title; }
    VelkaroText *subtitleView() const { return m_subtitle; }
    VelkaroIconView *leadingView() const { return m_leading; }
    VelkaroSwitch *switchView() const { return m_switch; }
    QWidget *trailingView() const { return m_trailing; }
    QColor titleColor() const;

    // The leading icon box: 40 × 40, corners 12, black at 0.1 on light, none on dark.
    static VelkaroIconView *buildLeadingContainer(VelkaroIcon icon, QWidget *parent);

private:
    Kind m_kind;
    bool m_destructive = false;
    std::optional<QColor> m_titleColor;
    QHBoxLayout *m_row;
    QVBoxLayout *m_column;
    VelkaroIconView *m_leading = nullptr;
    VelkaroText *m_title;
    VelkaroText *m_subtitle = nullptr;
    QWidget *m_trailing = nullptr;
    VelkaroSwitch *m_switch = nullptr;
};
