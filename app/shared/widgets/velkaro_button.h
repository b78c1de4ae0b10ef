// The kit's button: a rounded pill with a label and an optional icon in the monochrome palette,
// with a loading form, a disabled form, hover and press tints and a press scale (0.97 over
// 100 ms). `VelkaroButton::icon` makes the round icon-only button (press scale 0.92).
//
// Without an action, or while loading, the button is disabled: faded, arrow cursor, no focus.
// Hover changes apply after the pointer event, press changes in a queued step, so a click
// whose release comes before the queued press still ends unpressed.
#pragma once

#include "shared/widgets/velkaro_icons.h"

#include <QAbstractButton>
#include <QMarginsF>

#include <functional>
#include <limits>
#include <optional>

class VelkaroController;
class PenviraLoadingIndicator;
template <typename T>
class Implicit;

class VelkaroButton : public QAbstractButton {
    Q_OBJECT

public:
    // Pass as the width for a button that fills its row.
    static constexpr qreal fullWidth = std::numeric_limits<qreal>::infinity();

    explicit VelkaroButton(const QString &label = QString(), std::function<void()> onPressed = {},
                           QWidget *parent = nullptr);
    ~VelkaroButton() override;

    // The round icon-only button (`size` 40 is drawn 38, 44 is drawn 40).
    static VelkaroButton *icon(VelkaroIcon icon, std::function<void()> onPressed, QWidget *parent = nullptr,
                               bool isSecondary = false, qreal size = 40);

    // None makes the button disabled.
    void setOnPressed(std::function<void()> onPressed);
    void setLabel(const QString &label);
    QString label() const { return text(); }
    // The glyph before the label, `size` high (18 by default).
    void setIcon(VelkaroIcon icon, qreal size = 18);
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    void setDestructive(bool destructive);
    void setSecondary(bool secondary);
    void setBackgroundColor(std::optional<QColor> colour);
    void setForegroundColor(std::optional<QColor> colour);
    // None: as wide as the content; `fullWidth`: the whole row; else that width.
    void setButtonWidth(std::optional<qreal> width);
    // The requested height (48 by default), drawn as `resolveLabelButtonHeight` says.
    void setButtonHeight(qreal height);
    void setPadding(std::optional<QMarginsF> padding);
    void setBorderRadius(std::optional<qreal> radius);

    // Whether a press does anything now.
    bool isActive() const;
    bool isIconButton() const { return m_iconButton; }
    bool isHovered() const { return m_hovered; }
    bool isPressedLook() const { return m_pressed; }
    qreal currentScale() const;
    // The colours the button is drawn in at rest of any running fade.
    QColor backgroundColor() const;
    QColor foregroundColor() const;
    qreal cornerRadius() const;

    // --- rules ---
    // 56 is drawn 48, 48 is drawn 40, any other height as asked.
    static qreal resolveLabelButtonHeight(qreal requested);
    // 44 is drawn 40, 40 is drawn 38, any other size as asked.
    static qreal resolveIconButtonSize(qreal requested);
    struct Look {
        bool light = true;
        bool tonal = false;
        bool enabled = true;
        bool pressed = false;
        bool hovered = false;
        std::optional<QColor> background = std::nullopt;
        std::optional<QColor> foreground = std::nullopt;
    };
    struct Colors {
        QColor background;
        QColor foreground;
        bool operator==(const Colors &) const = default;
    };
    static Colors colorsFor(const Look &look);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void restyle();
    void updateEnabled();
    void updateSizePolicy();
    qreal drawnHeight() const;
    QMarginsF resolvedPadding() const;
    Look currentLook() const;
    bool isIconOnlyShape() const;
    QFont labelFont() const;

    std::function<void()> m_onPressed;
    VelkaroIcon m_icon;
    qreal m_iconSize = 18;
    bool m_loading = false;
    bool m_destructive = false;
    bool m_secondary = false;
    bool m_iconButton = false;
    std::optional<QColor> m_background;
    std::optional<QColor> m_foreground;
    std::optional<qreal> m_width;
    qreal m_height = 48;
    qreal m_iconButtonSize = 40;
    std::optional<QMarginsF> m_padding;
    std::optional<qreal> m_radius;

    bool m_hovered = false;
    bool m_pressed = false;
    bool m_keyboardFocus = false;
    VelkaroController *m_press;
    std::unique_ptr<Implicit<QColor>> m_backgroundFade;
    std::unique_ptr<Implicit<QColor>> m_foregroundFade;
    PenviraLoadingIndicator *m_spinner = nullptr;
};
