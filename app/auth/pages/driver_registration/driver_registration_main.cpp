/*
 * Runs the wizard: a table builds the pages, a state object holds the step index and the record,
 * and a page view shows one page at a time. A page's callback moves the index in the state, whose
 * signal makes the view build the target page, slide it in and discard the old one. The signals
 * are handled directly, so all this happens while the calling page is still inside its own
 * handler. Back on the first page asks the navigator to close the wizard instead.
 */
#include "auth/pages/driver_registration/driver_registration_main.h"

#include "auth/pages/driver_registration/driver_step10_success.h"
#include "auth/pages/driver_registration/driver_step1_personal_info.h"
#include "auth/pages/driver_registration/driver_step2_document_upload.h"
#include "auth/pages/driver_registration/driver_step3_document_back.h"
#include "auth/pages/driver_registration/driver_step4_license_front.h"
#include "auth/pages/driver_registration/driver_step5_license_back.h"
#include "auth/pages/driver_registration/driver_step6_face_verification.h"
#include "auth/pages/driver_registration/driver_step7_consent.h"
#include "auth/pages/driver_registration/driver_step8_company.h"
#include "auth/pages/driver_registration/driver_step9_verification.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/navigation/navigator.h"
#include "shared/widgets/velkaro_theme.h"

#include <QDebug>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <array>

using namespace std::chrono_literals;

namespace {

// One row of the page table: the page's key and a captureless function that builds it, so a plain
// function pointer is enough.
struct DriverPageRow {
    const char *key;
    QWidget *(*build)(const DriverStepHandles &handles, QWidget *parent);
};

// The wizard's table of pages, in page-view order. Each page takes the handles of its own row:
// step 1 has no back callback (its own button closes the wizard), step 9 no next callback (it
// replaces the wizard after the submission), step 10 neither.
const std::array<DriverPageRow, DriverRegistrationPages::count> &driverPageRows()
{
    // A row's position is its page index, so the order here is the order of the wizard. A change
    // in the number of rows needs the same change to DriverRegistrationPages::count: too many rows
    // do not compile, while too few leave null entries that build() would call.
    static const std::array<DriverPageRow, DriverRegistrationPages::count> rows{{
        {"step_1_personal_info",
         [](const DriverStepHandles &h, QWidget *p) -> QWidget * { return new DriverStep1PersonalInfo(h.initialData, h.onNext, p); }},
        {"step_2_document_front",
         [](const DriverStepHandles &h, QWidget *p) -> QWidget * { return new DriverStep2DocumentUpload(h.onNext, h.onBack, h.initialData, p); }},
        {"step_3_document_back",
         [](const DriverStepHandles &h, QWidget *p) -> QWidget * { return new DriverStep3DocumentBack(h.initialData, h.onNext, h.onBack, p); }},
        {"step_4_license_front",
         [](const DriverStepHandles &h, QWidget *p) -> QWidget * { return new DriverStep4LicenseFront(h.initialData, h.onNext, h.onBack, p); }},
        {"step_5_license_back",
         [](const DriverStepHandles &h, QWidget *p) -> QWidget * { return new DriverStep5LicenseBack(h.initialData, h.onNext, h.onBack, p); }},
        {"step_6_face_verification",
         [](const DriverStepHandles &h, QWidget *p) -> QWidget * { return new DriverStep6FaceVerification(h.initialData, h.onNext, h.onBack, p); }},
        {"step_7_consent",
         [](const DriverStepHandles &h, QWidget *p) -> QWidget * { return new DriverStep7Consent(h.onNext, h.onBack, h.initialData, p); }},
        {"step_8_company",
         [](const DriverStepHandles &h, QWidget *p) -> QWidget * { return new DriverStep8Company(h.initialData, h.onNext, h.onBack, p); }},
        {"step_9_verification",
         [](const DriverStepHandles &h, QWidget *p) -> QWidget * { return new DriverStep9Verification(h.initialData, h.onBack, p); }},
        {"step_10_success",
         [](const DriverStepHandles &h, QWidget *p) -> QWidget * { return new DriverStep10Success(h.initialData, p); }},
    }};
    return rows;
}

constexpr auto driverPageSlide = 300ms;

} // namespace

// An index outside 0 to 9 gives an empty key rather than reading past the table.
QString DriverRegistrationPages::pageKey(int index)
{
    if (index < 0 || index >= count)
        return {};
    return QString::fromLatin1(driverPageRows()[size_t(index)].key);
}

// The new page belongs to `parent` and gets its key as object name; an index outside the table
// gives null, which the page view accepts.
QWidget *DriverRegistrationPages::build(int index, const DriverStepHandles &handles, QWidget *parent)
{
    if (index < 0 || index >= count)
        return nullptr;
    QWidget *page = driverPageRows()[size_t(index)].build(handles, parent);
    page->setObjectName(pageKey(index));
    return page;
}

// --- state ---------------------------------------------------------------------------------------

DriverRegistrationMainState::DriverRegistrationMainState(QObject *parent) : QObject(parent)
{
    qInfo().noquote() << "[DriverRegistration] wizard opened at step 1";
}

