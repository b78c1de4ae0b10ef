// Step 2's licence plate field of the vehicle wizard: the region chips, the region's plate with
// the number typed into it, the front and rear plate photos, and the state or country tile with
// its sheet.
#include "modules/rovento/pages/add_vehicle_modal.h"
#include "modules/rovento/pages/vehicle_picture_tiles.h"

#include "modules/rovento/vehicles/add_vehicle_state.h"
#include "modules/rovento/vehicles/plate_rules.h"
#include "modules/rovento/vehicles/vehicle_wizard_rules.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using PlateRules::PlateFace;

namespace {

constexpr VelkaroIcon plateFlagIcon{0xe153};
constexpr VelkaroIcon plateGlobeIcon{0xe80b};
constexpr VelkaroIcon plateLocationIcon{0xe0c8};

// The plates' own colours: each region's plate looks as it does on the road, whatever the theme.
namespace PlateColours {
const QColor white{0xFF, 0xFF, 0xFF};
const QColor edge{0x1A, 0x1A, 0x1A};
const QColor euBlue{0x00, 0x33, 0x99};
const QColor euYellow{0xFF, 0xCC, 0x00};
const QColor ruBlue{0x00, 0x39, 0xA6};
const QColor ruRed{0xD5, 0x2B, 0x1E};
const QColor mxGreen{0x00, 0x68, 0x47};
const QColor mxRed{0xCE, 0x11, 0x26};
const QColor mxBand{0xF0, 0xF0, 0xF0};
const QColor caRed{0xCC, 0x00, 0x00};
const QColor usGround{0xF2, 0xF4, 0xF8};
const QColor usNavy{0x1A, 0x1A, 0x2E};
const QColor usBandFrom{0x1B, 0x3A, 0x6B};
const QColor usBandTo{0x2A, 0x52, 0xA0};
} // namespace PlateColours

VelkaroText *plateText(const QString &text, qreal size, int weight, qreal opacity, QWidget *parent)
{
    return new VelkaroText(text, VelkaroText::inkStyle(size, weight, opacity), parent);
}

// The region's plate, painted, with the number's field laid into the part of it a number takes.
class LicensePlateFace final : public QWidget {
public:
    // The state is held through a QPointer because the widget does not own it: the edit handler
    // and follow() both return early once it is gone. The constructor ends with follow(), which
    // gives the plate its size, font and text.
    LicensePlateFace(QPointer<AddVehicleModalState> state, QWidget *parent) : QWidget(parent), m_state(std::move(state))
    {
        setObjectName(u"plateFace"_s);
        m_field = new QLineEdit(this);
        m_field->setObjectName(u"plateNumberField"_s);
        m_field->setFrame(false);
        m_field->setAlignment(Qt::AlignCenter);
        // Capitals asked of the keyboard only: the number is kept exactly as typed.
        m_field->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText);
        // macOS would draw its own focus ring around the field, a rectangle on top of the painted
        // plate.
        m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
        // textEdited fires for the user's typing but not for setText(), so the text that follow()
        // writes into the field does not come back here as a new edit.
        connect(m_field, &QLineEdit::textEdited, this, [this](const QString &typed) {
            if (!m_state)
                return;
            // Stored before touch(), so whatever touch() sets off already reads the new number.
            m_state->_licensePlateController = typed;
            m_state->touch();
        });
        follow();
    }

    PlateFace face() const { return m_face; }
    QLineEdit *field() const { return m_field; }
    // The code in the EU band, the state in the US band.
    QString bandText() const { return m_bandText; }

