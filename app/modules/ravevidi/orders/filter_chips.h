// The row of filter chips above the order list: one chip per filter, the chosen one filled in
// the ink, "Needs Info" with the count of orders that need information.
#pragma once

#include "shared/widgets/velkaro_animation.h"

#include <QWidget>

#include <functional>

class FilterChip;

class FilterChips final : public QWidget {
    Q_OBJECT

public:
    explicit FilterChips(std::function<void(const QString &key)> onSelected, QWidget *parent = nullptr);

    void setSelection(const QString &key, int needsInfoCount);
    // The chip of a filter key (tests).
    FilterChip *chip(const QString &key) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    QList<FilterChip *> m_chips;
};

class FilterChip final : public QWidget {
    Q_OBJECT

public:
    FilterChip(QString key, QString label, QWidget *parent = nullptr);

    const QString &key() const { return m_key; }
    bool isSelected() const { return m_selected; }
    int badge() const { return m_badge; }
    void setState(bool selected, int badge);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
    QString m_label;
    bool m_selected = false;
    int m_badge = 0;
    Implicit<qreal> m_selection;   // how chosen the chip looks: its colours fade over 200 ms
};
