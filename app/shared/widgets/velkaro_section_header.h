// The title of a group of rows, in capitals whatever case it is given in: an optional icon,
// the title (default style `titleMedium`) with an optional subtitle, and an optional view at
// the end, inside the caller's padding.
#pragma once

#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_text.h"

#include <QMarginsF>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;
class VelkaroIconView;

class VelkaroSectionHeader : public QWidget {
    Q_OBJECT

public:
    explicit VelkaroSectionHeader(const QString &title, QMarginsF padding = QMarginsF(0, 0, 0, 12),
                                  QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(std::optional<QString> subtitle);
    void setIcon(VelkaroIcon icon, qreal size = 22);
    void setTrailing(QWidget *trailing);
    // None: `titleMedium`.
    void setTitleStyle(VelkaroText::Style style);
    void setPadding(QMarginsF padding);

    VelkaroText *titleView() const { return m_title; }
    VelkaroText *subtitleView() const { return m_subtitle; }

private:
    QHBoxLayout *m_row;
    QVBoxLayout *m_column;
    VelkaroIconView *m_icon = nullptr;
    VelkaroText *m_title;
    VelkaroText *m_subtitle = nullptr;
    QWidget *m_trailing = nullptr;
};
