// The gallery's sections for the theme and the kit's controls.
#include "shared/widgets/gallery/kit_gallery.h"

#include "shared/widgets/page_indicator.h"
#include "shared/widgets/penvira_refresh_control.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_bar_chart.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_slider.h"
#include "shared/widgets/velkaro_swipe_action.h"
#include "shared/widgets/velkaro_switch.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"
#include "shared/widgets/velkaro_value_slider.h"

#include <QPainter>

#include <cmath>

namespace {

using Style = VelkaroTextStyle (*)(const QWidget *);

// A swatch of one theme colour with its name.
class Swatch final : public QWidget {
public:
    // The colour arrives as a function, not a value, because it is asked for at each paint with
    // the swatch itself as context. After a theme change a repaint is enough; nothing has to be
    // built again.
    Swatch(QString name, std::function<QColor(const QWidget *)> colour) : m_name(std::move(name)), m_colour(std::move(colour))
    {
        // The numbers in paintEvent rely on this size: the colour tile ends at 45, and the name
        // has the strip from 48 to 72.
        setFixedSize(88, 72);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VelkaroTheme::inkAt(this, 0.12), 1));
        painter.setBrush(m_colour(this));
        // A 1 px pen runs centred on its outline, so the half-pixel offset lands the stroke on
        // whole pixels: it covers 0 to 88 across and 0 to 45 down, just inside the widget.
        // Starting at 0 would cut off half of the top and left lines.
        VelkaroPaint::drawRoundedRect(painter, QRectF(0.5, 0.5, 87, 44), VelkaroTheme::borderRadiusSmall,
                                      VelkaroTheme::borderRadiusSmall);
        painter.setFont(VelkaroTheme::bodySmall(this).font());
        painter.setPen(VelkaroTheme::bodySmall(this).color);
        painter.drawText(QRectF(0, 48, 88, 24), Qt::AlignCenter, m_name);
    }

private:
    QString m_name;
    std::function<QColor(const QWidget *)> m_colour;
};

// Hands the style over as a function of a widget, so a sample can be described before there is a
// widget to take the theme from.
QWidget *text(const QString &value, Style style)
{
    return new VelkaroText(value, style);
}

// The unnamed argument is the light flag that chart takes by name. It is ignored here because the
// colours and styles are looked up through the widget. The builders share this signature so that
// addSection can take them all.
QWidget *theme(bool)
{
    QList<QWidget *> swatches{
        new Swatch(QStringLiteral("ink"), [](const QWidget *c) { return VelkaroTheme::destructiveColor(c); }),
        new Swatch(QStringLiteral("surface"), [](const QWidget *c) { return VelkaroTheme::surfaceColor(c); }),
        new Swatch(QStringLiteral("fill"), [](const QWidget *c) { return VelkaroTheme::fillColor(c); }),
        new Swatch(QStringLiteral("hint"), [](const QWidget *c) { return VelkaroTheme::hintColor(c); }),
        new Swatch(QStringLiteral("icon"), [](const QWidget *c) { return VelkaroTheme::iconColor(c); }),
    };
    // The samples carry a euro sign, Cyrillic and an emoji on purpose-sized styles, so a font that
    // lacks one of these scripts, or falls back to another for it, shows up here.
    return KitGallery::column({
        KitGallery::row(swatches, 8),
        text(QStringLiteral("Title large — Umsatz 1.234,56 €"), &VelkaroTheme::titleLarge),
        text(QStringLiteral("Title medium — Заказы сегодня"), &VelkaroTheme::titleMedium),
        text(QStringLiteral("Title small — Orders today ✅"), &VelkaroTheme::titleSmall),
        text(QStringLiteral("Body medium — The quick brown fox jumps over the lazy dog"), &VelkaroTheme::bodyMedium),
        text(QStringLiteral("Body small — hints, subtitles and captions"), &VelkaroTheme::bodySmall),
        text(QStringLiteral("Input — what the user types"), &VelkaroTheme::inputStyle),
        text(QStringLiteral("Input hint — what a field asks for"), &VelkaroTheme::inputHintStyle),
    });
}

