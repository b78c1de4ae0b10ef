// The driver sign-up wizard frame: ten pages on one shared `DriverRegistrationRecord`, moved
// only by the callbacks each page is handed (no swipe or drag changes the page). Only the page
// in view exists: a page the driver leaves is destroyed, and every page restores its fields
// from the record when it is built again. Closing the wizard drops the record; the frame writes
// nothing to the preference store, the keyring or files.
#pragma once

#include "auth/pages/driver_registration/driver_capture_folder.h"
#include "auth/pages/driver_registration/driver_registration_record.h"
#include "shared/appearance/app_view.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QVariantAnimation;

// What the wizard hands a page; a page has the callbacks its row of the table names, the
// others stay empty.
struct DriverStepHandles {
    DriverRegistrationRecord initialData;
    std::function<void()> onNext;
    std::function<void()> onBack;
};

namespace DriverRegistrationPages {
inline constexpr int count = 10;
// "step_1_personal_info" ... "step_10_success"; the object name of the page's widget.
QString pageKey(int index);
// Builds page `index` (0-9) with the handles its row of the table takes.
QWidget *build(int index, const DriverStepHandles &handles, QWidget *parent);
} // namespace DriverRegistrationPages

class DriverRegistrationMainState final : public QObject {
    Q_OBJECT

public:
    explicit DriverRegistrationMainState(QObject *parent = nullptr);

    int _currentStep = 0;   // page index, step number - 1
    DriverRegistrationRecord record;
    // The camera pictures of the capture pages live as long as the wizard, and no longer.
    DriverCaptureFolder captureFolder = DriverCaptureFolder::acquire();

    void _nextStep();
    void _previousStep();

signals:
    void changed();
    // The page view moves from page `from` to page `to`.
    void pageChangeRequested(int from, int to);
    // Back from the first page: the wizard's route closes and the record goes with it.
    void closeRequested();
};

// Shows one page at a time; a change of page builds the new one, slides it in (300 ms,
// ease-in-out) and destroys the old one.
class DriverRegistrationPageView final : public QWidget {
public:
    using Builder = std::function<QWidget *(int index, QWidget *parent)>;

    DriverRegistrationPageView(Builder builder, QWidget *parent = nullptr);
    void showPage(int index, int direction);
    int currentIndex() const { return m_index; }
    QWidget *currentPage() const { return m_page; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Builder m_builder;
    QPointer<QWidget> m_page;
    int m_index = -1;
    QVariantAnimation *m_slide;
};

class DriverRegistrationMain final : public AppView {
    Q_OBJECT

public:
    explicit DriverRegistrationMain(QWidget *parent = nullptr);
    DriverRegistrationMainState *state() const { return m_state; }
    DriverRegistrationPageView *pageView() const { return m_pages; }

private:
    DriverRegistrationMainState *m_state;
    DriverRegistrationPageView *m_pages;
};
