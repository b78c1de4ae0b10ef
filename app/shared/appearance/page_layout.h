// What the scrolling pages of both sides share: their column, at most 1080 wide and centred at
// the top of a vertical scroll area whose thin bar always shows, on a white or black page.
#pragma once

class QAbstractScrollArea;
class QScrollArea;
class QWidget;

namespace PageLayout {

// Puts `content` (limited to 1080 wide) into `scroll`, centred at the top.
void centreInScroll(QScrollArea *scroll, QWidget *content);
// The page's background and text colour, and the scroll bar's thumb in the page's ink.
void applyPageColours(QWidget *page, QAbstractScrollArea *scroll, bool light);
// Only the scroll bar: thin, its thumb in the ink of a light or dark surface (sheets, panels).
void applyScrollBarColours(QAbstractScrollArea *scroll, bool light);

} // namespace PageLayout