QWidget *icons(bool)
{
    QList<QWidget *> glyphs;
    // One view is made for each glyph, since a widget can stand in one place only. Another icon
    // needs nothing more than an entry in this list.
    for (VelkaroIcon icon : {VelkaroIcons::home, VelkaroIcons::inventory, VelkaroIcons::localShipping,
                             VelkaroIcons::chatBubble, VelkaroIcons::person, VelkaroIcons::settings,
                             VelkaroIcons::payments, VelkaroIcons::creditCard, VelkaroIcons::notifications,
                             VelkaroIcons::lock, VelkaroIcons::search, VelkaroIcons::star})
        glyphs << new VelkaroIconView(icon, 24);
    return KitGallery::row(glyphs, 14);
}

// The empty handlers are part of the samples: `[] {}` is something to call, even if it does
// nothing, while the button named Disabled gets no handler and the last icon button an empty one.
// Replacing one form with the other changes which state is on show.
QWidget *buttons(bool)
{
    auto *loading = new VelkaroButton(QStringLiteral("Saving"), [] {});
    loading->setLoading(true);
    auto *withIcon = new VelkaroButton(QStringLiteral("Add product"), [] {});
    withIcon->setIcon(VelkaroIcons::add);
    auto *tonal = new VelkaroButton(QStringLiteral("Cancel"), [] {});
    tonal->setSecondary(true);
    auto *destructive = new VelkaroButton(QStringLiteral("Sign Out"), [] {});
    destructive->setDestructive(true);
    // The two set heights share a row with a button left at its default, so the three can be
    // compared side by side.
    auto *tall = new VelkaroButton(QStringLiteral("Height 56"), [] {});
    tall->setButtonHeight(56);
    auto *fifty = new VelkaroButton(QStringLiteral("Height 50"), [] {});
    fifty->setButtonHeight(50);
    auto *full = new VelkaroButton(QStringLiteral("Continue"), [] {});
    // This one goes straight into the column instead of into a row, where it would have to share
    // the width with its neighbours.
    full->setButtonWidth(VelkaroButton::fullWidth);
    auto *iconOnly = new VelkaroButton(QString(), [] {});
    iconOnly->setIcon(VelkaroIcons::edit);
    return KitGallery::column({
        KitGallery::row({new VelkaroButton(QStringLiteral("Primary"), [] {}), tonal, destructive,
                         new VelkaroButton(QStringLiteral("Disabled"))}),
        KitGallery::row({withIcon, loading, iconOnly}),
        KitGallery::row({tall, new VelkaroButton(QStringLiteral("Default 48"), [] {}), fifty}),
        KitGallery::row({VelkaroButton::icon(VelkaroIcons::add, [] {}), VelkaroButton::icon(VelkaroIcons::close, [] {}, nullptr, true),
                         VelkaroButton::icon(VelkaroIcons::search, [] {}, nullptr, false, 44),
                         VelkaroButton::icon(VelkaroIcons::visibility, [] {}, nullptr, true, 36),
                         VelkaroButton::icon(VelkaroIcons::deleteIcon, {})}),
        full,
    });
}

QWidget *taps(bool)
{
    auto *content = new VelkaroCard(KitGallery::column({text(QStringLiteral("Press me"), &VelkaroTheme::titleSmall),
                                                        KitGallery::caption(QStringLiteral("Shrinks to 0.97 while held"))}, 2));
    // fromRgba keeps the alpha byte, which the QColor constructor taking the same number would
    // ignore. 0x14 is 20 of 255, about 8 %, so the grey only tints what lies behind it.
    content->setColor(QColor::fromRgba(0x14808080u));
    auto *tap = new VelkaroTap(content);
    tap->setBorderRadius(VelkaroTheme::borderRadiusLarge);
    tap->setOnTap([] {});
    return KitGallery::row({tap});
}

QWidget *cards(bool)
{
    auto *filled = new VelkaroCard(KitGallery::column({text(QStringLiteral("Filled card"), &VelkaroTheme::titleSmall),
                                                       KitGallery::caption(QStringLiteral("A colour of its own, corners 18"))}, 2));
    // 0x1F is 31 of 255, about 12 %. A mid grey this thin darkens a light page a little and
    // lightens a dark one, so one value serves both themes.
    filled->setColor(QColor::fromRgba(0x1F7F7F7Fu));
    auto *plain = new VelkaroCard(KitGallery::column({text(QStringLiteral("Card without a colour"), &VelkaroTheme::titleSmall),
                                                      KitGallery::caption(QStringLiteral("Only its padding shows"))}, 2));
    auto *tappable = new VelkaroCard(KitGallery::column({text(QStringLiteral("Tappable card"), &VelkaroTheme::titleSmall),
                                                         KitGallery::caption(QStringLiteral("Hover tints it; 6 in from each side"))}, 2));
    tappable->setColor(QColor::fromRgba(0x1F7F7F7Fu));
    // Apart from its texts, this handler is the only difference from the filled card, which has
    // the same colour. What the two do differently under the pointer therefore comes from the
    // handler.
    tappable->setOnTap([] {});
    auto *elevated = VelkaroCard::elevated(12, text(QStringLiteral("Elevated (padding 14, corners 12)"), &VelkaroTheme::bodyMedium));
    elevated->setColor(QColor::fromRgba(0x147F7F7Fu));
    return KitGallery::column({filled, plain, tappable, elevated}, 8);
}

