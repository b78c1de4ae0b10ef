/*
 * Builds the small widgets that the products page and the editor put together, from plain boxes
 * and texts up to choice rows, sheets and form fields. Colours are mostly passed as functions of a
 * widget, so that the theme is asked for the widget being drawn and not when the view is built.
 * The larger builders rest on text(), box() and column(). Most views are made without a parent, so
 * the caller has to place them in a layout or another owner. Object names are set on the parts
 * that code may need to find again.
 */
#include "modules/ravevidi/products/product_views.h"

#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/products/product_icons.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ProductViews {

Fill ink(qreal opacity)
{
    // The opacity is captured by value because the function outlives this call.
    return [opacity](const QWidget *context) { return VelkaroTheme::inkAt(context, opacity); };
}

Fill tint(QColor colour, qreal opacity)
{
    // The context is ignored, so this fill stays the same in light and dark themes.
    return [colour, opacity](const QWidget *) { return VelkaroTheme::withAlpha(colour, opacity); };
}

VelkaroText *text(const QString &content, qreal size, int weight, qreal opacity, std::optional<QColor> colour)
{
    // Everything is copied into the style function, as it runs after the arguments are gone. With
    // a given `colour` the `opacity` has no effect; it applies to the theme's ink alone.
    return new VelkaroText(content, [=](const QWidget *context) {
        return VelkaroTextStyle{size, weight, 0, colour ? *colour : VelkaroTheme::inkAt(context, opacity)};
    });
}

VelkaroSurface *box(QWidget *content, Fill fill, qreal radius, qreal padding, std::function<void()> onTap)
{
    auto *surface = new VelkaroSurface;
    surface->setBackground(std::move(fill));
    surface->setCornerRadius(radius);
    surface->setPadding(QMarginsF(padding, padding, padding, padding));
    surface->setContent(content);
    // An empty action is not handed on, so a box without one gets no tap handler at all.
    if (onTap)
        surface->setOnTap(std::move(onTap));
    return surface;
}

QWidget *heading(VelkaroIcon icon, const QString &title, std::optional<QString> subtitle, qreal titleSize)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Aligned to the top, so the icon stays beside the title when a wrapped subtitle makes the row
    // taller.
    layout->addWidget(new VelkaroIconView(icon, 24, row), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    VelkaroText *titleView = text(title, titleSize, 700);
    titleView->setObjectName(QStringLiteral("headingTitle"));
    texts->addWidget(titleView);
    // Without a subtitle no label is made, so the title is not followed by an empty line and its
    // spacing.
    if (subtitle) {
        VelkaroText *subtitleView = text(*subtitle, 14, 400, 0.54);
        subtitleView->setWordWrap(true);
        texts->addWidget(subtitleView);
    }
    // The texts have no parent until here: adding their layout to the row's layout makes the row
    // their parent. The stretch of 1 gives them the width the icon leaves.
    layout->addLayout(texts, 1);
    return row;
}

QWidget *_buildModernDropdownIcon()
{
    auto *chevron = new VelkaroIconView(ProductIcons::expandMore, 20);
    // A role instead of a fixed colour lets the opacity be chosen by the theme of the widget: 0.87
    // on light, 0.7 on dark.
    chevron->setColorRole([](const QWidget *context) {
        return VelkaroTheme::inkAt(context, VelkaroTheme::isLight(context) ? 0.87 : 0.7);
    });
    return chevron;
}

QWidget *selectorChip(const QString &value, std::function<void()> onTap, const QString &objectName)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    VelkaroText *shown = text(value, 15, 600);
    // The value gets a name derived from the chip's, so "unit" names the chip and "unitValue" the
    // text in it, which can then be found and updated alone.
    shown->setObjectName(objectName + QStringLiteral("Value"));
    row->addWidget(shown, 1);
    row->addWidget(_buildModernDropdownIcon());
    VelkaroSurface *chip = box(content, ink(0.05), 14, 14, std::move(onTap));
    chip->setObjectName(objectName);
    return chip;
}

