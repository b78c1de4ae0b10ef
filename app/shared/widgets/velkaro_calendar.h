// The kit's month calendar for date pickers: QCalendarWidget in the theme's colours and font,
// with the week starting on the day of the locale it ends up in.
//
// A calendar built under one parent and shown under another (the pickers build it, then a
// sheet takes it in) meets a locale change after its first layout. QCalendarWidget then moves
// the day names but keeps the old first day in its grid, so the cell it highlights is a day
// away from the date it returns. Here every locale change sets the first day through the
// public call, which lays the grid out again, and the chosen date is put back where it was.
#pragma once

#include <QCalendarWidget>

class VelkaroCalendar final : public QCalendarWidget {
    Q_OBJECT

public:
    explicit VelkaroCalendar(QWidget *parent = nullptr);

    // The day shown in the highlighted cell (for tests and accessibility): null when none is.
    QDate highlightedDate() const;

protected:
    bool event(QEvent *event) override;

private:
    void followLocale();
    void applyLook();
};
