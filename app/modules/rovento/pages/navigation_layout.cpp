// The navigation screen's content.
#include "modules/rovento/pages/navigation_modal.h"

#include "modules/rovento/navigation/navigation_modal_state.h"
#include "modules/rovento/pages/nav_close_button.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The screen covers the page below it, so it paints its own ground.
class NavigationLayoutGround final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), VelkaroTheme::surfaceColor(this));
    }
};

} // namespace

void NavigationModal::buildLayout()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *ground = new NavigationLayoutGround;
    outer->addWidget(ground);
    auto *column = new QVBoxLayout(ground);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto *top = new QHBoxLayout;
    top->addWidget(new VelkaroText(localizedText(u"navigation", u"NAVIGATION"_s), VelkaroText::inkStyle(20, 700)), 1);
    auto *close = new NavCloseButton([this] { closeScreen(); });
    close->setObjectName(u"navigationClose"_s);
    top->addWidget(close);
    column->addLayout(top);
    column->addStretch(1);

    auto *start = new VelkaroButton(localizedText(u"startNavigation", u"Start Navigation"_s), [this] { startGuidance(); });
    start->setObjectName(u"navigationStart"_s);
    start->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(start);
}