QWidget *tiles(bool)
{
    // Built step by step with the setters, while the other three tiles come from the factory
    // functions, so both ways of making a tile are on show.
    auto *plain = new VelkaroListTile(QStringLiteral("Language"));
    plain->setIcon(VelkaroIcons::language);
    plain->setSubtitle(QStringLiteral("Deutsch (Deutschland)"));
    plain->setTrailing(new VelkaroText(QStringLiteral("DE"), &VelkaroTheme::bodySmall));
    return KitGallery::column({
        plain,
        VelkaroListTile::navigation(VelkaroIcons::security, QStringLiteral("Security"), [] {},
                                    QStringLiteral("Second factor, sessions")),
        VelkaroListTile::toggle(VelkaroIcons::dock, QStringLiteral("Motion Dock"), QStringLiteral("Show the dock"), true,
                                [](bool) {}),
        VelkaroListTile::destructive(VelkaroIcons::logout, QStringLiteral("Sign Out"), [] {}),
    }, 0);
}

QWidget *headers(bool)
{
    auto *header = new VelkaroSectionHeader(QStringLiteral("Account settings"));
    header->setSubtitle(QStringLiteral("Shown in capitals whatever the case"));
    header->setIcon(VelkaroIcons::person);
    return KitGallery::column({header, new VelkaroDivider, KitGallery::caption(QStringLiteral("Above: a divider"))}, 0);
}

QWidget *fields(bool)
{
    // Options are plain values filled in before the field is made, and only what differs from the
    // defaults is set. Changing one of these variables after its field has been constructed does
    // not belong here: use the field's own setters for that.
    VelkaroTextField::Options email;
    email.hint = QStringLiteral("E-mail");
    email.prefixIcon = VelkaroIcons::email;
    VelkaroTextField::Options weight;
    weight.text = QStringLiteral("12");
    // The unit is a suffix and not part of the text, so the text stays the bare number: "12", not
    // "12 kg".
    weight.suffixText = QStringLiteral("kg");
    weight.keyboardType = VelkaroTextField::KeyboardType::Decimal;
    VelkaroTextField::Options note;
    note.hint = QStringLiteral("Note for the driver");
    note.maxLines = 3;
    note.minLines = 2;
    note.maxLength = 120;
    VelkaroTextField::Options checked;
    checked.text = QStringLiteral("ab");
    checked.asFormField = true;
    // The return type has to be spelled out: one branch returns a string and the other nullopt,
    // and a lambda cannot deduce a common type from the two. A string is the error message;
    // nullopt means the value is accepted.
    checked.validator = [](const QString &value) -> std::optional<QString> {
        // size() counts UTF-16 units, so an emoji outside the basic plane counts as two.
        if (value.size() < 3)
            return QStringLiteral("At least 3 characters");
        return std::nullopt;
    };
    VelkaroTextField::Options disabled;
    disabled.text = QStringLiteral("Read only");
    disabled.enabled = false;
    auto *validated = new VelkaroTextField(checked);
    // Runs the validator now, without waiting for input: "ab" has 2 characters, 2 < 3, so it
    // returns the message and the sample starts out in its error state.
    validated->validate();
    auto *code = VelkaroTextField::code();
    code->setText(QStringLiteral("1234"));
    return KitGallery::column({
        new VelkaroTextField(email),
        VelkaroTextField::password(QStringLiteral("Password"), VelkaroIcons::lock),
        code,
        VelkaroTextField::currency({}),
        VelkaroTextField::withLabel(QStringLiteral("0"), QStringLiteral("Weight")),
        new VelkaroTextField(weight),
        new VelkaroTextField(note),
        validated,
        new VelkaroTextField(disabled),
    });
}

