// The page the face step pushes once the selfie is taken: the spinner while the backend checks
// the identity card and the face, the two step rows with their marks, then the result and one
// button that closes the page with true (passed, "Continue") or false ("Retry Verification").
// The state (driver_selfie_analysis_state.h) sends the checks; this view draws and animates.
#pragma once

#include "auth/pages/driver_registration/driver_selfie_analysis_state.h"
#include "shared/appearance/app_view.h"

class QStackedLayout;
class QVariantAnimation;
class VelkaroButton;
class VelkaroText;

class DriverSelfieAnalysisPage final : public AppView {
    Q_OBJECT

public:
    explicit DriverSelfieAnalysisPage(DriverSelfieAnalysisInput input, QWidget *parent = nullptr);
    ~DriverSelfieAnalysisPage() override;

    DriverSelfieAnalysisPageState *state() const { return m_state; }
    // Closes the page with the result: true when both checks passed. Without a navigator (a
    // test), `closed` tells the result.
    void finish();

signals:
    void closed(bool passed);

protected:
    void retranslate() override;

private:
    void _setupAnimations();
    QWidget *_buildSpinner();
    QWidget *_buildResult();
    QWidget *_buildSteps();
    QWidget *_buildButton();
    void refresh();

    DriverSelfieAnalysisPageState *m_state;
    QVariantAnimation *_resultController = nullptr;
    QVariantAnimation *_step1Controller = nullptr;
    QVariantAnimation *_step2Controller = nullptr;
    QVariantAnimation *_buttonController = nullptr;
    QStackedLayout *m_main = nullptr;
    QWidget *m_result = nullptr;
    QWidget *m_resultMark = nullptr;
    VelkaroText *m_resultTitle = nullptr;
    VelkaroText *m_resultText = nullptr;
    QWidget *m_documentRow = nullptr;
    QWidget *m_faceRow = nullptr;
    QWidget *m_buttonHolder = nullptr;
    VelkaroButton *m_button = nullptr;
    bool m_finished = false;
};