    // Brings the plate in line with the state: face, band text, size, length limit, hint, colours
    // and number. It may be called at any time, and with the state gone it leaves the plate as it
    // was.
    void follow()
    {
        if (!m_state)
            return;
        // The face is set first because the band text, the hint, the ink colour and the number's
        // rectangle below are all worked out from it.
        m_face = PlateRules::faceOf(m_state->_selectedRegion);
        // On the USA face the band carries the chosen state in capitals, so "tx" becomes "TX". On
        // the other faces it holds the region code as stored, which the EU face draws in its blue
        // band.
        m_bandText = m_face == PlateFace::usa ? m_state->_selectedUsaState.toUpper() : m_state->_selectedRegion;
        // Face and band are also published as dynamic properties, the face as a plain int, so they
        // can be read through QObject without knowing this class.
        setProperty("face", int(m_face));
        setProperty("band", m_bandText);
        // The plate grows with the text scale but does not shrink below 60: a scale of 1.5 gives a
        // height of 90, while 0.8 counts as 1 and gives 60. The width stays at 260.
        const qreal scale = qMax<qreal>(1, VelkaroTheme::textScale());
        setFixedSize(260, qRound(60 * scale));
        // The new face's limit goes in before the text is compared and set below, so the number is
        // held to the length of the face now showing.
        m_field->setMaxLength(PlateRules::maxLength(m_face));
        m_field->setPlaceholderText(hint());
        m_field->setFont(VelkaroTheme::font(22, 900, 1));
        QPalette palette = m_field->palette();
        const QColor ink = m_face == PlateFace::usa ? PlateColours::usNavy : PlateColours::edge;
        palette.setColor(QPalette::Text, ink);
        palette.setColor(QPalette::PlaceholderText, VelkaroTheme::withAlpha(ink, 0.3));
        // A transparent base lets the painted plate show through the field instead of a solid box.
        palette.setColor(QPalette::Base, Qt::transparent);
        m_field->setPalette(palette);
        // Text is set only when it differs. An edit can lead back here through the state, and
        // setText() would then throw the cursor to the end while the user types in the middle of
        // the number.
        if (m_field->text() != m_state->_licensePlateController)
            m_field->setText(m_state->_licensePlateController);
        // Placed here as well as in resizeEvent(): going from one region to another can change the
        // number's rectangle while the plate keeps its size, and then no resize event comes.
        m_field->setGeometry(numberRect().toRect());
        update();
    }

protected:
    // Covers size changes that reach the widget later than follow(), such as a fixed size set
    // while it is still hidden.
    void resizeEvent(QResizeEvent *) override { m_field->setGeometry(numberRect().toRect()); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The margins leave room for the edge's 2 px pen and, below, for the shadow. A 260 by 60
        // widget gives a plate of 254 by 54. numberRect() repeats these numbers, so both must
        // change together.
        const QRectF plate = QRectF(rect()).adjusted(3, 1, -3, -5);
        // The soft shadow under the plate.
        painter.setPen(Qt::NoPen);
        // Three faint copies, shifted down by 1, 2 and 3 px, overlap under the plate. The lowest
        // pixel row gets one layer and the rows above it more, which makes the edge fade. The last
        // copy ends 2 px above the widget's bottom.
        for (int i = 1; i <= 3; ++i) {
            painter.setBrush(QColor(0, 0, 0, 18));
            VelkaroPaint::drawRoundedRect(painter, plate.translated(0, i), 6, 6);
        }
        QPainterPath outline;
        outline.addRoundedRect(plate, 6, 6);
        const QColor ground = m_face == PlateFace::usa ? PlateColours::usGround : PlateColours::white;
        painter.fillPath(outline, ground);
        // paintBands() fills plain rectangles right into the corners, so the clip cuts them to the
        // rounded outline. The clip has to be gone before the edge is drawn, or the outer half of
        // its 2 px line would be cut away.
        painter.save();
        painter.setClipPath(outline);
        paintBands(painter, plate);
        painter.restore();
        const QColor edge = m_face == PlateFace::canada ? PlateColours::caRed
                            : m_face == PlateFace::usa  ? PlateColours::usNavy
                                                        : PlateColours::edge;
        // The edge comes last so that it lies over the ends of the coloured bands.
        painter.setPen(QPen(edge, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
    }

private:
    // Measured on the whole widget, not on the inset plate: a height of 60 gives 13.2.
    // paintBands() and numberRect() both use it, which keeps the number clear of the bands at any
    // text scale.
    qreal bandHeight() const { return height() * 0.22; }

    // Where the number's field lies on the current face. The insets mirror what paintBands()
    // draws, so a band that changes its size there needs the matching change here.
    QRectF numberRect() const
    {
        const QRectF plate = QRectF(rect()).adjusted(3, 1, -3, -5);
        switch (m_face) {
        case PlateFace::eu:
            // The 40 on the left clears the 34 px blue band with a gap of 6. A plate 254 wide
            // leaves 208 for the number.
            return plate.adjusted(40, 2, -6, -2);
        case PlateFace::russia:
            // The width loses 64 and the left edge moves in by 6, so the number ends 58 px from
            // the plate's right side, 2 px before the rule that paintBands() draws at 56.
            return QRectF(plate.left() + 6, plate.top() + 2, plate.width() - 64, plate.height() - 4);
        case PlateFace::mexico:
            // Bands at top and bottom both come off: at a plate height of 54 the number keeps 54 -
            // 2 * 13.2 = 27.6.
            return plate.adjusted(6, bandHeight(), -6, -bandHeight());
        case PlateFace::canada:
        case PlateFace::usa:
            // Here just the top band is taken off, plus small gaps, so a plate height of 54 leaves
            // 37.8.
            return plate.adjusted(6, bandHeight() + 1, -6, -2);
        }
        // Reached only by a value outside the listed faces. Leaving out a default label lets the
        // compiler warn when a new face is added and not handled here.
        return plate;
    }

    QString hint() const
    {
        // Looks the hint up through the state, and uses the English text itself when the state is
        // gone.
        const auto tr = [this](QStringView key, const QString &english) {
            return m_state ? m_state->text(key, english) : english;
        };
        switch (m_face) {
        case PlateFace::eu:
        case PlateFace::russia:
            // These two faces take their hint from the region code, so countries that share the EU
            // face can still differ in their example.
            return PlateRules::plateHint(m_state ? m_state->_selectedRegion : QString());
        case PlateFace::mexico:
            return tr(u"licensePlateExampleEu", u"e.g. AB-123-CD"_s);
        case PlateFace::canada:
            return tr(u"licensePlateExampleDe", u"e.g. M-AB 1234"_s);
        case PlateFace::usa:
            return tr(u"licensePlateExampleUs", u"e.g. ABC-1234"_s);
        }
        return {};
    }

    // Draws what sets the region's plate apart: bands, flag and lettering. It changes pen and font
    // freely and paints into the corners, so it counts on the caller's save, clip and restore
    // around it.
    void paintBands(QPainter &painter, const QRectF &plate)
    {
        const qreal band = bandHeight();
        switch (m_face) {
        case PlateFace::eu: {
            // The width of 34 belongs with the inset of 40 in numberRect().
            const QRectF blue(plate.left(), plate.top(), 34, plate.height());
            painter.fillRect(blue, PlateColours::euBlue);
            painter.setPen(PlateColours::euYellow);
            painter.setFont(VelkaroTheme::font(6, 700));
            // Three star lines of 16% each, from 4 px below the top. On a band 54 high a line is
            // 8.64, so the stars end at 29.92, just above the country code, which starts at 31.32.
            const qreal line = blue.height() * 0.16;
            // The gap in the middle row leaves the centre empty, so three rows of text read as a
            // ring.
            const QStringList stars{u"★★★"_s, u"★   ★"_s, u"★★★"_s};
            for (int i = 0; i < stars.size(); ++i)
                painter.drawText(QRectF(blue.left(), blue.top() + 4 + i * line, blue.width(), line), Qt::AlignCenter,
                                 stars[i]);
            painter.setPen(PlateColours::white);
            painter.setFont(VelkaroTheme::font(11, 700));
            painter.drawText(QRectF(blue.left(), blue.bottom() - blue.height() * 0.42, blue.width(), blue.height() * 0.4),
                             Qt::AlignCenter, m_bandText);
            break;
        }
        case PlateFace::russia: {
            // The rule stands 56 px from the right, and numberRect() stops just short of it.
            const qreal ruleX = plate.right() - 56;
            painter.setPen(QPen(PlateColours::edge, 1.5));
            painter.drawLine(QPointF(ruleX, plate.top() + 4), QPointF(ruleX, plate.bottom() - 4));
            // The flag is 32 wide in the 56 px column, with 12 free on both sides. At a plate
            // height of 54 it is 19.44 high, so each stripe gets 6.48.
            const QRectF flag(ruleX + 12, plate.top() + plate.height() * 0.18, 32, plate.height() * 0.36);
            const qreal stripe = flag.height() / 3;
            painter.fillRect(QRectF(flag.left(), flag.top(), flag.width(), stripe), PlateColours::white);
            painter.fillRect(QRectF(flag.left(), flag.top() + stripe, flag.width(), stripe), PlateColours::ruBlue);
            painter.fillRect(QRectF(flag.left(), flag.top() + 2 * stripe, flag.width(), stripe), PlateColours::ruRed);
            // The top stripe is white on a white plate, so without this thin line the flag would
            // have no visible upper edge.
            painter.setPen(QPen(PlateColours::edge, 0.5));
            painter.drawRect(flag);
            painter.setPen(PlateColours::edge);
            painter.setFont(VelkaroTheme::font(10, 700));
            painter.drawText(QRectF(ruleX, flag.bottom() + 2, 56, plate.bottom() - flag.bottom() - 2), Qt::AlignCenter,
                             u"RUS"_s);
            break;
        }
        case PlateFace::mexico: {
            // Three equal parts, 84.67 each on a plate 254 wide, so the colours meet without a gap
            // and reach the right edge.
            const qreal third = plate.width() / 3;
            painter.fillRect(QRectF(plate.left(), plate.top(), third, band), PlateColours::mxGreen);
            painter.fillRect(QRectF(plate.left() + third, plate.top(), third, band), PlateColours::white);
            painter.fillRect(QRectF(plate.left() + 2 * third, plate.top(), third, band), PlateColours::mxRed);
            // Measured up from the plate's bottom by the same band height that numberRect() keeps
            // free there.
            const QRectF bottom(plate.left(), plate.bottom() - band, plate.width(), band);
            painter.fillRect(bottom, PlateColours::mxBand);
            painter.setPen(PlateColours::edge);
            painter.setFont(VelkaroTheme::font(8, 700));
            painter.drawText(bottom, Qt::AlignCenter, u"M É X I C O"_s);
            break;
        }
        case PlateFace::canada: {
            const QRectF top(plate.left(), plate.top(), plate.width(), band);
            painter.fillRect(top, PlateColours::caRed);
            painter.setPen(PlateColours::white);
            painter.setFont(VelkaroTheme::font(9, 800));
            painter.drawText(top, Qt::AlignCenter, u"🍁  CANADA  🍁"_s);
            break;
        }
        case PlateFace::usa: {
            const QRectF top(plate.left(), plate.top(), plate.width(), band);
            // The gradient runs between the band's two top corners, so the colour changes from
            // left to right and not downwards.
            QLinearGradient gradient(top.topLeft(), top.topRight());
            gradient.setColorAt(0, PlateColours::usBandFrom);
            gradient.setColorAt(1, PlateColours::usBandTo);
            painter.fillRect(top, gradient);
            painter.setPen(PlateColours::white);
            painter.setFont(VelkaroTheme::font(9, 800));
            // The state's code sits between the two marks, so "TX" reads "✦  TX  ✦".
            painter.drawText(top, Qt::AlignCenter, u"✦  "_s + m_bandText + u"  ✦"_s);
            break;
        }
        }
    }

    QPointer<AddVehicleModalState> m_state;
    QLineEdit *m_field = nullptr;
    // Stands until the first follow(), which the constructor runs, replaces it with the region's
    // own face.
    PlateFace m_face = PlateFace::usa;
    QString m_bandText;
};

// A region chip: flag and label, filled with the primary colour while its region shows.
class PlateRegionChip final : public QWidget {
public:
    // The chip asks `selected` on each paint and each follow() instead of storing a flag, so it
    // has no second copy of the choice to keep in step. The function must not be empty, since it
    // is called unchecked. The label keeps its starting style until the first follow().
    PlateRegionChip(const PlateRules::RegionChip &chip, std::function<bool()> selected, QWidget *parent)
        : QWidget(parent), m_selected(std::move(selected))
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 8, 14, 8);
        row->setSpacing(6);
        row->addWidget(new VelkaroText(chip.flag.toString(), VelkaroText::inkStyle(16, 400), this));
        m_label = new VelkaroText(chip.label.toString(), VelkaroText::inkStyle(14, 600), this);
        row->addWidget(m_label);
    }