QWidget *switches(bool)
{
    auto *on = new VelkaroSwitch(true, {});
    // The handler needs the pointer to the switch it belongs to, so the switch is made with an
    // empty handler first and gets the real one here. It feeds the reported value back through
    // setValue, which makes the owner of the control the one who decides its state.
    on->setOnChanged([on](bool value) { on->setValue(value); });
    auto *off = new VelkaroSwitch(false, {});
    off->setOnChanged([off](bool value) { off->setValue(value); });
    // The third switch has no handler at all, unlike the two before it, and the palette switches
    // are shown once in each state.
    return KitGallery::row({on, off, new VelkaroSwitch(true), new PaletteSwitch(true), new PaletteSwitch(false)});
}

QWidget *segmented(bool)
{
    auto *regions = new VelkaroSlider({QStringLiteral("ACH"), QStringLiteral("SEPA")}, 0, {});
    // The same two steps as for the switches: construct with an empty handler, then attach one
    // that captures the control by value and writes the chosen index back.
    regions->setOnChanged([regions](int i) { regions->setSelectedIndex(i); });
    auto *units = new VelkaroSlider({QStringLiteral("ft"), QStringLiteral("m")}, 1, {}, 56, 36, 12);
    units->setOnChanged([units](int i) { units->setSelectedIndex(i); });
    auto *filters = new VelkaroSliderExpanded({QStringLiteral("Open"), QStringLiteral("Delivered"), QStringLiteral("All")}, 2, {});
    filters->setOnChanged([filters](int i) { filters->setSelectedIndex(i); });
    return KitGallery::column({regions, KitGallery::row({units}), filters});
}

QWidget *sliders(bool)
{
    // The formatter rounds before printing without decimals, so a position between two steps still
    // reads as a whole number: 40.4 gives "40 mi" and 40.6 gives "41 mi".
    auto *radius = new VelkaroContinuousSlider(40, 1, 150, 149, {}, [](qreal v) {
        return QString::number(std::round(v), 'f', 0) + QStringLiteral(" mi");
    });
    radius->setOnChanged([radius](qreal v) { radius->setValue(v); });
    VelkaroValueSlider::Options temperature;
    temperature.value = 4;
    temperature.min = -10;
    temperature.max = 30;
    // The range is 30 − (−10) = 40 degrees, so 40 divisions make steps of exactly one degree. When
    // a limit changes, the divisions have to change with it, or the rounded label no longer
    // matches the value.
    temperature.divisions = 40;
    temperature.valueFormatter = [](qreal v) { return QString::number(std::round(v), 'f', 0) + QStringLiteral("°"); };
    VelkaroValueSlider::Options price;
    price.value = 120;
    price.min = 1;
    price.max = 500;
    // 500 − 1 = 499, again one unit for each division. Using 500 here would give steps of 0.998.
    price.divisions = 499;
    // This constructor ignores the alpha byte and the colour is opaque whatever it says; a
    // translucent one needs QColor::fromRgba, as the cards use.
    price.activeColor = QColor(0xFFFF9500u);
    auto *temperatureSlider = new VelkaroValueSlider(temperature);
    auto *priceSlider = new VelkaroValueSlider(price);
    // The inner lambda copies the loop's pointer, so each slider updates itself. Captured by
    // reference, it would refer to a loop variable that is gone by the time the slider moves.
    for (VelkaroValueSlider *slider : {temperatureSlider, priceSlider})
        slider->setOnChanged([slider](qreal v) { slider->setValue(v); });
    return KitGallery::column({radius, temperatureSlider, priceSlider}, 4);
}

QWidget *swipes(bool)
{
    VelkaroSwipeSpec pin{VelkaroIcons::pushPin, QStringLiteral("Pin")};
    // Only the pin gets a second label, for a row that is pinned already; deleting has no such
    // opposite state.
    pin.activeLabel = QStringLiteral("Unpin");
    pin.iconRotation = -0.5;
    VelkaroSwipeSpec remove{VelkaroIcons::deleteIcon, QStringLiteral("Delete")};
    // Deleting sets both colours, so its white foreground does not depend on the theme; the pin
    // leaves both at their defaults.
    remove.backgroundColor = QColor(0xFFFF3B30u);
    remove.foregroundColor = QColor(Qt::white);
    auto *tile = new VelkaroListTile(QStringLiteral("Order #10482"));
    tile->setIcon(VelkaroIcons::localShipping);
    tile->setSubtitle(QStringLiteral("Drag sideways, or right-click"));
    return new VelkaroSwipeAction(tile, pin, remove, [] {}, QMarginsF(0, 0, 0, 8));
}

