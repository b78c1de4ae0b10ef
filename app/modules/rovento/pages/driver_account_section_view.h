// The base of a section of the driver account page: it keeps its page, draws itself again from
// the page's state whenever that changes, the language does or the look does, and stops once
// the page is gone.
#pragma once

#include <QPointer>
#include <QWidget>

class RoventoAccountPage;
class RoventoAccountPageState;

class DriverAccountSectionView : public QWidget {
    Q_OBJECT

public:
    explicit DriverAccountSectionView(RoventoAccountPage &page, QWidget *parent = nullptr);

protected:
    RoventoAccountPage *page() const { return m_page; }
    // The page's state; nullptr once the page is gone.
    RoventoAccountPageState *state() const;
    // Draws the section from the state; called on every change while the page exists.
    virtual void refresh() = 0;

    void changeEvent(QEvent *event) override;

private:
    QPointer<RoventoAccountPage> m_page;
};
