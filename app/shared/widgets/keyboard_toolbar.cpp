/*
 * Wraps a child widget and floats a button over it while the on-screen keyboard is up. Both input
 * method signals lead to followInputMethod, which reduces the keyboard's state to one height;
 * setKeyboardInset shows or hides the button by it and has it placed. A resize places it again,
 * since its position depends on the widget's size. The button is not in the layout, so the child
 * keeps the full area.
 */
#include "shared/widgets/keyboard_toolbar.h"

#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_button.h"

#include <QApplication>
#include <QInputMethod>
#include <QVBoxLayout>

KeyboardToolbar::KeyboardToolbar(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("keyboardToolbar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);

    m_done = new VelkaroButton(QString(), [] {
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        QGuiApplication::inputMethod()->hide();
    }, this);
    m_done->setObjectName(QStringLiteral("keyboardDone"));
    m_done->setButtonWidth(72);
    m_done->setButtonHeight(32);
    m_done->setPadding(QMarginsF(8, 0, 8, 0));
    m_done->setBorderRadius(10);
    m_done->setFocusPolicy(Qt::NoFocus);   // it must not take the focus from the field
    m_done->hide();

    connect(QGuiApplication::inputMethod(), &QInputMethod::keyboardRectangleChanged, this,
            &KeyboardToolbar::followInputMethod);
    connect(QGuiApplication::inputMethod(), &QInputMethod::visibleChanged, this, &KeyboardToolbar::followInputMethod);
}

// 900 physical pixels at a ratio of 3 are 300 logical ones. A ratio of zero or less returns the
// value unchanged instead of dividing by it.
qreal KeyboardToolbar::logicalInset(qreal physicalInset, qreal devicePixelRatio)
{
    return devicePixelRatio > 0 ? physicalInset / devicePixelRatio : physicalInset;
}

void KeyboardToolbar::followInputMethod()
{
    const QInputMethod *input = QGuiApplication::inputMethod();
    // A hidden keyboard counts as 0, whatever rectangle is still reported for it.
    setKeyboardInset(input->isVisible() ? input->keyboardRectangle().height() : 0);
}

void KeyboardToolbar::setKeyboardInset(qreal inset)
{
    // Both signals may report the same height; the second one then does nothing.
    if (inset == m_inset)
        return;
    m_inset = inset;
    if (m_inset > 0) {
        const AppLocalizations *l10n = AppLocalizations::of(this);
        // Looked up each time a new height arrives, so the label follows a change of language the
        // next time the keyboard opens.
        m_done->setLabel(l10n ? l10n->tr(u"done") : QStringLiteral("Done"));
    }
    // Must come before place(), which returns early for a button that is not visible.
    m_done->setVisible(m_inset > 0);
    place();
}

void KeyboardToolbar::place()
{
    if (!m_done->isVisible())
        return;
    const QSize size = m_done->sizeHint();
    // The button ends 12 pixels from the right edge: in a width of 400, one 72 wide starts at 316.
    m_done->setGeometry(width() - 12 - size.width(), qRound(height() - doneKeyBottom(m_inset) - size.height()),
                        size.width(), size.height());
    m_done->raise();
}

void KeyboardToolbar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}