    // Has to run after the region changes: the background asks for the selection while painting,
    // but the label's style is set only here.
    void follow()
    {
        const bool selected = m_selected();
        // The surface colour is looked up through the widget when the style is applied, not fixed
        // here. Wrapping the lambda in Style gives both branches of the conditional a common type.
        m_label->setTextStyle(selected ? VelkaroText::Style([](const QWidget *context) {
            VelkaroTextStyle style;
            style.size = 14;
            style.weight = 700;
            style.color = VelkaroTheme::surfaceColor(context);
            return style;
        })
                                       : VelkaroText::inkStyle(14, 600, 0.7));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_selected() ? VelkaroTheme::inkAt(this, 1) : VelkaroTheme::inkAt(this, 0.06));
        // A radius of half the height rounds the ends fully, whatever height the label gives the
        // chip.
        VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), height() / 2.0, height() / 2.0);
    }

private:
    std::function<bool()> m_selected;
    VelkaroText *m_label = nullptr;
};

// The sheet of the country or state choices: title, the scrolling rows, and below an optional
// button.
QWidget *plateChoiceSheet(VelkaroIcon icon, const QString &title, const QString &objectName, const QWidget *context,
                          QVBoxLayout **options)
{
    // Made without a parent and returned that way: the caller adds its rows and hands the sheet to
    // VelkaroBottomSheet::show().
    auto *sheet = new QWidget;
    sheet->setObjectName(objectName);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(new VelkaroIconView(icon, 22, sheet));
    titleRow->addWidget(new VelkaroText(title, VelkaroText::inkStyle(22, 700), sheet), 1);
    column->addLayout(titleRow);
    column->addSpacing(20);
    // The rows' layout goes back through `options`, which must not be null. It is put on the list
    // before setWidget(), as QScrollArea expects, and the area then owns the list. Rows can still
    // be added later because the area resizes its widget.
    auto *list = new QWidget;
    *options = new QVBoxLayout(list);
    (*options)->setContentsMargins(0, 0, 0, 0);
    (*options)->setSpacing(8);
    auto *area = new QScrollArea(sheet);
    area->setObjectName(u"plateChoices"_s);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(list);
    // The rows may take 60% of the window but at least 120 px: a window 900 high allows 540, one
    // 150 high allows 120. Without a context 800 is assumed, which gives 480.
    const int windowHeight = context && context->window() ? context->window()->height() : 800;
    area->setMaximumHeight(qMax(120, int(windowHeight * 0.6)));
    column->addWidget(area);
    return sheet;
}

