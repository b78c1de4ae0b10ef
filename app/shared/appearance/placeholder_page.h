// A screen whose real content is still to come: its name, its title in the language on screen
// and, where the flow goes on from it, one button to the next route.
#pragma once

#include "shared/appearance/app_view.h"

class VelkaroButton;
class VelkaroText;

class PlaceholderPage : public AppView {
    Q_OBJECT

public:
    struct Texts {
        QString name;           // class name, also the object name tests look for
        QString titleKey;       // empty when the title has no translation key
        QString englishTitle;
        QString nextRoute;      // replaces this page when the button is pressed; empty: no button
        QString nextKey;
        QString englishNext;
    };

    PlaceholderPage(Texts texts, QWidget *parent = nullptr);

    QString titleText() const;

protected:
    void retranslate() override;

private:
    Texts m_texts;
    VelkaroText *m_title = nullptr;
    VelkaroButton *m_next = nullptr;
};
