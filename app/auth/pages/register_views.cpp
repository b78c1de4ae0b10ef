/*
 * Builds the widgets that the registration pages are put together from, and the contents of its
 * picker sheets. The painted views hold just the state they draw: their owner pushes it in through
 * a setter, which stores it and asks for a repaint, and paintEvent reads the stored fields. The
 * strip keeps two positions apart, the page that takes input and the offset the slide has reached,
 * and lays the pages out from the offset alone. The picker functions return widgets without a
 * parent, which the caller has to take over; a choice goes out through the callback before the
 * sheet is closed.
 */
#include "auth/pages/register_views.h"

#include "auth/auth_widgets.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_calendar.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Fixed colours, the same in every theme, unlike the ink colours below, which are asked of
// VelkaroTheme for the widget being painted.
const QColor availableGreen(0xFF19AF00u);
const QColor takenRed(0xFFC80000u);

} // namespace

// --- page frame, rows and boxes ------------------------------------------------------------------

RegisterStepPage::RegisterStepPage(VelkaroIcon icon, const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so the subtitle wraps instead of running out at the
    // side, where no scroll bar is offered.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *body = new QWidget;
    scroll->setWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(32, 0, 32, 0);
    column->setSpacing(0);
    column->addSpacing(40);
    auto *badge = new VelkaroIconView(icon, 26, body);
    badge->setBox(52, 14, [](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.07); });
    column->addWidget(badge, 0, Qt::AlignLeft);
    column->addSpacing(24);
    auto *heading = new VelkaroText(title, inkText(28, 700, 1, -0.5), body);
    heading->setObjectName(QStringLiteral("pageTitle"));
    column->addWidget(heading);
    column->addSpacing(4);
    m_subtitle = new VelkaroText(subtitle, inkText(14, 400, 0.4), body);
    m_subtitle->setWordWrap(true);
    column->addWidget(m_subtitle);
    column->addSpacing(36);
    // Left empty here: the caller fills it through content(). The stretch at the end of the column
    // takes the spare height, so a short page stays at the top.
    m_content = new QVBoxLayout;
    m_content->setSpacing(12);
    column->addLayout(m_content);
    column->addSpacing(24);
    column->addStretch();
}

RegisterSummaryRow::RegisterSummaryRow(VelkaroIcon icon, const QString &label, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *leading = new VelkaroIconView(icon, 15, this);
    leading->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.4); });
    row->addWidget(leading);
    row->addWidget(new VelkaroText(label, inkText(13, 400, 0.4), this));
    row->addStretch();
    m_value = new VelkaroText(QString(), inkText(13, 600), this);
    m_value->setObjectName(QStringLiteral("value"));
    m_value->setAlignment(Qt::AlignRight);
    m_value->setElide(true);
    // Ignored keeps the text's own width out of the layout's reckoning, so a long value cannot
    // widen the row. The stretch factor of 1 then gives it the width that icon and label leave
    // over, and it is cut to that.
    m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_value, 1);
}

void RegisterSummaryRow::setValue(const QString &value) { m_value->setText(value); }
QString RegisterSummaryRow::value() const { return m_value->text(); }

RegisterCodeBox::RegisterCodeBox(QWidget *parent) : QWidget(parent)
{
    setFixedSize(40, 50);
}

void RegisterCodeBox::setDigit(const QString &digit, bool active)
{
    // The same digit and state again cost no repaint, so the owner may set all boxes after each
    // key.
    if (digit == m_digit && active == m_active)
        return;
    m_digit = digit;
    m_active = active;
    update();
}

void RegisterCodeBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal border = m_active ? 1.5 : 1;
    painter.setPen(QPen(VelkaroTheme::inkAt(this, m_active ? 0.6 : 0.12), border));
    painter.setBrush(VelkaroTheme::inkAt(this, m_active ? 0.10 : 0.05));
    // QPainter centres a stroke on its outline, so the box is drawn in by half the pen width;
    // otherwise the outer half would be clipped at the widget's edge. With the active border of
    // 1.5, the 40 × 50 box is outlined at 38.5 × 48.5, starting at 0.75.
    VelkaroPaint::drawRoundedRect(painter, QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2),
                                  10, 10);
    painter.setFont(textStyle(22, 700).font());
    painter.setPen(VelkaroTheme::inkAt(this, 1));
    painter.drawText(rect(), Qt::AlignCenter, m_digit);
}

AvailabilityMark::AvailabilityMark(QWidget *parent) : QWidget(parent)
{
    setFixedSize(18, 18);
    // Presses go through to the field the mark lies in.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AvailabilityMark::setStatus(bool checking, std::optional<bool> available)
{
    m_checking = checking;
    m_available = available;
    // The timer runs just while a check is under way, and m_timer is 0 when there is none. A
    // second call with `checking` still true keeps the running timer, so the ring does not jump.
    // Stopping must reset the id to 0, or the next check would start no timer.
    if (checking && m_timer == 0)
        m_timer = startTimer(50);
    else if (!checking && m_timer != 0)
        killTimer(std::exchange(m_timer, 0));
    update();
}

void AvailabilityMark::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    // Twenty ticks of 50 ms make one turn, so the ring goes round about once a second; fmod keeps
    // the phase below 1.
    m_phase = std::fmod(m_phase + 0.05, 1.0);
    update();
}

void AvailabilityMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_checking) {
        // A ring of 16 with a stroke of 1.5 in the ink at 0.4.
        painter.setPen(QPen(VelkaroTheme::inkAt(this, 0.4), 1.5, Qt::SolidLine, Qt::RoundCap));
        // Angles count in sixteenths of a degree, and a negative start moves the arc clockwise: a
        // phase of 0.25 gives -1440, a quarter turn. The span of 270 degrees leaves a quarter
        // open. The rectangle is the stroke's middle line: 14.5 plus the stroke of 1.5 makes 16.
        painter.drawArc(QRectF(1.75, 1.75, 14.5, 14.5), -int(m_phase * 360 * 16), 270 * 16);
    } else if (m_available) {
        // The branch asks whether an answer is there, not whether it is yes: false draws the red
        // cross, and no answer draws nothing. While a check runs, the previous answer is kept but
        // not drawn.
        paintIcon(painter, QRectF(rect()), *m_available ? VelkaroIcons::checkCircle : VelkaroIcons::cancel, 18,
                  *m_available ? availableGreen : takenRed);
    }
}

TermsCheckBox::TermsCheckBox(QWidget *parent) : QWidget(parent)
{
    setFixedSize(24, 24);
}

void TermsCheckBox::setChecked(bool checked)
{
    // The box handles no presses itself; whoever owns the terms state sets it here.
    m_checked = checked;
    update();
}

void TermsCheckBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(VelkaroTheme::inkAt(this, m_checked ? 1 : 0.25), 1.5));
    painter.setBrush(m_checked ? VelkaroTheme::inkAt(this, 1) : Qt::transparent);
    VelkaroPaint::drawRoundedRect(painter, QRectF(0.75, 0.75, 22.5, 22.5), 6, 6);
    // The mark takes the surface colour because the checked box is filled with full ink.
    if (m_checked)
        paintIcon(painter, QRectF(rect()), VelkaroIcons::check, 14, VelkaroTheme::surfaceColor(this));
}

QWidget *countryPickerButton(const RegisterCountry &country, std::function<void()> onTap, QWidget *parent)
{
    auto *box = new QWidget;
    box->setFixedHeight(54);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(0);
    // Flag and dial code are read once, when the button is built; the labels do not follow a later
    // choice by themselves.
    row->addWidget(new VelkaroText(country.flag, inkText(20, 400), box));
    row->addSpacing(6);
    auto *code = new VelkaroText(u'(' + country.dialCode + u')', inkText(14, 600), box);
    code->setObjectName(QStringLiteral("dialCode"));
    row->addWidget(code);
    row->addSpacing(4);
    auto *chevron = new VelkaroIconView(AuthIcons::expandMore, 12, box);
    chevron->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.4); });
    row->addWidget(chevron);
    auto *tap = new VelkaroTap(box, parent);
    tap->setObjectName(QStringLiteral("countryButton"));
    tap->setBorderRadius(14);
    tap->setOnTap(std::move(onTap));
    return tap;
}

RegisterPageStrip::RegisterPageStrip(QWidget *parent) : QWidget(parent), m_slide(new QVariantAnimation(this))
{
    m_slide->setEasingCurve(VelkaroTheme::easeInOut());
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_offset = value.toReal();
        place();
    });
}

void RegisterPageStrip::addPage(QWidget *page)
{
    page->setParent(this);
    // Just the first page starts enabled, matching m_index, which starts at 0.
    page->setEnabled(m_pages.isEmpty());
    m_pages << page;
    // Setting a parent hides a widget, so the new page appears only once place() shows it.
    place();
}

void RegisterPageStrip::setCurrentIndex(int index)
{
    // Also covers a strip without pages: index 0 equals m_index and a higher one is out of range,
    // so the lookups below always find a page.
    if (index == m_index || index < 0 || index >= m_pages.size())
        return;
    // Input moves to the new page at once, before the slide has ended, so the page sliding out
    // cannot be pressed.
    m_pages[m_index]->setEnabled(false);
    m_index = index;
    m_pages[m_index]->setEnabled(true);
    m_slide->stop();
    // Starts from where the strip stands, not from the old page: turning back at 0.4 on the way to
    // page 1 slides from 0.4 to 0 without a jump.
    m_slide->setStartValue(m_offset);
    m_slide->setEndValue(qreal(index));
    m_slide->setDuration(VelkaroTheme::animationMs(std::chrono::milliseconds(300)));
    m_slide->start();
}

void RegisterPageStrip::resizeEvent(QResizeEvent *)
{
    place();
}

