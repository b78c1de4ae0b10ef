// The base of a section of the account page: it keeps its page, draws itself again from the
// page's state whenever that changes or the language does, and stops once the page is gone.
//
//     class CommunitySection final : public AccountSectionView {
//     public:
//         explicit CommunitySection(RavevidiAccountPage &page) : AccountSectionView(page)
//         {
//             ... build the views ...
//             refresh();
//         }
//     private:
//         void refresh() override { ... read state()->_followers ... }
//     };
#pragma once

#include <QPointer>
#include <QWidget>

class RavevidiAccountPage;
class RavevidiAccountPageState;

class AccountSectionView : public QWidget {
    Q_OBJECT

public:
    explicit AccountSectionView(RavevidiAccountPage &page, QWidget *parent = nullptr);

protected:
    RavevidiAccountPage *page() const { return m_page; }
    // The page's state; nullptr once the page is gone.
    RavevidiAccountPageState *state() const;
    // Draws the section from the state; called on every change while the page exists.
    virtual void refresh() = 0;

    void changeEvent(QEvent *event) override;

private:
    QPointer<RavevidiAccountPage> m_page;
};
