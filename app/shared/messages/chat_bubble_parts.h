// The small pieces the chat screens' bubbles and headers are built from: a kit text in one fixed
// size, weight and colour, a chat page's ground and column, the header's back arrow, and the
// rounded fill behind a bubble.
#pragma once

#include <QColor>
#include <QWidget>

class QVBoxLayout;
class VelkaroButton;
class VelkaroText;

VelkaroText *chatFixedText(const QString &content, qreal size, int weight, QColor colour, QWidget *parent);

// Paints `page` white (light) or black (dark) and gives it its column: margins 16 × 12,
// spacing 10.
QVBoxLayout *chatPageColumn(QWidget *page, bool light);

// The header's 40 px back arrow ("backButton"): it pops the navigator `page` stands in.
VelkaroButton *chatBackButton(QWidget *page);

// A bubble's rounded fill (20 px corners); a transparent fill draws nothing.
class ChatBubbleFrame final : public QWidget {
public:
    ChatBubbleFrame(QColor fill, QWidget *parent) : QWidget(parent), m_fill(fill) {}

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
};
