/*
 * Holds the state drawn over the camera during a scan and reports changes to it through one
 * signal, changed. Checking flag and message are plain values, while the success part is read from
 * the animation whenever it is asked for, so whoever drives the animation needs no further call.
 * qrScannerLayersFor then turns the three inputs into the set of layers to draw.
 */
#include "shared/widgets/qr_scanner_overlay.h"

#include "platform/clock.h"
#include "platform/platform.h"

#include <QVariantAnimation>

using namespace std::chrono_literals;

QrScannerOverlay::QrScannerOverlay(QObject *parent) : QObject(parent), m_success(new QVariantAnimation(this))
{
    m_success->setStartValue(0.0);
    m_success->setEndValue(1.0);
    m_success->setDuration(int(Platform::clock().scaled(500ms).count()));
    connect(m_success, &QVariantAnimation::valueChanged, this, &QrScannerOverlay::changed);
    // Stopping the animation can change isSuccessShown without a new value, so state changes are
    // announced too.
    connect(m_success, &QAbstractAnimation::stateChanged, this, &QrScannerOverlay::changed);
}

void QrScannerOverlay::setValidating(bool validating)
{
    if (std::exchange(m_validating, validating) != validating)
        emit changed();
}

void QrScannerOverlay::setStatusMessage(const QString &message)
{
    if (message == m_statusMessage)
        return;
    m_statusMessage = message;
    emit changed();
}

qreal QrScannerOverlay::progress() const
{
    return m_success->currentValue().toDouble();
}

qreal QrScannerOverlay::scanSuccessFade() const
{
    return m_fadeCurve.valueForProgress(progress());
}

qreal QrScannerOverlay::scanSuccessScale() const
{
    // With m_scaleFrom 0.5 a curve value of 0 gives 0.5 and 1 gives full size; OutBack passes 1 on
    // its way, so the badge briefly grows beyond full size.
    return m_scaleFrom + (1.0 - m_scaleFrom) * m_scaleCurve.valueForProgress(progress());
}

void QrScannerOverlay::setScanSuccessCurves(QEasingCurve fade, QEasingCurve scale, qreal scaleFrom)
{
    m_fadeCurve = std::move(fade);
    m_scaleCurve = std::move(scale);
    m_scaleFrom = scaleFrom;
    emit changed();
}

bool QrScannerOverlay::isSuccessShown() const
{
    if (m_success->direction() != QAbstractAnimation::Forward)
        return false;
    if (m_success->state() == QAbstractAnimation::Running)
        return true;
    // Stopped at the end counts as shown, stopped part-way or reset to 0 does not. The test for
    // more than 0 matters when the duration is 0, where the start would otherwise pass for the
    // end.
    return m_success->state() == QAbstractAnimation::Stopped && m_success->currentTime() > 0
        && m_success->currentTime() >= m_success->totalDuration();
}

QrScannerLayers qrScannerLayersFor(bool validating, const QString &statusMessage, bool success)
{
    QrScannerLayers layers;
    const bool hasMessage = !statusMessage.isEmpty();
    // Success hides the other layers; checking and a message can show together. Checking with "❌
    // No" and no success gives validating, message and errorMessage, without the frame.
    layers.scanFrame = !validating && !hasMessage && !success;
    layers.validating = validating && !success;
    layers.success = success;
    layers.message = hasMessage && !success;
    layers.errorMessage = layers.message && statusMessage.startsWith(QStringLiteral("❌"));
    return layers;
}
