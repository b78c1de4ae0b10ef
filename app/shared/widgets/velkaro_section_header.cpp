/*
 * Lays out a group's heading as one horizontal row: the optional icon and its gap go in front, the
 * column of title and subtitle takes the spare width, and the trailing view lands at the end. The
 * constructor builds just the title, and the setters add the other parts when they are first asked
 * for. Both the constructor and setTitle put the text in capitals, so the title view never holds
 * the caller's casing.
 */
#include "shared/widgets/velkaro_section_header.h"

#include "shared/widgets/velkaro_icon_view.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

VelkaroSectionHeader::VelkaroSectionHeader(const QString &title, QMarginsF padding, QWidget *parent)
    : QWidget(parent), m_row(new QHBoxLayout(this)),
      m_title(new VelkaroText(title.toUpper(), &VelkaroTheme::titleMedium, this))
{
    setObjectName(QStringLiteral("velkaroSectionHeader"));
    m_row->setSpacing(0);
    m_title->setObjectName(QStringLiteral("title"));
    m_column = new QVBoxLayout;
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(2);
    m_column->addWidget(m_title);
    m_row->addLayout(m_column, 1);
    setPadding(padding);
}

void VelkaroSectionHeader::setTitle(const QString &title)
{
    m_title->setText(title.toUpper());
}

void VelkaroSectionHeader::setSubtitle(std::optional<QString> subtitle)
{
    showSubtitle(m_subtitle, subtitle, m_column);
}

// The first call puts the icon at place 0 and a 12 pixel gap at place 1, ahead of the text column;
// later calls reuse both.
void VelkaroSectionHeader::setIcon(VelkaroIcon icon, qreal size)
{
    if (m_icon == nullptr) {
        m_icon = new VelkaroIconView(icon, size, this);
        m_row->insertWidget(0, m_icon, 0, Qt::AlignVCenter);
        m_row->insertSpacing(1, 12);
    }
    m_icon->setIcon(icon);
    m_icon->setIconSize(size);
}

void VelkaroSectionHeader::setTrailing(QWidget *trailing)
{
    // Deleting the old view also takes it out of the row, so passing null simply clears the end.
    delete m_trailing;
    m_trailing = trailing;
    if (trailing)
        m_row->addWidget(trailing, 0, Qt::AlignVCenter);
}

void VelkaroSectionHeader::setTitleStyle(VelkaroText::Style style)
{
    m_title->setTextStyle(style ? std::move(style) : VelkaroText::Style(&VelkaroTheme::titleMedium));
}

void VelkaroSectionHeader::setPadding(QMarginsF padding)
{
    m_row->setContentsMargins(qRound(padding.left()), qRound(padding.top()), qRound(padding.right()),
                              qRound(padding.bottom()));
}
