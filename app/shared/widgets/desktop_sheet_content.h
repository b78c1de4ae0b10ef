// The chrome around every sheet's content, in its two layouts:
//   - the floating panel at the right-hand edge (`embedded` false): rounded on the left, the
//     close and maximize buttons above the content, as wide as the width rules say and as
//     high as the content needs up to its limit;
//   - a tab of the desktop sheet stack (`embedded` true): the close button above the
//     content, which fills the tab.
// In both, Esc closes a dismissible sheet and the content scrolls when it is taller than the
// room it has. Closing pops the nearest navigator, as the content itself does.
#pragma once

#include "shared/widgets/velkaro_bottom_sheet.h"

#include <QMargins>

#include <limits>

class MacOSCloseButton;
class MacOSMaximizeButton;
class QScrollArea;
class SheetScrollArea;
class QVariantAnimation;

class DesktopSheetContent final : public VelkaroBottomSheetScope {
    Q_OBJECT

public:
    struct Config {
        bool embedded = false;
        double maxHeight = std::numeric_limits<double>::infinity();   // the panel's height limit
        bool isDismissible = true;
        QColor backgroundColor;
        double cornerRadius = 20;
        QMargins contentPadding{20, 6, 20, 20};
        double viewportWidth = 0;   // the window width when the sheet was opened
    };

    DesktopSheetContent(QWidget *child, Config config, bool isDark, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    const Config &config() const { return m_config; }
    bool isMaximized() const { return _maximized; }
    void setMaxHeight(double maxHeight);
    void setBackgroundColor(const QColor &colour);

    // Floating panel: its size in a window of `window` size, following the width animation.
    QSize panelSize(QSize window) const;

    MacOSCloseButton *closeButton() const { return m_close; }
    MacOSMaximizeButton *maximizeButton() const { return m_maximize; }
    QScrollArea *scrollArea() const;

    // Forgets what `vk_sheet_maximized` said, as a restart does (tests).
    static void forgetMaximizedPreference();

signals:
    // The panel wants another size (maximize animation, content grew or shrank).
    void panelSizeChanged();
    // The maximize animation starts (true) or ends (false).
    void resizeAnimating(bool running);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void _loadPref();
    void _toggleMaximize();
    void closeSheet();
    void layoutChildren();
    QRect contentRect() const;

    Config m_config;
    QWidget *m_child;
    SheetScrollArea *m_scroll;
    MacOSCloseButton *m_close;
    MacOSMaximizeButton *m_maximize = nullptr;
    QVariantAnimation *m_sizeAnimation = nullptr;
    bool _maximized = false;
    double m_maximizeProgress = 0;   // 0 normal … 1 maximized, animated over 350 ms

    static bool _cachedMaximized;
    static bool _maximizedLoaded;
};