QWidget *labelled(const QString &label, QWidget *control)
{
    auto *holder = new QWidget;
    QVBoxLayout *layout = column(holder, 6);
    layout->addWidget(text(label, 13, 600, 0.6));
    layout->addWidget(control);
    return holder;
}

// The chosen row swaps ink and surface: its box is filled with full ink and its texts take the
// surface colour. Both sides depend on `chosen` and must change together, or the text would vanish
// into its background.
QWidget *choiceRow(const QString &title, std::optional<QString> description, bool chosen, std::function<void()> onTap,
                   std::optional<QColor> checkColour)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Holds `chosen` by value and is itself copied into the style functions below, so these stay
    // valid after the row is returned.
    const auto colour = [chosen](const QWidget *context, qreal opacity) {
        return chosen ? VelkaroTheme::withAlpha(VelkaroTheme::surfaceColor(context), opacity)
                      : VelkaroTheme::inkAt(context, opacity);
    };
    auto *titleView = new VelkaroText(title, [=](const QWidget *context) {
        return VelkaroTextStyle{16, chosen ? 700 : 600, 0, colour(context, 1)};
    });
    titleView->setObjectName(QStringLiteral("choiceTitle"));
    texts->addWidget(titleView);
    if (description) {
        texts->addWidget(new VelkaroText(*description, [=](const QWidget *context) {
            return VelkaroTextStyle{13, 400, 0, colour(context, 0.6)};
        }));
    }
    row->addLayout(texts, 1);
    if (chosen) {
        auto *check = new VelkaroIconView(ProductIcons::checkCircle, 22);
        check->setObjectName(QStringLiteral("choiceCheck"));
        // Without a colour of its own the check mark takes the surface colour, which stands out
        // from the ink behind it.
        if (checkColour)
            check->setColor(*checkColour);
        else
            check->setColorRole([](const QWidget *context) { return VelkaroTheme::surfaceColor(context); });
        row->addWidget(check);
    }
    VelkaroSurface *surface = box(content, chosen ? ink(1) : ink(0.04), 14, 16, std::move(onTap));
    // The name tells the state, so the selected row can be found without looking at its colours.
    surface->setObjectName(chosen ? QStringLiteral("chosenRow") : QStringLiteral("choiceRow"));
    return surface;
}

QWidget *sheet(const QString &objectName, VelkaroIcon icon, const QString &title, QVBoxLayout **columnOut)
{
    // `columnOut` must point to a real variable: sheetColumn() fills it, and the next lines
    // already use the layout it stored. The caller adds its own content to the same column, below
    // the title.
    QWidget *content = AccountRows::sheetColumn(objectName, columnOut);
    (*columnOut)->setContentsMargins(24, 8, 24, 24);
    (*columnOut)->addWidget(AccountRows::sheetTitle(icon, title));
    return content;
}

VelkaroTextField *field(FieldSpec spec)
{
    VelkaroTextField::Options options;
    options.text = spec.initial;
    options.hint = spec.hint;
    options.maxLines = spec.maxLines;
    options.enabled = spec.enabled;
    // `numeric` wins over the line count: a numeric field with maxLines 3 gets the number
    // keyboard, yet still the newline action set below.
    options.keyboardType = spec.numeric ? VelkaroTextField::KeyboardType::Number
                           : spec.maxLines > 1 ? VelkaroTextField::KeyboardType::Multiline
                                               : VelkaroTextField::KeyboardType::Text;
    if (spec.maxLines > 1)
        options.textInputAction = VelkaroTextField::InputAction::Newline;
    // `spec` was taken by value, so its formatters and callback can be moved out without touching
    // the caller's copy.
    options.inputFormatters = std::move(spec.formatters);
    options.onChanged = std::move(spec.onChanged);
    options.fillColor = spec.fillColor;
    auto *view = new VelkaroTextField(std::move(options));
    if (!spec.objectName.isEmpty())
        view->setObjectName(spec.objectName);
    return view;
}

// `owner` must not have a layout yet, because Qt refuses to install a second one on the same
// widget.
QVBoxLayout *column(QWidget *owner, int spacing)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace ProductViews
