// Shows one QR code, square and centred, on a light tile with its quiet zone; sharp at any size.
#pragma once

#include "shared/widgets/qr_code.h"

#include <QWidget>

#include <optional>

class QrCodeView : public QWidget {
    Q_OBJECT

public:
    explicit QrCodeView(QWidget *parent = nullptr);

    // An empty text, or one too long for a QR code, shows nothing.
    void setText(const QString &text);
    QString text() const { return m_text; }
    bool hasCode() const { return m_code.has_value(); }
    // The error correction of the code (Medium unless set); the code is made again.
    void setCorrection(QrCode::Correction correction);
    QrCode::Correction correction() const { return m_correction; }
    // A light border of `pixels` around the code in place of the quiet zone of 4 modules.
    void setQuietMargin(int pixels);
    // Modules per side of the code shown; 0 without one.
    int moduleCount() const { return m_code ? m_code->size() : 0; }

    QSize sizeHint() const override { return {200, 200}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    std::optional<QrCode> m_code;
    QrCode::Correction m_correction = QrCode::Correction::Medium;
    std::optional<int> m_quietMargin;
};
