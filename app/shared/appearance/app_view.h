// The base of every screen: where the appearance controller's re-apply arrives.
//
// A view builds its widgets in its constructor, sets every looked-up text in `retranslate()`
// (and calls it once at the end of its constructor), and takes colours and fonts from its
// palette and font. A change of language calls `retranslate()` again; a change of theme or
// text size calls `appearanceChanged()` for the few views that paint with colours of their own.
#pragma once

#include <QStringView>
#include <QWidget>

class AppView : public QWidget {
    Q_OBJECT

public:
    explicit AppView(QWidget *parent = nullptr);

protected:
    virtual void retranslate() {}
    virtual void appearanceChanged() {}

    // The text of `key` in the language on screen; `english` where no translation is loaded yet.
    QString translated(QStringView key, const QString &english) const;

    void changeEvent(QEvent *event) override;
};
