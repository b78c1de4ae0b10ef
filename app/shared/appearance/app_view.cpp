/*
 * Passes change events to the hooks a view overrides, then lets QWidget handle each event as well.
 */
#include "shared/appearance/app_view.h"

#include "shared/services/app_localizations.h"

#include <QEvent>

AppView::AppView(QWidget *parent) : QWidget(parent) {}

QString AppView::translated(QStringView key, const QString &english) const
{
    return localizedText(key, english);
}

void AppView::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::LanguageChange:
        retranslate();
        break;
    case QEvent::PaletteChange:
    case QEvent::FontChange:
        // A view that changes its own palette or font in this hook gets here again through the new
        // event.
        appearanceChanged();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}
