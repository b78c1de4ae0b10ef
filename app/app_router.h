// The page behind "/main": the driver's home page for a driver, the merchant's shell otherwise.
#pragma once

#include <QPointer>
#include <QWidget>

class AppRouter : public QWidget {
    Q_OBJECT

public:
    explicit AppRouter(QWidget *parent = nullptr);

    // "Driver" gives the driver's home page; "Ravevidi" and every other value the merchant shell.
    static bool showsDriverHome(const QString &userType);

    QWidget *page() const { return m_page; }

private:
    // Rebuilt when the settings notify; the page is kept while the user type picks the same one.
    void update();

    QPointer<QWidget> m_page;
    bool m_driver = false;
};
