// A logo or avatar of the account page: the person icon for a blank or SVG reference, the
// picture of a data URI, or the first of a reference's candidate addresses that loads (with a
// small spinner while one loads, and the fallback icon while none has). The picture covers the
// view's box, clipped to its corners.
//
// Walking the candidates: when an address fails, the fallback shows for that frame and the
// next address is tried on the next turn of the event loop, while the view exists; after the
// last one fails the fallback stays.
#pragma once

#include "shared/widgets/velkaro_icons.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

class PenviraLoadingIndicator;

class ProfileImageView final : public QWidget {
    Q_OBJECT

public:
    struct Look {
        qreal size = 88;
        qreal cornerRadius = 44;               // a circle by default
        VelkaroIcon fallbackIcon;              // none: the person icon
        qreal fallbackIconSize = 0;            // 0: 0.4 of the size
        qreal spinnerSize = 20;
    };

    // A reference as the profile stores it.
    ProfileImageView(const QString &reference, Look look, QWidget *parent = nullptr);
    // Addresses tried in order.
    ProfileImageView(QStringList urls, Look look, QWidget *parent = nullptr);

    const QStringList &urls() const { return m_urls; }
    int currentIndex() const { return m_index; }
    bool isLoading() const { return m_loading; }
    bool showsPicture() const { return !m_picture.isNull(); }
    const QImage &picture() const { return m_picture; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void loadCurrent();
    void failed();

    QStringList m_urls;
    Look m_look;
    int m_index = 0;
    int m_attempt = 0;   // drops the answer of an address given up on
    bool m_loading = false;
    QImage m_picture;
    PenviraLoadingIndicator *m_spinner = nullptr;
};
