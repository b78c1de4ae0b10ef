/*
 * Builds the widgets that the group's section and sheets are put together from, and holds the rule
 * that a sheet's button acts once. An avatar reference that is blank or SVG markup leads to a
 * painted tile with the label's initial, and another reference goes to ProfileImageView. Colours
 * that follow the theme are passed as functions taking the asking widget, so the callbacks copy
 * the values they need from the caller's arguments instead of referring to them. LabelledField
 * keeps one error flag, which its label's style and its own paintEvent both read.
 */
#include "modules/ravevidi/account/group_views.h"

#include "modules/ravevidi/account/account_images.h"
#include "modules/ravevidi/account/account_rows.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/profile_image_view.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace GroupViews {

namespace {

const QColor tileDark(0xFF111111u);
using AccentColors::systemRed;

// The initial on its tile.
class InitialTile final : public QWidget {
public:
    InitialTile(QString initial, qreal size, bool highlight, QWidget *parent)
        : QWidget(parent), m_initial(std::move(initial)), m_size(size), m_highlight(highlight)
    {
        // The size is rounded to whole pixels for the widget, while the corner and font in
        // paintEvent are taken from the unrounded m_size. A size of 48 gives corners of 16.32 and
        // a font size of 15.36.
        setFixedSize(qRound(size), qRound(size));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool light = VelkaroTheme::isLight(this);
        // Highlight wins over the theme: a highlighted tile has the dark ground in light and dark
        // themes alike. Without it the ground is near-white in the light theme and dark grey
        // otherwise.
        const QColor ground = m_highlight ? tileDark : light ? QColor(0xFFF2F2F2u) : QColor(0xFF1F1F1Fu);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ground);
        VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), 0.34 * m_size, 0.34 * m_size);
        // The ink is black just for the plain light tile. The highlighted tile stays dark in the
        // light theme too, so it needs white ink there.
        painter.setPen(light && !m_highlight ? QColor(Qt::black) : QColor(Qt::white));
        painter.setFont(VelkaroTheme::font(0.32 * m_size, 800));
        painter.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
    qreal m_size;
    bool m_highlight;
};

} // namespace

QString avatarInitial(const QString &label)
{
    const QString trimmed = label.trimmed();
    // " anna " gives "A", and a label of blanks gives "G", so the tile has a letter to show in
    // either case.
    return trimmed.isEmpty() ? u"G"_s : trimmed.left(1).toUpper();
}

QWidget *avatar(const QString &reference, const QString &label, qreal size, bool highlight, QWidget *parent)
{
    const QString ref = reference.trimmed();
    // The test looks at the trimmed start of the reference, so markup with leading spaces is still
    // caught and gets the initial instead of being handed to the image view.
    if (ref.isEmpty() || ref.startsWith(u"<svg"))
        return new InitialTile(avatarInitial(label), size, highlight, parent);
    ProfileImageView::Look look;
    look.size = size;
    look.cornerRadius = 0.34 * size;
    auto *image = new ProfileImageView(ref, look, parent);
    image->setFixedSize(qRound(size), qRound(size));
    return image;
}

