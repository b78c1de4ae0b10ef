#include "shared/appearance/app_view.h"

#include "shared/services/app_localizations.h"

#include <QEvent>

AppView::AppView(QWidget *parent) : QWidget(parent) {}

QString AppView::translated(QStringView key, const QString &english) const
{
    if (const AppLocalizations *l10n = AppLocalizations::of(this))
        return l10n->tr(key);
    return english;
}

void AppView::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::LanguageChange:
        retranslate();
        break;
    case QEvent::PaletteChange:
    case QEvent::FontChange:
        appearanceChanged();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}
