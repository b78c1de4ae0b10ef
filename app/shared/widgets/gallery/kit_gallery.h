// The kit gallery: every control of the design kit side by side in the light and the dark
// theme, so the kit can be looked at as a whole (`Penvira_Ravevidi --kit-gallery`).
//
// Each part of the kit adds its own section from its own file, with nothing to change here:
//
//     namespace {
//     const bool registered = KitGallery::addSection({QStringLiteral("Payment cards"), 500,
//         [](bool light) -> QWidget * { ... return content; }});
//     }
//
// in app/shared/widgets/gallery/gallery_<area>.cpp. `build` runs once per theme and returns
// the section's content; sections show by `order`, then by title.
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QScrollArea;

struct KitGallerySection {
    QString title;
    int order = 0;
    std::function<QWidget *(bool light)> build;
};

class KitGallery : public QWidget {
    Q_OBJECT

public:
    explicit KitGallery(QWidget *parent = nullptr);

    // Call from a static initialiser; returns true so it can initialise a constant.
    static bool addSection(KitGallerySection section);
    static QList<KitGallerySection> sections();

    // The column of one theme, with every section.
    QWidget *pane(bool light) const { return light ? m_light : m_dark; }

    // The program shows the gallery instead of the application when started with it.
    static bool isRequested(const QStringList &arguments);
    // Shows the gallery in its own window and runs the event loop; the exit status.
    static int run();

    // Lays a row of controls out from the left.
    static QWidget *row(const QList<QWidget *> &items, int spacing = 12);
    // Lays controls out top to bottom.
    static QWidget *column(const QList<QWidget *> &items, int spacing = 12);
    // A small caption in the kit's hint style.
    static QWidget *caption(const QString &text);

private:
    QWidget *buildPane(bool light);

    QScrollArea *m_scroll;
    QWidget *m_light;
    QWidget *m_dark;
};