QWidget *optionRow(const Option &option, QWidget *parent)
{
    auto *card = new AccountRows::FilledBox(AccountRows::sheetCardGround, 20);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    // Copied out of the option because the colour functions below run after this call, when the
    // caller's Option may be gone.
    const std::optional<QColor> colour = option.colour;
    auto tint = [colour](const QWidget *context) {
        return colour ? VelkaroTheme::withAlpha(*colour, 0.12) : VelkaroTheme::inkAt(context, 0.06);
    };
    // A leading widget given by the caller is moved under the card and replaces the icon box, so
    // option.icon is not used in that case.
    if (option.leading) {
        option.leading->setParent(card);
        row->addWidget(option.leading);
    } else {
        auto *iconBox = new AccountRows::FilledBox(tint, 10, card);
        iconBox->setFixedSize(40, 40);
        iconBox->setIcon(option.icon, 20, [colour](const QWidget *context) {
            return colour ? *colour : VelkaroTheme::inkAt(context, 0.6);
        });
        row->addWidget(iconBox);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new VelkaroText(option.title, [colour](const QWidget *context) {
        return VelkaroTextStyle{16, 600, 0, colour ? *colour : VelkaroTheme::inkAt(context, 1)};
    }, card);
    title->setObjectName(u"optionTitle"_s);
    texts->addWidget(title);
    VelkaroText *subtitle = AccountRows::text(option.subtitle, 13, 400, 0.5, card);
    subtitle->setObjectName(u"optionSubtitle"_s);
    subtitle->setWordWrap(true);
    // A hidden label takes no room in the layout, so a row without a subtitle centres its title
    // alone.
    subtitle->setVisible(!option.subtitle.isEmpty());
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    // There are three endings: the caller's trailing widget, else a chevron for a row without a
    // colour, else nothing. A coloured row can therefore still show a trailing widget.
    if (option.trailing) {
        option.trailing->setParent(card);
        row->addWidget(option.trailing);
    } else if (!colour) {
        auto *chevron = new VelkaroIconView(VelkaroIcons::chevronRight, 20, card);
        chevron->setColor(VelkaroTheme::withAlpha(Qt::gray, 0.6));
        row->addWidget(chevron);
    }
    auto *tap = new VelkaroTap(card, parent);
    tap->setObjectName(option.name);
    tap->setBorderRadius(20);
    // The tap outlives the option it was described by, so it keeps its own copy of the action. An
    // empty action is allowed and makes the tap do nothing here.
    std::function<void()> action = option.action;
    tap->setOnTap([action] {
        if (action)
            action();
    });
    return tap;
}

QWidget *pill(const QString &text, QColor ink, QColor ground, QWidget *parent)
{
    auto *box = new AccountRows::FilledBox([ground](const QWidget *) { return ground; }, -1, parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(10, 4, 10, 4);
    auto *label = new VelkaroText(text, [ink](const QWidget *) { return VelkaroTextStyle{11, 700, 0.5, ink}; }, box);
    label->setObjectName(u"pillText"_s);
    layout->addWidget(label);
    // Maximum keeps the pill from growing past its text and margins when a layout has width to
    // spare.
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return box;
}

VelkaroButton *sheetButton(const QString &name, const QString &label, bool secondary, QWidget *parent)
{
    auto *button = new VelkaroButton(label, {}, parent);
    button->setObjectName(name);
    button->setButtonWidth(VelkaroButton::fullWidth);
    button->setButtonHeight(48);
    button->setSecondary(secondary);
    return button;
}

std::function<void()> closeThen(QWidget *content, std::function<void()> then, int haptic)
{
    // The flag is on the heap because std::function copies its callable. Copies of the returned
    // action share this one flag, so a press through one of them also blocks the others.
    auto pressed = std::make_shared<bool>(false);
    return [content, then = std::move(then), haptic, pressed] {
        // The exchange sets the flag and returns its old value: the first press reads false and
        // goes on, a later one reads true and stops before the haptic and the close.
        if (std::exchange(*pressed, true))
            return;
        // Closing the sheet takes the pressed button away: what runs next is copied first.
        const std::function<void()> next = then;
        if (haptic == 1)
            Platform::haptics().lightImpact();
        else if (haptic == 2)
            Platform::haptics().heavyImpact();
        VelkaroBottomSheet::close(content);
        if (next)
            next();
    };
}

LabelledField::LabelledField(const QString &label, const QString &hint, int lines, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_label = new VelkaroText(label, [this](const QWidget *context) {
        return VelkaroTextStyle{14, 600, 0, m_error ? systemRed : VelkaroTheme::inkAt(context, 0.5)};
    }, this);
    column->addWidget(m_label);
    VelkaroTextField::Options options;
    options.hint = hint;
    options.maxLines = lines;
    // With 3 lines the field has a minimum and a maximum of 3 and keeps that height. With 1 line
    // no minimum is set.
    options.minLines = lines > 1 ? std::optional<int>(lines) : std::nullopt;
    // The field draws no ground of its own, because paintEvent of this widget paints it behind the
    // field and colours it by the error state.
    options.filled = false;
    m_field = new VelkaroTextField(options, this);
    column->addWidget(m_field);
}

QString LabelledField::text() const
{
    return m_field->text();
}

void LabelledField::setText(const QString &text)
{
    m_field->setText(text);
}

void LabelledField::setError(bool error)
{
    m_error = error;
    // The flag is stored before the style is handed over again, so the rule gives the new colour
    // when the label evaluates it.
    m_label->setTextStyle([this](const QWidget *context) {
        return VelkaroTextStyle{14, 600, 0, m_error ? systemRed : VelkaroTheme::inkAt(context, 0.5)};
    });
    // The label does not cover the field's ground, which this widget paints itself and so has to
    // repaint for the new state.
    update();
}

void LabelledField::paintEvent(QPaintEvent *)
{
    // The field's ground: red at 0.1 while in error, else a faint tint of the ink (a white field
    // would not stand out on the white sheet).
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_error ? VelkaroTheme::withAlpha(systemRed, 0.1) : VelkaroTheme::inkAt(this, 0.05));
    const qreal radius = VelkaroTheme::inputSurfaceBorderRadius();
    VelkaroPaint::drawRoundedRect(painter, QRectF(m_field->geometry()), radius, radius);
}

} // namespace GroupViews
