/*
 * Dresses QCalendarWidget in the theme's ink and surface colours and keeps its first weekday in
 * step with the locale. The constructor runs both steps once; event() then repeats the locale step
 * on a locale change and the colour step on a palette, style or font change, after the base class
 * has handled the event. highlightedDate() goes the other way and works out a date from the
 * selected cell of the inner grid.
 */
#include "shared/widgets/velkaro_calendar.h"

#include "shared/widgets/velkaro_theme.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>

VelkaroCalendar::VelkaroCalendar(QWidget *parent) : QCalendarWidget(parent)
{
    setGridVisible(false);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    followLocale();
    applyLook();
}

QDate VelkaroCalendar::highlightedDate() const
{
    const auto *view = findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
    if (!view || !view->selectionModel())
        return {};
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    if (selected.size() != 1)
        return {};
    const QModelIndex cell = selected.first();
    const int day = cell.data(Qt::DisplayRole).toInt();
    // The grid shows the tail of the month before and the head of the month after.
    QDate shown(yearShown(), monthShown(), 1);
    // Day 28 in row 1 belongs to the month before, and day 3 in row 5 to the month after. The
    // shift starts from the first of the month, so addMonths has no day to shorten.
    if (cell.row() <= 1 && day > 20)
        shown = shown.addMonths(-1);
    else if (cell.row() >= 4 && day < 15)
        shown = shown.addMonths(1);
    return QDate(shown.year(), shown.month(), day);
}

bool VelkaroCalendar::event(QEvent *event)
{
    const bool handled = QCalendarWidget::event(event);
    switch (event->type()) {
    case QEvent::LocaleChange:
        followLocale();
        break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::FontChange:
        applyLook();
        break;
    default:
        break;
    }
    return handled;
}

void VelkaroCalendar::followLocale()
{
    const Qt::DayOfWeek first = locale().firstDayOfWeek();
    const QDate chosen = selectedDate();
    // Set through the other day first: the public setter returns early when the day is the one
    // it already holds, and the grid may be laid out for another.
    setFirstDayOfWeek(first == Qt::Monday ? Qt::Sunday : Qt::Monday);
    setFirstDayOfWeek(first);
    setSelectedDate(chosen);
}

void VelkaroCalendar::applyLook()
{
    const QColor ink = VelkaroTheme::inkAt(this, 1.0);
    const QColor surface = VelkaroTheme::surfaceColor(this);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, surface);
    colours.setColor(QPalette::AlternateBase, surface);
    colours.setColor(QPalette::Window, surface);
    colours.setColor(QPalette::Text, ink);
    colours.setColor(QPalette::WindowText, ink);
    colours.setColor(QPalette::ButtonText, ink);
    colours.setColor(QPalette::Button, surface);
    colours.setColor(QPalette::Highlight, ink);
    colours.setColor(QPalette::HighlightedText, surface);
    // Comes after the plain Text call, which sets the role in every colour group and would
    // overwrite this one.
    colours.setColor(QPalette::Disabled, QPalette::Text, VelkaroTheme::inkAt(this, 0.3));
    // Only the children: setting the calendar's own palette would send a PaletteChange back here.
    for (QWidget *child : findChildren<QWidget *>()) {
        // A child that already has these colours is left alone, which spares it a needless palette
        // change.
        if (child->palette() != colours)
            child->setPalette(colours);
    }
    QTextCharFormat header;
    header.setForeground(VelkaroTheme::inkAt(this, 0.5));
    header.setFontWeight(QFont::DemiBold);
    setHeaderTextFormat(header);
    QTextCharFormat weekday;
    weekday.setForeground(ink);
    // QCalendarWidget shows Saturday and Sunday in red by default, so all seven days are given the
    // ink.
    for (Qt::DayOfWeek day : {Qt::Monday, Qt::Tuesday, Qt::Wednesday, Qt::Thursday, Qt::Friday, Qt::Saturday, Qt::Sunday})
        setWeekdayTextFormat(day, weekday);
}
