// Wizard page 6: the selfie. The header, the card that shows the mirrored selfie (or its
// placeholder) and the row of the back button and "Take a Selfie". The camera runs in a sheet:
// the mirrored preview under the face oval, the countdown, the capture cover and the status
// pill. The state (driver_step6_face_verification_state.h) holds the camera, the checks and the
// countdown; this view draws, opens the sheet and pushes the analysis page.
#pragma once

#include "auth/pages/driver_registration/driver_registration_record.h"
#include "auth/pages/driver_registration/driver_step6_face_verification_state.h"
#include "shared/appearance/app_view.h"

#include <QPointer>

#include <functional>

class QVariantAnimation;

class DriverStep6FaceVerification final : public AppView {
    Q_OBJECT

public:
    DriverStep6FaceVerification(DriverRegistrationRecord record, std::function<void()> next, std::function<void()> back,
                                QWidget *parent = nullptr);
    ~DriverStep6FaceVerification() override;

    DriverRegistrationRecord initialData;
    std::function<void()> onNext;
    std::function<void()> onBack;

    DriverStep6FaceVerificationState *state() const { return m_state; }
    // The sheet's content while it shows; null otherwise.
    QWidget *cameraSheet() const { return m_sheet.data(); }
    bool _animationsReady = false;

    void _showSelfieCamera();

protected:
    void retranslate() override;

private:
    void _setupAnimations();
    QWidget *_buildHeader();
    QWidget *_buildSelfieSection();
    QWidget *buildSheet();
    void _navigateToAnalysis(const QString &selfie);
    void refresh();

    DriverStep6FaceVerificationState *m_state;
    QVariantAnimation *_fadeController = nullptr;
    QVariantAnimation *_pulseController = nullptr;
    QVariantAnimation *_rotationController = nullptr;
    QVariantAnimation *_rippleController = nullptr;
    QWidget *m_card = nullptr;
    QPointer<QWidget> m_sheet;
};
