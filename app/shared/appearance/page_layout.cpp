/*
 * Builds the centred column of a scrolling page once, and separately recolours the page and its
 * scroll bar for a light or dark surface. The colour functions can be called repeatedly.
 */
#include "shared/appearance/page_layout.h"

#include <QHBoxLayout>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::Literals::StringLiterals;

namespace PageLayout {

void centreInScroll(QScrollArea *scroll, QWidget *content)
{
    content->setMaximumWidth(1080);
    auto *centre = new QWidget;
    auto *centring = new QHBoxLayout(centre);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addStretch(1);
    // The column outweighs the side stretches 100 to 1 until it reaches its maximum: a 1020 wide
    // viewport gives it about 1000, while at 1280 it stops at 1080 and leaves 100 on each side.
    centring->addWidget(content, 100, Qt::AlignTop);
    centring->addStretch(1);
    scroll->setWidget(centre);
    // The holder follows the viewport's width; without this the column would not be centred again
    // on a resize.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A bar that came and went would change the viewport's width and shift the column.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void applyPageColours(QWidget *page, QAbstractScrollArea *scroll, bool light)
{
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, light ? Qt::white : Qt::black);
    palette.setColor(QPalette::WindowText, light ? Qt::black : Qt::white);
    page->setPalette(palette);
    applyScrollBarColours(scroll, light);
}

void applyScrollBarColours(QAbstractScrollArea *scroll, bool light)
{
    const QString ink = light ? u"0,0,0"_s : u"255,255,255"_s;
    const QString sheet =
        u"QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
        " QScrollBar::handle:vertical { background: rgba(%1,0.25); border-radius: 3px; min-height: 32px; }"
        " QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
        " QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"_s.arg(ink);
    // Pages call this on every change of what they show; a style sheet set again restyles the bar.
    if (scroll->verticalScrollBar()->styleSheet() != sheet)
        scroll->verticalScrollBar()->setStyleSheet(sheet);
}

} // namespace PageLayout
