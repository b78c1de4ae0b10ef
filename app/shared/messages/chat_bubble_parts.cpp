/*
 * Builds the shared pieces of chat pages as children of the widget passed in, which therefore owns
 * them. Colours and sizes are fixed when a piece is made; only the back button looks something up
 * later, when it is pressed.
 */
#include "shared/messages/chat_bubble_parts.h"

#include "shared/navigation/navigator.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_text.h"

#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

VelkaroText *chatFixedText(const QString &content, qreal size, int weight, QColor colour, QWidget *parent)
{
    // The values are captured by copy because the style function can be called after this one has
    // returned.
    return new VelkaroText(content, [=](const QWidget *) {
        VelkaroTextStyle style;
        style.size = size;
        style.weight = weight;
        style.color = colour;
        return style;
    }, parent);
}

QVBoxLayout *chatPageColumn(QWidget *page, bool light)
{
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, light ? Qt::white : Qt::black);
    page->setPalette(palette);
    // This installs the layout on `page`, so the page must not have one yet.
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    return column;
}

VelkaroButton *chatBackButton(QWidget *page)
{
    VelkaroButton *back = VelkaroButton::icon(VelkaroIcons::arrowBack, [page] {
        // Looked up at the press, so the button can be made before the page stands in a navigator;
        // without one the press does nothing.
        if (Navigator *navigator = Navigator::of(page))
            navigator->pop();
    }, page, true, 40);
    back->setObjectName(QStringLiteral("backButton"));
    return back;
}

void ChatBubbleFrame::paintEvent(QPaintEvent *)
{
    if (m_fill.alpha() == 0)
        return;
    constexpr qreal radius = 20;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), radius, radius);
}
