// QR codes to show on screen: pickup codes, hand-over codes and the like.
//
//     const std::optional<QrCode> code = QrCode::encode(text);
//     label->setPixmap(QPixmap::fromImage(code->toImage(240)));     // or a QrCodeView
//
// Text is encoded as UTF-8 bytes, by default with error correction level M; a text too long
// for any QR version gives no code.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QVector>

#include <optional>

class QPainter;
class QRectF;

class QrCode {
public:
    enum class Correction { Low, Medium, Quartile, High };

    static std::optional<QrCode> encode(const QString &text, Correction correction = Correction::Medium);

    // Modules per side (21 for version 1, up to 177).
    int size() const { return m_size; }
    bool isDark(int x, int y) const { return m_modules.at(y * m_size + x); }

    // The code with a quiet zone of `quietZone` modules, drawn into a square image of at most
    // `pixels` per side with whole pixels per module (so it scans sharply), at least 1.
    QImage toImage(int pixels, QColor dark = Qt::black, QColor light = Qt::white, int quietZone = 4) const;
    // The dark modules into `area` (a square; the caller fills the background).
    void paint(QPainter &painter, const QRectF &area, QColor dark = Qt::black) const;

private:
    QrCode(int size, QVector<bool> modules) : m_size(size), m_modules(std::move(modules)) {}
    int m_size = 0;
    QVector<bool> m_modules;
};