// Builds a row per country and then shows the sheet. The state must be alive on entry, since the
// rows read it unchecked to mark the current choice; the tap handlers, which run later, check it.
void showEuCountrySheet(AddVehicleModal &modal)
{
    QVBoxLayout *options = nullptr;
    QWidget *sheet = plateChoiceSheet(plateGlobeIcon, modal.text(u"euCountry"), u"euCountrySheet"_s, &modal, &options);
    QPointer<AddVehicleModalState> state(modal.state());
    QPointer<QWidget> guard(sheet);
    for (const VehicleWizardRules::EuCountry &country : VehicleWizardRules::euCountries()) {
        const QString code = country.code.toString();
        // The row reads like "DE - Germany", while the handler stores the bare code, which is what
        // the region is compared with elsewhere.
        const QString label = code + u" - "_s + country.name.toString();
        options->addWidget(modal._buildSettingsStyleOption(state->_selectedRegion == code, [state, guard, code] {
            // Another country of the EU: the number stays.
            if (state) {
                state->_selectedRegion = code;
                state->touch();
            }
            // Checked after touch(), which runs other code before the sheet is closed.
            if (guard)
                VelkaroBottomSheet::close(guard);
        }, label, nullptr));
    }
    VelkaroBottomSheet::show(&modal, sheet);
}