QWidget *chart(bool light)
{
    QList<qreal> revenue;
    // A wave on a rising line gives bars of clearly different heights that repeat exactly on each
    // run. Day 0 is 400, and day 63 is 400 + 300 · sin(12.6) + 756, about 1166. No day falls below
    // 370, so all bars are positive. The divisor is 5.0 because an integer division would hold the
    // sine still for five days at a time.
    for (int day = 0; day < 64; ++day)
        revenue << 400 + 300 * std::sin(day / 5.0) + day * 12;
    auto *bars = new VelkaroBarChart(revenue, light, 50, [](qreal v) { return QStringLiteral("€%1").arg(v, 0, 'f', 2); }, true);
    bars->setFixedHeight(180);
    // Preselects a bar so that the selected look shows without a click. Day 30 is 400 + 300 ·
    // sin(6) + 360, about 676.18, which the formatter prints as "€676.18". The index has to stay
    // below the 64 values made above.
    bars->select(30);
    // The selection is held as the label's text, not as an index, so the first string has to match
    // an entry of the list exactly. A label that is reworded must be changed in both places.
    auto *periods = new VelkaroPeriodSegmented(light, QStringLiteral("7 Days"),
                                               {QStringLiteral("24 Hours"), QStringLiteral("7 Days"),
                                                QStringLiteral("1 Month"), QStringLiteral("1 Year")}, {});
    periods->setOnChanged([periods](const QString &period) { periods->setSelected(period); });
    // No values at all: the sample for a chart before the first sale.
    auto *empty = new VelkaroBarChart({}, light);
    empty->setFixedHeight(60);
    return KitGallery::column({periods, bars, empty});
}

QWidget *waiting(bool)
{
    // The co_return is what makes this lambda a coroutine; without it there would be no task to
    // return. It finishes at once, so a refresh started from here has nothing to wait for.
    auto *pulled = new PenviraSliverRefreshControl([]() -> QCoro::Task<void> { co_return; });
    // Stops 10 short of the 80 named in the caption, to show the control part way through a pull.
    // Keep the two numbers and the caption in step.
    pulled->pull(70);
    auto *indicator = new PageIndicator(1, 4, {});
    // The indicator reports the page asked for and this handler sets it, the same loop as in the
    // switches and sliders.
    indicator->setOnNavigate([indicator](int page) { indicator->setCurrentPage(page); });
    return KitGallery::column({
        KitGallery::row({new PenviraLoadingIndicator(20), new PenviraLoadingIndicator(80)}),
        KitGallery::caption(QStringLiteral("Pull to refresh, pulled 70 of 80:")),
        pulled,
        KitGallery::caption(QStringLiteral("Page indicator:")),
        KitGallery::row({indicator}),
    });
}

// The constant exists for its side effect: its initialiser runs while the program's static objects
// are set up and registers the sections. The results of addSection are ignored here, so one call
// does not hold up the next. The numbers go up in tens, which leaves room to put a section between
// two others without renumbering.
const bool registeredControls = [] {
    KitGallery::addSection({QStringLiteral("Theme"), 0, theme});
    KitGallery::addSection({QStringLiteral("Icons"), 10, icons});
    KitGallery::addSection({QStringLiteral("Buttons"), 20, buttons});
    KitGallery::addSection({QStringLiteral("Tap targets"), 30, taps});
    KitGallery::addSection({QStringLiteral("Cards"), 40, cards});
    KitGallery::addSection({QStringLiteral("List tiles"), 50, tiles});
    KitGallery::addSection({QStringLiteral("Section headers and dividers"), 60, headers});
    KitGallery::addSection({QStringLiteral("Text fields"), 70, fields});
    KitGallery::addSection({QStringLiteral("Switches"), 80, switches});
    KitGallery::addSection({QStringLiteral("Segmented sliders"), 90, segmented});
    KitGallery::addSection({QStringLiteral("Sliders"), 100, sliders});
    KitGallery::addSection({QStringLiteral("Swipe rows"), 110, swipes});
    KitGallery::addSection({QStringLiteral("Bar chart and periods"), 120, chart});
    KitGallery::addSection({QStringLiteral("Waiting and paging"), 130, waiting});
    return true;
}();

} // namespace