void DriverRegistrationMainState::_nextStep()
{
    qInfo().noquote() << "[DriverRegistration] next from step" << _currentStep + 1;
    // With ten pages the last index is 9: index 8 may still move to 9, while 9 is greater than 8
    // and stays.
    if (_currentStep > DriverRegistrationPages::count - 2)
        return;
    const int from = _currentStep;
    // The index changes before either signal goes out, so a listener that reads the state sees the
    // new step. `from` keeps the old index for the page view, which needs both to choose the
    // slide's direction.
    _currentStep = from + 1;
    emit changed();
    qInfo().noquote() << "[DriverRegistration] step" << from + 1 << "->" << _currentStep + 1;
    emit pageChangeRequested(from, _currentStep);
}

void DriverRegistrationMainState::_previousStep()
{
    qInfo().noquote() << "[DriverRegistration] back from step" << _currentStep + 1;
    // On the first page there is nothing to go back to, so the index stays at 0 and only the close
    // request goes out.
    if (_currentStep <= 0) {
        emit closeRequested();
        return;
    }
    const int from = _currentStep;
    _currentStep = from - 1;
    emit changed();
    qInfo().noquote() << "[DriverRegistration] step" << from + 1 << "->" << _currentStep + 1;
    emit pageChangeRequested(from, _currentStep);
}

// --- page view -----------------------------------------------------------------------------------

DriverRegistrationPageView::DriverRegistrationPageView(Builder builder, QWidget *parent)
    : QWidget(parent), m_builder(std::move(builder)), m_slide(new QVariantAnimation(this))
{
    m_slide->setEasingCurve(VelkaroTheme::easeInOut());
    // The handler moves whichever page is current, and the guarded pointer skips the move when
    // that page is already gone.
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_page)
            m_page->move(value.toInt(), 0);
    });
}

void DriverRegistrationPageView::showPage(int index, int direction)
{
    // Asking for the page already in view does nothing, so its widget and what was typed in it
    // survive; if that widget was destroyed, it is built again.
    if (index == m_index && m_page)
        return;
    // A slide still running would go on moving the new page with the old values, since its handler
    // follows m_page.
    m_slide->stop();
    // The page that asked for the move may still be inside its own handler: it goes once the
    // event loop is back, hidden at once and deaf to input until then.
    if (QWidget *old = m_page) {
        old->hide();
        old->setEnabled(false);
        old->deleteLater();
    }
    m_index = index;
    m_page = m_builder(index, this);
    // The builder may return null; the view then stays empty, with the new index already stored.
    if (!m_page)
        return;
    m_page->setGeometry(rect());
    m_page->show();
    // The clock scales the duration, and when the result is 0 the page simply stays in its final
    // place.
    const int duration = int(Platform::clock().scaled(driverPageSlide).count());
    if (direction != 0 && duration > 0 && width() > 0) {
        m_slide->setDuration(duration);
        // In a view 400 wide, the next page starts at x = 400 and comes in from the right, and the
        // previous one starts at -400 and comes in from the left.
        m_slide->setStartValue(direction > 0 ? width() : -width());
        m_slide->setEndValue(0);
        // The page is moved to its start at once, before the event loop can paint it at x = 0 for
        // a moment.
        m_page->move(m_slide->startValue().toInt(), 0);
        m_slide->start();
    }
}

void DriverRegistrationPageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_page) {
        // A resize during a slide ends it and puts the page in its final place, because the start
        // value was computed from the old width.
        m_slide->stop();
        m_page->setGeometry(rect());
    }
}

// --- view ----------------------------------------------------------------------------------------

DriverRegistrationMain::DriverRegistrationMain(QWidget *parent)
    : AppView(parent), m_state(new DriverRegistrationMainState(this))
{
    setObjectName(QStringLiteral("DriverRegistrationMain"));
    setAutoFillBackground(true);
    // The callbacks are copied into pages that may outlive the state while the wizard is torn
    // down; the guarded pointer turns a late call into no action.
    QPointer<DriverRegistrationMainState> state(m_state);
    m_pages = new DriverRegistrationPageView(
        [state](int index, QWidget *parent) -> QWidget * {
            if (!state)
                return nullptr;
            DriverStepHandles handles;
            // Each page is built with the state's record as it stands at that moment, which is how
            // a page built again finds the earlier answers.
            handles.initialData = state->record;
            handles.onNext = [state] {
                if (state)
                    state->_nextStep();
            };
            handles.onBack = [state] {
                if (state)
                    state->_previousStep();
            };
            return DriverRegistrationPages::build(index, handles, parent);
        },
        this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    // Direction 0 shows the first page without a slide.
    m_pages->showPage(0, 0);

    // The direction follows from the two indexes: from 3 to 4 gives 1, from 4 to 3 gives -1.
    connect(m_state, &DriverRegistrationMainState::pageChangeRequested, this,
            [this](int from, int to) { m_pages->showPage(to, to > from ? 1 : -1); });
    connect(m_state, &DriverRegistrationMainState::closeRequested, this, [this] {
        // The navigator is looked up when the request comes, so the wizard need not be inside one
        // while it is constructed.
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
}