// Works like the country sheet, but changes the USA state and leaves the region and the number as
// they are. The code is both the row's text and the stored value.
void showUsaStateSheet(AddVehicleModal &modal)
{
    QVBoxLayout *options = nullptr;
    QWidget *sheet = plateChoiceSheet(plateLocationIcon, modal.text(u"usaState"), u"usaStateSheet"_s, &modal, &options);
    QPointer<AddVehicleModalState> state(modal.state());
    QPointer<QWidget> guard(sheet);
    for (QLatin1StringView stateCode : VehicleWizardRules::usaStates()) {
        const QString code = stateCode.toString();
        options->addWidget(modal._buildSettingsStyleOption(state->_selectedUsaState == code, [state, guard, code] {
            if (state) {
                state->_selectedUsaState = code;
                state->touch();
            }
            if (guard)
                VelkaroBottomSheet::close(guard);
        }, code, nullptr));
    }
    // The cast holds because plateChoiceSheet() gives its sheet a QVBoxLayout; another layout
    // there would need a change here too.
    auto *column = static_cast<QVBoxLayout *>(sheet->layout());
    column->addSpacing(12);
    // Cancel is added to the sheet's own column, below the scrolling area, so it stays in view
    // however far the states are scrolled. It closes the sheet and writes nothing.
    auto *cancel = new VelkaroButton(modal.text(u"cancel"), [guard] {
        Platform::haptics().lightImpact();
        if (guard)
            VelkaroBottomSheet::close(guard);
    }, sheet);
    cancel->setObjectName(u"usaStateCancel"_s);
    cancel->setSecondary(true);
    cancel->setButtonHeight(48);
    cancel->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(cancel);
    VelkaroBottomSheet::show(&modal, sheet);
}