void RegisterPageStrip::place()
{
    for (qsizetype i = 0; i < m_pages.size(); ++i) {
        // At a width of 400 and an offset of 0.25, page 0 lies at -100, page 1 at 300 and page 2
        // at 700, out of sight.
        m_pages[i]->setGeometry(qRound((i - m_offset) * width()), 0, width(), height());
        // Pages wholly out of sight are hidden, so neither Tab nor a screen reader reaches them.
        m_pages[i]->setVisible(std::abs(i - m_offset) < 1);
    }
}

// --- pickers -------------------------------------------------------------------------------------

QWidget *countryPickerSheet(const RegisterCountry &selected, int windowHeight,
                            std::function<void(const RegisterCountry &)> onSelected)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("countryPicker"));
    sheet->setFixedHeight(qRound(windowHeight * 0.55));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);
    auto *title = new VelkaroText(localizedText(u"Select Country", QStringLiteral("Select Country")), inkText(17, 700), sheet);
    title->setContentsMargins(20, 0, 20, 0);
    column->addWidget(title);
    auto *scroll = new QScrollArea(sheet);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(12, 0, 12, 0);
    rows->setSpacing(0);
    for (const RegisterCountry &country : RegisterForm::countries()) {
        // Compared by name, since countries can share a dial code, as the United States and Canada
        // share +1. A name not in the list marks no row.
        const bool chosen = country.name == selected.name;
        auto *tile = new VelkaroListTile(country.flag + QStringLiteral("  ") + country.name, list);
        tile->setObjectName(QStringLiteral("country:") + country.name);
        tile->setSubtitle(country.dialCode);
        tile->setRowPadding(QMarginsF(14, 12, 14, 12));
        tile->setCornerRadius(14);
        tile->setMargin(QMarginsF(0, 3, 0, 3));
        if (chosen) {
            tile->setBackground([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.08); });
            tile->setTrailing(new VelkaroIconView(VelkaroIcons::check, 16));
        }
        // Captured by value: the tile outlives this call, and with it the loop variable and the
        // `onSelected` parameter.
        tile->setOnTap([sheet, country, onSelected] {
            onSelected(country);
            VelkaroBottomSheet::close(sheet);
        });
        rows->addWidget(tile);
    }
    rows->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    return sheet;
}

QWidget *businessSizePickerSheet(const QString &selected, std::function<void(const QString &)> onSelected)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("sizePicker"));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new VelkaroText(QStringLiteral("Ravevidi size"), inkText(17, 700), sheet));
    column->addSpacing(10);
    for (const QString &size : RegisterForm::businessSizes()) {
        auto *tile = new VelkaroListTile(size, sheet);
        tile->setObjectName(QStringLiteral("size:") + size);
        tile->setRowPadding(QMarginsF(0, 10, 0, 10));
        // The size's text is label, key and returned value in one, so a `selected` worded
        // differently marks no row.
        if (size == selected)
            tile->setTrailing(new VelkaroIconView(VelkaroIcons::check, 24));
        tile->setOnTap([sheet, size, onSelected] {
            onSelected(size);
            VelkaroBottomSheet::close(sheet);
        });
        column->addWidget(tile);
    }
    return sheet;
}

QWidget *birthdatePickerSheet(const QDate &initial, const QDate &minimum, const QDate &maximum,
                              std::function<void(const QDate &)> onSelected)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("birthdatePicker"));
    sheet->setFixedHeight(300);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 0, 8, 0);
    auto *calendar = new VelkaroCalendar(sheet);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setDateRange(minimum, maximum);
    calendar->setSelectedDate(initial);
    // Closes without calling `onSelected`, so the date held by the caller stays as it was.
    auto *cancel = new VelkaroButton(localizedText(u"cancel", QStringLiteral("Cancel")), [sheet] { VelkaroBottomSheet::close(sheet); }, sheet);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setSecondary(true);
    auto *done = new VelkaroButton(localizedText(u"done", QStringLiteral("Done")), [sheet, calendar, onSelected] {
        // Read before closing, because the calendar belongs to the sheet. Done reports the
        // calendar's current date even if the user touched nothing.
        onSelected(calendar->selectedDate());
        VelkaroBottomSheet::close(sheet);
    }, sheet);
    done->setObjectName(QStringLiteral("doneButton"));
    for (VelkaroButton *button : {cancel, done}) {
        // Equal widths on both sides keep the title, which stands between two stretches, in the
        // middle.
        button->setButtonWidth(88);
        button->setButtonHeight(36);
    }
    header->addWidget(cancel);
    header->addStretch();
    header->addWidget(new VelkaroText(localizedText(u"dateOfBirth", QStringLiteral("Date of birth")), inkText(16, 600), sheet));
    header->addStretch();
    header->addWidget(done);
    auto *headerBox = new QWidget(sheet);
    headerBox->setFixedHeight(52);
    // The layout had no widget until now; installing it makes headerBox the parent of the buttons
    // and the title.
    headerBox->setLayout(header);
    column->addWidget(headerBox);
    column->addWidget(calendar, 1);
    return sheet;
}
