// What the owner of a QR scan shows over the camera while the scanner sheet is open: whether a
// scanned code is being checked, a status message, and the success animation. The owner (the
// stop workflow) keeps one per scan and drives it; the sheet only draws it.
#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QString>

class QVariantAnimation;

class QrScannerOverlay : public QObject {
    Q_OBJECT

public:
    explicit QrScannerOverlay(QObject *parent = nullptr);

    bool isValidating() const { return m_validating; }
    void setValidating(bool validating);
    // Empty: none. A message that begins with "❌" is an error.
    const QString &statusMessage() const { return m_statusMessage; }
    void setStatusMessage(const QString &message);

    // The success animation: runs 0 → 1 (500 ms unless the owner says else); start it forward
    // to show the badge, set it back to 0 to hide it again.
    QVariantAnimation *scanSuccessController() const { return m_success; }
    // Strength of the dark success layer (0 … 1) and scale of the badge, by the progress.
    qreal scanSuccessFade() const;
    qreal scanSuccessScale() const;
    void setScanSuccessCurves(QEasingCurve fade, QEasingCurve scale, qreal scaleFrom);
    // The animation runs forward or has completed.
    bool isSuccessShown() const;

signals:
    void changed();

private:
    qreal progress() const;

    bool m_validating = false;
    QString m_statusMessage;
    QVariantAnimation *m_success;
    QEasingCurve m_fadeCurve{QEasingCurve::OutCubic};
    QEasingCurve m_scaleCurve{QEasingCurve::OutBack};
    qreal m_scaleFrom = 0.5;
};

// The layers of the camera area, from the owner's values.
struct QrScannerLayers {
    bool scanFrame = false;      // idle: nothing to show but the frame
    bool validating = false;     // dark layer with the spinner
    bool success = false;        // the badge
    bool message = false;
    bool errorMessage = false;   // the message box is the dark one

    bool operator==(const QrScannerLayers &) const = default;
};
QrScannerLayers qrScannerLayersFor(bool validating, const QString &statusMessage, bool success);
