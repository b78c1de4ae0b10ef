// Three pages that introduce the application and the two kinds of account, then the sign-in.
#pragma once

#include "shared/appearance/app_view.h"
#include "shared/widgets/velkaro_icons.h"

#include <QList>
#include <QObject>
#include <QVariantAnimation>

#include <optional>

class PageIndicator;
class VelkaroButton;

// One page of the onboarding.
struct OnboardingStep {
    QString title;
    QString subtitle;
    QString description;
    VelkaroIcon icon;
    bool showLogo = false;             // the logo instead of the icon badge
    bool showAccountOptions = false;   // the two account cards under the description
};

class OnboardingPageState final : public QObject {
    Q_OBJECT

public:
    explicit OnboardingPageState(QObject *parent = nullptr);

    int _currentPage = 0;
    QVariantAnimation _slideController;   // 600 ms
    QVariantAnimation _scaleController;   // 400 ms

    // The steps with the texts of the language on screen, built anew at each call.
    static QList<OnboardingStep> steps();
    static constexpr int stepCount = 3;

    qreal slideOffset() const;      // (0, 0.1) -> (0, 0) of the content's height, ease-out
    qreal scaleAnimation() const;   // 0.8 -> 1.0, ease-out-back

    // "Continue" on every page but the last, `getStarted` there.
    QString _getButtonText() const;

    // Continue: the next page, or the end of the onboarding on the last.
    void _nextPage();
    void previousPage();
    // A page reached by dragging, or by the buttons.
    void showPage(int index);

signals:
    void changed();
    void pageChanged(int index);
    // The onboarding is done: the sign-in replaces it.
    void completed();

private:
    void _startAnimations();
    void _completeOnboarding();
};

class OnboardingPage final : public AppView {
    Q_OBJECT

public:
    explicit OnboardingPage(QWidget *parent = nullptr);
    OnboardingPageState *state() const { return m_state; }

protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void rebuildPages();
    void layoutPages();
    void scrollTo(int index);
    void refresh();

    OnboardingPageState *m_state;
    QWidget *m_strip;                   // the pages side by side, moved as one
    QList<QWidget *> m_pages;
    QVariantAnimation *m_scroll;
    PageIndicator *m_indicator;
    VelkaroButton *m_back;
    VelkaroButton *m_next;
    qreal m_offset = 0;                 // pixels the strip is moved to the left
    std::optional<int> m_dragStartX;
    qreal m_dragStartOffset = 0;
    bool m_indicatorScroll = false;     // the next scroll was asked for by the indicator
};
