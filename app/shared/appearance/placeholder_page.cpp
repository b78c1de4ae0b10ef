/*
 * A centred column of title, name and optional button is built without its translatable texts;
 * retranslate() then fills them in, at construction and again on a language change. Pressing the
 * button replaces this page with the next route.
 */
#include "shared/appearance/placeholder_page.h"

#include "shared/navigation/navigator.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(Texts texts, QWidget *parent) : AppView(parent), m_texts(std::move(texts))
{
    setObjectName(m_texts.name);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    m_title = new VelkaroText(QString(), &VelkaroTheme::titleLarge, this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    auto *name = new QLabel(m_texts.name, this);
    name->setObjectName(QStringLiteral("name"));
    name->setAlignment(Qt::AlignCenter);
    name->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(name);
    // Without a route m_next stays null, which retranslate() relies on.
    if (!m_texts.nextRoute.isEmpty()) {
        m_next = new VelkaroButton(QString(), [this] {
            // Looked up at the press, so the page may be built before it sits in a navigator; with
            // none found the press does nothing.
            if (Navigator *navigator = Navigator::of(this))
                navigator->pushReplacementNamed(m_texts.nextRoute);
        }, this);
        m_next->setObjectName(QStringLiteral("next"));
        layout->addWidget(m_next, 0, Qt::AlignHCenter);
    }
    layout->addStretch();
    // Comes last because it uses m_title and m_next.
    retranslate();
}

QString PlaceholderPage::titleText() const
{
    return m_title->text();
}

void PlaceholderPage::retranslate()
{
    // A title without a key stays in English in every language.
    m_title->setText(m_texts.titleKey.isEmpty() ? m_texts.englishTitle
                                                : translated(m_texts.titleKey, m_texts.englishTitle));
    if (m_next)
        m_next->setLabel(translated(m_texts.nextKey, m_texts.englishNext));
}
