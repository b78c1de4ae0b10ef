// The merchant shell's side panel for sheets. While a `PenviraDesktopSheetPanelHost` exists,
// every `VelkaroBottomSheet::show` opens a tab in it: the selected tab fills the panel, a tab
// strip appears once two or more are open, and a placeholder glyph shows while none is. Tabs
// that are not selected stay alive with their state. Each tab has its own navigator, so a
// sheet's content closes its tab by popping it, and banners raised inside a tab span the tab.
//
// The shell places the panel with `VelkaroBottomSheet::buildDesktopPanelHost(dark, width)`;
// when the host goes (sign-out, shell replaced), its tabs close and their results complete
// with none. Ctrl+Tab and Ctrl+Shift+Tab move between the tabs.
#pragma once

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QWidget>

class QScrollArea;
class QStackedLayout;
class QVariantAnimation;

class PenviraDesktopSheetPanelHost final : public QWidget {
    Q_OBJECT

public:
    explicit PenviraDesktopSheetPanelHost(bool isDark, QWidget *parent = nullptr);
    ~PenviraDesktopSheetPanelHost() override;

    bool isDark() const { return m_dark; }
    void setDark(bool dark);

    // The page of the selected tab, or nullptr while no sheet is open.
    QWidget *currentPage() const;
    QWidget *tabStrip() const;

signals:
    void darkChanged(bool isDark);

private:
    void sync();

    bool m_dark;
    QWidget *m_strip;
    QScrollArea *m_stripScroll;
    QStackedLayout *m_pages;
    QWidget *m_placeholder;
    QHash<QString, QPointer<QWidget>> m_pageById;
};

// One tab of the strip: a stacked-cards glyph, the caption and, for a dismissible sheet, a
// cross that closes it.
class DesktopSheetTabChip final : public QWidget {
    Q_OBJECT

public:
    DesktopSheetTabChip(bool isDark, QString title, bool selected, bool closable, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    bool isSelected() const { return m_selected; }
    bool isClosable() const { return m_closable; }
    void setSelected(bool selected);
    void setDark(bool dark);
    QRect closeRect() const;

    QSize sizeHint() const override;

signals:
    void tapped();
    void closeClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont titleFont() const;
    QString elidedTitle() const;

    bool m_dark;
    QString m_title;
    bool m_selected;
    bool m_closable;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_pressOnClose = false;
    QVariantAnimation *m_selection;   // 0 … 1 towards the selected colours, 180 ms
};

// Shown in the panel while no sheet is open.
class DesktopSheetPlaceholder final : public QWidget {
    Q_OBJECT

public:
    explicit DesktopSheetPlaceholder(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class PenviraDesktopLayout {
public:
    // The border between the shell's sidebar and its content: ink at 0.12.
    static QColor hairlineColor(const QWidget *context);
};
