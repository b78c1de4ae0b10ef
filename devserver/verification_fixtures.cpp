/*
 * Paints a set of sample pictures in memory with QPainter and saves them as JPEG files in one
 * folder. One helper draws every card side, with tint and flags choosing the look, and another
 * draws the face. Both paint from back to front, so the order of their calls decides what stays
 * visible. Painting is finished before the first file is written.
 */
#include "verification_fixtures.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

// A card about centred in a 1280 × 720 desk picture, the way it is held before a camera.
QImage fixtureCard(QColor tint, bool front, bool licence)
{
    QImage picture(1280, 720, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the desk colour must cover it all first.
    picture.fill(QColor(0x3b, 0x34, 0x2e));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(290, 150, 700, 440);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 90));
    // The shadow goes down before the card, which then hides all but a rim at the right and
    // bottom.
    painter.drawRoundedRect(card.translated(8, 10), 28, 28);
    QLinearGradient paper(card.topLeft(), card.bottomRight());
    paper.setColorAt(0, tint.lighter(150));
    paper.setColorAt(1, tint);
    painter.setBrush(paper);
    painter.drawRoundedRect(card, 28, 28);
    painter.setBrush(tint.darker(140));
    painter.drawRect(QRectF(card.left(), card.top() + 30, card.width(), 46));
    const QColor ink = tint.darker(260);
    if (front) {
        // The holder's picture: a plain head and shoulders.
        const QRectF photo(card.left() + 40, card.top() + 110, 180, 230);
        painter.setBrush(QColor(0xdd, 0xe3, 0xea));
        painter.drawRoundedRect(photo, 10, 10);
        painter.setBrush(QColor(0x8d, 0x6e, 0x63));
        painter.drawEllipse(QPointF(photo.center().x(), photo.top() + 90), 48, 58);
        // Angles count in sixteenths of a degree, so this is the upper half of the ellipse. Its
        // box reaches 70 below the photo, which puts the flat edge of the shoulders exactly on the
        // photo's bottom.
        painter.drawChord(QRectF(photo.left() + 20, photo.bottom() - 70, photo.width() - 40, 140), 0, 180 * 16);
        for (int line = 0; line < 5; ++line) {
            painter.setBrush(ink);
            // Widths shrink from 360 to 200, so the longest line ends at x 910, inside the card's
            // right edge at 990.
            painter.drawRoundedRect(QRectF(card.left() + 260, card.top() + 120 + line * 48, 360 - line * 40, 18), 9, 9);
        }
        // Only the front reads this flag; the backs of the two cards differ by tint alone.
        if (licence) {
            painter.setBrush(QColor(0xc6, 0x28, 0x28));
            painter.drawEllipse(QPointF(card.right() - 80, card.bottom() - 80), 36, 36);
        }
    } else {
        // The machine-readable zone and a bar code as stripes.
        for (int line = 0; line < 3; ++line) {
            painter.setBrush(ink);
            painter.drawRect(QRectF(card.left() + 40, card.bottom() - 150 + line * 40, card.width() - 80, 16));
        }
        for (int bar = 0; bar < 60; ++bar) {
            // Leaves out each bar whose number divides by 3, for an uneven pattern: bar 0 is
            // skipped, bar 1 is 8 wide, bar 2 is 5 wide, bar 3 is skipped. The bars use the ink
            // brush left by the loop above.
            if ((bar * 7) % 3 == 0)
                continue;
            painter.drawRect(QRectF(card.left() + 40 + bar * 10, card.top() + 110, 5 + (bar % 2) * 3, 120));
        }
    }
    return picture;
}

// A face filling the middle of the picture, as a selfie holds it.
QImage fixtureFace()
{
    QImage picture(720, 960, QImage::Format_RGB32);
    QLinearGradient wall(0, 0, 0, 960);
    wall.setColorAt(0, QColor(0x9e, 0xb7, 0xc9));
    wall.setColorAt(1, QColor(0x55, 0x6b, 0x7a));
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), wall);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2e, 0x4a, 0x62));
    // The box is centred at y 970, below the picture's 960, so the shoulders run off the bottom
    // edge.
    painter.drawChord(QRectF(110, 760, 500, 420), 0, 180 * 16);
    painter.setBrush(QColor(0xc9, 0x9a, 0x7a));
    painter.drawRect(QRectF(310, 620, 100, 160));
    painter.drawEllipse(QPointF(360, 440), 190, 250);
    painter.setBrush(QColor(0x3e, 0x27, 0x23));
    // The hair must follow the face to cover its top; it ends at y 310, above the eyes.
    painter.drawChord(QRectF(170, 180, 380, 260), 0, 180 * 16);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(290, 430), 30, 18);
    painter.drawEllipse(QPointF(430, 430), 30, 18);
    painter.setBrush(QColor(0x3b, 0x2a, 0x20));
    painter.drawEllipse(QPointF(290, 430), 12, 12);
    painter.drawEllipse(QPointF(430, 430), 12, 12);
    // Nose and mouth are strokes, so they need a pen, which was off for the filled shapes.
    painter.setPen(QPen(QColor(0xa0, 0x6a, 0x55), 8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(360, 460), QPointF(350, 530));
    QPainterPath mouth;
    mouth.moveTo(300, 580);
    mouth.quadTo(360, 620, 420, 580);
    // drawPath also fills, so with the eyes' brush still set the mouth would become a solid shape.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0x8e, 0x3b, 0x3b), 10, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(mouth);
    return picture;
}

} // namespace

bool VerificationFixtures::draw(const QString &folder, QString *error)
{
    const QDir dir(folder);
    // Makes missing parent folders too, and succeeds when the folder already exists.
    if (!dir.mkpath(QStringLiteral("."))) {
        *error = QStringLiteral("cannot make the folder");
        return false;
    }
    const std::pair<const char *, QImage> pictures[] = {
        {"id_front.jpg", fixtureCard(QColor(0x64, 0x9f, 0xd8), true, false)},
        {"id_back.jpg", fixtureCard(QColor(0x64, 0x9f, 0xd8), false, false)},
        {"license_front.jpg", fixtureCard(QColor(0xe0, 0xa4, 0xb8), true, true)},
        {"license_back.jpg", fixtureCard(QColor(0xe0, 0xa4, 0xb8), false, true)},
        {"selfie.jpg", fixtureFace()},
    };
    for (const auto &[name, picture] : pictures) {
        // The first failure ends the run; pictures saved before it stay in the folder.
        if (!picture.save(dir.filePath(QLatin1String(name)), "JPEG", 90)) {
            *error = QStringLiteral("cannot write ") + QLatin1String(name);
            return false;
        }
    }
    return true;
}
