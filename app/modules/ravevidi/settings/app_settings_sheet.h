// The merchant's "App Settings" sheet: appearance, navigation, localization, units, and legal
// pages with the version, in five groups. A row with a fixed list opens the option picker; the
// language row opens the language sheet. A choice is stored at once through `AppSettings`, whose
// change every open screen follows; the rows of this sheet follow it too while it is open.
//
// A choice or "Cancel" in the option picker closes the picker and this sheet; so does closing
// the picker any other way. The language sheet closes this sheet after a choice or "Cancel"
// (one turn of the event loop later), but a dismissal of the language sheet leaves it open.
#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class RavevidiAccountPage;
class VelkaroListTile;
class VelkaroText;
class QVBoxLayout;

class AppSettingsSheet final : public QWidget {
    Q_OBJECT

public:
    explicit AppSettingsSheet(QWidget *parent = nullptr);

    // Opens the sheet over `page`, marking the page's app settings sheet open while it is.
    static void open(RavevidiAccountPage &page);

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Texts {
        QWidget *view;   // a list tile or a group title
        std::function<QString()> title;
        std::function<QString()> subtitle;   // none for a group title
    };

    void refresh();
    VelkaroListTile *addPickerRow(QVBoxLayout *group, const QString &name, const struct PickerRow &row);
    void closeLater();

    QList<Texts> m_texts;
    bool m_closing = false;
};
