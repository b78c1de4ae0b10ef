// The page of a document capture step (steps 2-5) and its camera sheet; which step it is comes
// from its `DocumentCaptureMembers` row, everything it holds lives in `DocumentCaptureState`.
// The camera area paints the live preview, the card frame, the status pill and the countdown
// in one widget, so the frame on screen is exactly the frame the crop cuts.
#pragma once

#include "auth/pages/driver_registration/document_capture_state.h"
#include "shared/appearance/app_view.h"

#include <QPointer>

class QStackedLayout;
class VelkaroButton;
class VelkaroTap;
class VelkaroText;

// The camera area of the sheet: preview (covering the area, in the camera's own orientation),
// `ScannerCornersPainter`, the pill and the countdown ring and count.
class DocumentCameraArea final : public QWidget {
    Q_OBJECT

public:
    explicit DocumentCameraArea(DocumentCaptureState *state, QWidget *parent = nullptr);

    // What the pill says now.
    QString pillText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<DocumentCaptureState> m_state;
    qint64 m_countdownShownAt = -1;   // when the countdown view first showed (ms), for the ring
};

// The sheet's content: scanning view or success view.
class DocumentCameraSheet final : public QWidget {
    Q_OBJECT

public:
    DocumentCameraSheet(DocumentCaptureState *state, bool light, QWidget *parent = nullptr);
    DocumentCameraArea *cameraArea() const { return m_area; }

private:
    void refresh();

    QPointer<DocumentCaptureState> m_state;
    QStackedLayout *m_views;
    QWidget *m_scanning;
    QWidget *m_captured;
    DocumentCameraArea *m_area;
    QWidget *m_errorView;
    VelkaroText *m_errorText;
    QWidget *m_spinner;
};

class DocumentCapturePage : public AppView {
    Q_OBJECT

public:
    DocumentCapturePage(const DocumentCaptureMembers &members, DriverRegistrationRecord record,
                        std::function<void()> next, std::function<void()> back, QWidget *parent);

    DocumentCaptureState *state() const { return m_state; }
    // The open camera sheet's content, if a sheet is open.
    DocumentCameraSheet *cameraSheet() const { return m_sheet.data(); }

    // The wizard's handles, as every page has them.
    DriverRegistrationRecord initialData;
    std::function<void()> onNext;
    std::function<void()> onBack;

protected:
    void appearanceChanged() override { refresh(); }

private:
    void refresh();
    void openSheet();

    DocumentCaptureState *m_state;
    QPointer<DocumentCameraSheet> m_sheet;
    VelkaroTap *m_tile;
    QWidget *m_prompt;
    QWidget *m_retakeBar;
    VelkaroButton *m_continue;
};
