// The vehicle wizard shown the way the list sheet shows it: a window with a navigator, a page,
// and the wizard in a sheet over it.
#pragma once

#include "modules/rovento/pages/add_vehicle_modal.h"
#include "modules/rovento/vehicles/add_vehicle_state.h"
#include "shared/navigation/navigator.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "support/task_result.h"

#include <QLabel>
#include <QTest>
#include <memory>

// The suite installs its fakes and backend itself; this holds only the window and its page.
struct VehicleWizardWindow {
    std::unique_ptr<QWidget> window;
    QWidget *page = nullptr;

    void open()
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 900);
        auto *navigator = new Navigator(window.get());
        navigator->setGeometry(0, 0, 900, 900);
        navigator->setRouteFactory([](const RouteSettings &settings) -> std::unique_ptr<Route> {
            return std::make_unique<PageRoute>(new QLabel(settings.name), settings);
        });
        page = new QWidget;
        navigator->push(std::make_unique<PageRoute>(page, RouteSettings{QStringLiteral("/rovento-main"), {}}));
        window->show();
    }

    void close()
    {
        window.reset();
        page = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A new vehicle's wizard, once its first fill (region, default sections) has run.
    AddVehicleModal *openWizard()
    {
        if (!window)
            open();
        auto *modal = new AddVehicleModal(true, std::nullopt, std::nullopt, [](const QJsonObject &) {});
        modal->setObjectName(QStringLiteral("addVehicleModal"));
        VelkaroBottomSheet::show(page, modal);
        [&] { QVERIFY(waitUntil([&] { return !modal->state()->_vehicleSections.isEmpty() && modal->isVisible(); })); }();
        return modal;
    }

    template<typename T>
    T *inWindow(const QString &name) const
    {
        return window ? window->findChild<T *>(name) : nullptr;
    }

    static void click(QWidget *widget)
    {
        QVERIFY(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
};
