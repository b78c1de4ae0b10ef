// A product picture from its reference, cropped to cover the view's box with rounded corners,
// or a fallback glyph when there is no picture to show.
//
// What a reference may be: Base64 data (a data URI, read from the text between its first comma
// and the next one, or bare Base64 text), or, where `loadsAddresses` is set, an http(s) address
// loaded through the media loader (so only from the backend and its storage). A file path is
// never opened, whatever the record says: references come from the backend, and only pictures
// picked in the editor (kept as data URIs) are ours.
// Every picture is decoded with the bound of `ImageDecoding`, from raster formats only (a record
// cannot hand the view markup to render).
#pragma once

#include "shared/widgets/velkaro_icons.h"

#include <QImage>
#include <QString>
#include <QWidget>

class ProductImageView final : public QWidget {
    Q_OBJECT

public:
    struct Look {
        QSize size{56, 56};
        qreal cornerRadius = 12;
        VelkaroIcon fallbackIcon;
        qreal fallbackIconSize = 24;
        qreal lightOpacity = 0.4;        // of the fallback glyph on a light theme
        qreal darkOpacity = 0.4;         // and on a dark one
        bool fallbackBox = false;        // the fallback on a surface-coloured rounded box
        bool loadsAddresses = false;
    };

    ProductImageView(const QString &reference, Look look, QWidget *parent = nullptr);

    bool showsPicture() const { return !m_picture.isNull(); }
    const QImage &picture() const { return m_picture; }

    // The Base64 text of an inline reference: between the first comma and the next (or the end),
    // or the whole text without a comma.
    static QString base64Part(const QString &reference);
    // Whether the editor loads `reference` from the network.
    static bool isWebAddress(const QString &reference);

    QSize sizeHint() const override { return m_look.size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void load(const QString &reference);

    Look m_look;
    QImage m_picture;
    QImage m_covered; // m_picture as drawn at the view's size
};