// The tile under the plate: an icon, the text, a chevron; a tap opens its sheet.
VelkaroTap *plateSelectorTile(VelkaroIcon icon, const QString &objectName, VelkaroText **label, QWidget *parent)
{
    auto *box = new QWidget;
    box->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(new VelkaroIconView(icon, 22, box));
    *label = plateText(QString(), 16, 600, 1, box);
    (*label)->setObjectName(objectName + u"Text"_s);
    // The label starts empty and is filled by the block's follow step. Its stretch of 1 takes the
    // spare width and pushes the chevron to the right.
    row->addWidget(*label, 1);
    row->addWidget(new VelkaroIconView(VelkaroIcons::chevronRight, 22, box));
    auto *tap = new VelkaroTap(box, parent);
    tap->setObjectName(objectName);
    tap->setBorderRadius(20);
    return tap;
}

} // namespace

// Builds the widgets once, then keeps them in step with the state. Taps and typing write to the
// state and call touch(); the `follow` lambda below, run on AddVehicleModal::refreshed, carries
// the state back to the plate, the chips and the tiles.
QWidget *buildLicensePlateBlock(AddVehicleModal &modal, QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("licensePlateBlock"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    QPointer<AddVehicleModalState> state(modal.state());
    QPointer<AddVehicleModal> guard(&modal);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(new VelkaroIconView(VelkaroIcons::creditCard, 22, block));
    titleRow->addWidget(plateText(modal.text(u"licensePlate"), 16, 600, 1, block), 1);
    column->addLayout(titleRow);

    auto *chipsArea = new QScrollArea(block);
    chipsArea->setObjectName(u"regionChips"_s);
    chipsArea->setFrameShape(QFrame::NoFrame);
    chipsArea->setWidgetResizable(true);
    chipsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *chipsRow = new QWidget;
    auto *chips = new QHBoxLayout(chipsRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    QList<PlateRegionChip *> chipViews;
    for (const PlateRules::RegionChip &chip : PlateRules::regionChips()) {
        // An own copy of the code, because the handlers below keep it long after this loop has
        // ended.
        const QString code = chip.code.toString();
        // Compared through displayedRegion() and not with the region itself, because the country
        // sheet can store a country's own code as the region.
        auto *view = new PlateRegionChip(chip, [state, code] {
            return state && PlateRules::displayedRegion(state->_selectedRegion) == code;
        }, nullptr);
        chipViews.append(view);
        auto *tap = new VelkaroTap(view, chipsRow);
        tap->setObjectName(u"regionChip:"_s + code);
        tap->setBorderRadius(20);
        tap->setOnTap([state, code] {
            if (!state)
                return;
            Platform::haptics().selectionClick();
            // Worked out from the old region and the tapped chip, so it must come before the
            // region is overwritten. The result names the region to store and whether the typed
            // number has to go.
            const PlateRules::ChipTap result = PlateRules::tapChip(state->_selectedRegion, code);
            if (result.clearsPlate)
                state->_licensePlateController.clear();
            state->_selectedRegion = result.region;
            // Called once after both writes, so a refresh does not see the new region with the old
            // number.
            state->touch();
        });
        chips->addWidget(tap);
    }
    chips->addStretch(1);
    chipsArea->setWidget(chipsRow);
    // The height comes from the row's size hint, so it can be taken only after the chips are in.
    chipsArea->setFixedHeight(chipsRow->sizeHint().height());
    column->addWidget(chipsArea);

    auto *face = new LicensePlateFace(state, block);
    column->addWidget(face, 0, Qt::AlignHCenter);

    auto *photos = new QHBoxLayout;
    photos->setSpacing(12);
    auto *front = new VehiclePictureTile(modal, VehiclePictureKind::plateFront, modal.text(u"front"),
                                         modal.text(u"frontPlate"), modal.text(u"retake"), 200, block);
    front->setObjectName(u"frontPlateTile"_s);
    auto *rear = new VehiclePictureTile(modal, VehiclePictureKind::plateRear, modal.text(u"rear"),
                                        modal.text(u"rearPlate"), modal.text(u"retake"), 200, block);
    rear->setObjectName(u"rearPlateTile"_s);
    // Equal stretch gives the two photos the same width, and the top alignment keeps them level if
    // their heights differ.
    photos->addWidget(front, 1, Qt::AlignTop);
    photos->addWidget(rear, 1, Qt::AlignTop);
    column->addLayout(photos);

    VelkaroText *stateText = nullptr;
    // Both tiles are built whatever the region is; the follow step decides which one shows, so
    // changing the region needs no rebuilding.
    VelkaroTap *stateTile = plateSelectorTile(plateLocationIcon, u"usaStateTile"_s, &stateText, block);
    stateTile->setOnTap([guard] {
        if (guard)
            showUsaStateSheet(*guard);
    });
    column->addWidget(stateTile);
    VelkaroText *countryText = nullptr;
    VelkaroTap *countryTile = plateSelectorTile(plateFlagIcon, u"euCountryTile"_s, &countryText, block);
    countryTile->setOnTap([guard] {
        if (guard)
            showEuCountrySheet(*guard);
    });
    column->addWidget(countryTile);

    // Plain widget pointers are enough here: they belong to the block, and the block is also the
    // connection's context, so Qt drops the connection when the block is destroyed. State and
    // modal can go separately and are checked.
    const auto follow = [state, face, chipViews, stateTile, stateText, countryTile, countryText, guard] {
        if (!state || !guard)
            return;
        face->follow();
        for (PlateRegionChip *chip : chipViews)
            chip->follow();
        const bool usa = state->_selectedRegion == u"USA";
        stateTile->setVisible(usa);
        stateText->setText(guard->text(u"stateLabel") + u": "_s + state->_selectedUsaState);
        // The two tiles exclude each other: "USA" shows the state tile, an EU country the country
        // tile, and a region that is neither shows none.
        countryTile->setVisible(!usa && PlateRules::isEuCountry(state->_selectedRegion));
        countryText->setText(PlateRules::countryTileText(state->_selectedRegion));
    };
    QObject::connect(&modal, &AddVehicleModal::refreshed, block, follow);
    // Run once by hand so that labels and visibility are right before the first refresh.
    follow();
    return block;
}
