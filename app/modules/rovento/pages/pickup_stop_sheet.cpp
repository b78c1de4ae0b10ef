// The pickup's parts of the navigation screen: the security-code panel, the Resume-scan button,
// the pickup sheet, the scanner sheet and the camera's error sheet.
//
// The sheets are the state's hooks: the state decides when one opens and goes on once it has
// closed. Each sheet is closed only by its own handle; when the screen goes, the sheets it
// opened go with it.
#include "modules/rovento/pages/navigation_stop_views.h"

#include "modules/rovento/navigation/navigation_guidance_rules.h"
#include "modules/rovento/navigation/navigation_modal_state.h"
#include "modules/rovento/navigation/stop_codes.h"
#include "modules/rovento/pages/navigation_modal.h"
#include "modules/rovento/pages/stop_sheet_cards.h"
#include "modules/rovento/shell/driver_signals.h"
#include "platform/qr_scanner.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/qr_scanner_overlay.h"
#include "shared/widgets/qr_scanner_sheet.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;
namespace Guidance = NavigationGuidanceRules;

namespace {

constexpr VelkaroIcon pickupCopyIcon{0xe14d};
constexpr VelkaroIcon pickupCameraIcon{0xe412};
constexpr VelkaroIcon pickupSheetIcon{0xe8f4};

// Takes the kit's ink style for the context and replaces its colour, so fixed-colour texts keep
// the same type as the others. The arguments are captured by value because labels keep the
// returned function.
VelkaroText::Style pickupColoured(qreal size, int weight, const QColor &colour, qreal letterSpacing = 0)
{
    return [size, weight, colour, letterSpacing](const QWidget *context) {
        return VelkaroText::inkStyle(size, weight, 1, letterSpacing)(context).withColor(colour);
    };
}

// The sheets one screen opened, closed with it.
class PickupSheetHandles final : public QObject {
public:
    using QObject::QObject;
    // Runs when the screen deletes its children, as this object is created as a child of the
    // screen. It closes whatever is still open, so no sheet stays behind without the screen that
    // drives it.
    ~PickupSheetHandles() override
    {
        for (const QPointer<QWidget> &sheet : {pickupSheet, errorSheet}) {
            // Reached just for sheets that still exist; a sheet that was closed and destroyed has
            // already turned its pointer null.
            if (sheet)
                VelkaroBottomSheet::close(sheet);
        }
        // runScannerSheet empties this function after a normal close, so a scanner that has ended
        // is not closed a second time.
        if (closeScanner)
            closeScanner();
    }

    QPointer<QWidget> pickupSheet;
    QPointer<QWidget> errorSheet;
    // A function instead of a pointer, because the scanner sheet is built inside
    // showQRScannerSheet, which hands out its close control once it is ready.
    std::function<void()> closeScanner;
};

// A tinted box with a heading: the operator's instructions, the department, the hint.
QWidget *pickupNoteBox(const QColor &tint, VelkaroIcon icon, const QString &heading, QWidget *body, const QString &objectName)
{
    // `body` passes into the box's layout and so belongs to the card from here on; the caller must
    // not reuse or delete it.
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *glyph = new VelkaroIconView(icon, 22);
    glyph->setColor(tint);
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(new VelkaroText(heading, pickupColoured(14, 700, tint)));
    column->addWidget(body);
    row->addLayout(column, 1);
    auto *card = new VelkaroCard(content);
    // Heading, glyph and ground share one tint, with the ground at 12 percent so that the text on
    // it stays readable.
    card->setColor(VelkaroTheme::withAlpha(tint, 0.12));
    card->setBorderRadius(14);
    card->setObjectName(objectName);
    return card;
}

// The code the merchant matches; follows the state while the sheet is open, so a code that
// arrives after the sheet opened replaces the spinner.
class PickupCodeBox final : public QWidget {
public:
    // Builds code text and spinner together and lets follow() choose between them, so a late code
    // needs no rebuilding of the sheet.
    PickupCodeBox(NavigationModalState &state, QWidget *parent = nullptr) : QWidget(parent), m_state(&state)
    {
        setObjectName(u"pickupSecurityCode"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto *labelRow = new QHBoxLayout;
        labelRow->addWidget(new VelkaroText(localizedText(u"securityCode", u"Security Code"_s), VelkaroText::inkStyle(13, 600, 0.6)), 1);
        auto *copyGlyph = new VelkaroIconView(pickupCopyIcon, 18);
        m_copy = new VelkaroTap(copyGlyph);
        m_copy->setObjectName(u"pickupCopyCode"_s);
        m_copy->setPressScale(0.97);
        // Reads the code at the moment of the tap, so a code replaced since the sheet opened is
        // copied in its current form. The tap target is hidden while there is no code, which keeps
        // the placeholder off the clipboard.
        m_copy->setOnTap([this] {
            if (!m_state)
                return;
            QGuiApplication::clipboard()->setText(m_state->_securityCode);
            TopNotification::success(this, localizedText(u"Sicherheitscode kopiert", u"Sicherheitscode kopiert"_s));
        });
        labelRow->addWidget(m_copy);
        column->addLayout(labelRow);
        m_code = new VelkaroText({}, VelkaroText::inkStyle(40, 800, 1, 8));
        m_code->setObjectName(u"pickupSecurityCodeText"_s);
        m_code->setAlignment(Qt::AlignCenter);
        column->addWidget(m_code);
        m_spinner = new PenviraLoadingIndicator(24);
        column->addWidget(m_spinner, 0, Qt::AlignCenter);
        column->addWidget(new VelkaroText(localizedText(u"matchCodeWithRavevidi", u"Match this code with business"_s),
                                          VelkaroText::inkStyle(12, 500, 0.55)),
                          0, Qt::AlignCenter);
        connect(&state, &NavigationModalState::changed, this, &PickupCodeBox::follow);
        // Needed once by hand: the code may have arrived before this box existed, and then no
        // further change would come to show it.
        follow();
    }

private:
    // Runs on every change of the state, so it sets text and visibility afresh each time and keeps
    // no memory of the previous code.
    void follow()
    {
        if (!m_state)
            return;
        const QString &code = m_state->_securityCode;
        // An empty code and the loading placeholder both count as not yet there. For either one
        // the spinner shows and the text is cleared; any other string replaces the spinner with
        // the code and its copy button.
        const bool shown = !code.isEmpty() && code != StopCodes::loadingPlaceholder;
        m_code->setText(shown ? code : QString());
        m_code->setVisible(shown);
        m_spinner->setVisible(!shown);
        m_copy->setVisible(shown);
    }

    QPointer<NavigationModalState> m_state;
    VelkaroText *m_code;
    PenviraLoadingIndicator *m_spinner;
    VelkaroTap *m_copy;
};

// The scan phase's status and, while waiting or loading, its timer card (which ticks itself).
void pickupSheetCards(QVBoxLayout *column, NavigationModalState &state, bool light)
{
    // The phase is read once, when the sheet is composed. "waiting" gives the status card and the
    // waiting time, "loading" the status card and the loading timer, and another phase the status
    // card alone.
    column->addWidget(StopSheetCards::scanPhaseStatusCard(state, light, false));
    if (state._scanPhase == "waiting"_L1)
        column->addWidget(StopSheetCards::waitingTimeCard(state, light));
    else if (state._scanPhase == "loading"_L1)
        column->addWidget(StopSheetCards::loadingTimerCard(state, light));
}

// The pickup sheet, composed when it opens: the scan phase of that moment names its steps.
QWidget *buildPickupSheet(NavigationModal &screen, NavigationModalState &state)
{
    // The index is checked at both ends before it is used below. With three orders, 0 to 2 select
    // a stop of the batch, while -1 or 3 falls back to the state's single order.
    const bool inBatch = state._isMultiOrderMode && state._currentPickupIndex >= 0
                         && state._currentPickupIndex < state._allOrders.size();
    const DriverOrderRef stop = inBatch ? state._allOrders.at(state._currentPickupIndex) : state.order;
    // Without a stop the object is empty, so the lookups below find nothing and their boxes are
    // left out, with no further null checks needed.
    const QJsonObject stopFields = stop ? stop->fields() : QJsonObject();
    const QString idText = stop ? stop->idText() : QString();
    const QString orderNumber = idText.isEmpty() ? u"N/A"_s : idText;
    const bool light = AppSettings::instance().isLightMode(&screen);
    // Decides the wording of the subtitle, hint and button for as long as this sheet lives. Any
    // phase other than "waiting" is worded as check-out; a later phase needs a newly built sheet.
    const bool waiting = state._scanPhase == "waiting"_L1;
    // The field may come under either spelling. The camel-case key wins, and the underscore one is
    // read when the first gives no text.
    QString instruction = StopCodes::valueText(stopFields.value("loadingInstruction"_L1));
    if (instruction.isEmpty())
        instruction = StopCodes::valueText(stopFields.value("loading_instruction"_L1));
    const QString department = StopCodes::departmentOf(stopFields).value_or(QString());

    auto *sheet = new QWidget;
    sheet->setObjectName(u"pickupSheet"_s);
    auto *outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(20, 8, 20, 20);
    outer->setSpacing(12);
    outer->addWidget(new DragHandle, 0, Qt::AlignHCenter);

    auto *titleRow = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new VelkaroText(localizedText(u"pickupConfirmation", u"Pickup Confirmation"_s), VelkaroText::inkStyle(20, 700)));
    auto *subtitle = new VelkaroText(waiting ? u"Ready for check-in"_s : u"Ready for check-out"_s, VelkaroText::inkStyle(13, 500, 0.55));
    subtitle->setObjectName(u"pickupSheetSubtitle"_s);
    titles->addWidget(subtitle);
    titleRow->addLayout(titles, 1);
    auto *pillText = new VelkaroText(localizedText(u"orderNumber", u"Order #"_s) + orderNumber, pickupColoured(12, 700, Qt::white));
    pillText->setObjectName(u"pickupSheetOrder"_s);
    auto *pill = new VelkaroCard(pillText);
    pill->setColor(AccentColors::green);
    pill->setBorderRadius(12);
    pill->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(pill, 0, Qt::AlignTop);
    outer->addLayout(titleRow);

    // Just the middle part scrolls. The title row above and the two buttons below belong to the
    // outer column, so they stay in view however long the instructions are.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body take the width of the viewport, which the wrapping texts need to break their
    // lines at the right place.
    scroll->setWidgetResizable(true);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (!instruction.isEmpty()) {
        auto *text = new VelkaroText(instruction, VelkaroText::inkStyle(14, 500));
        text->setWordWrap(true);
        column->addWidget(pickupNoteBox(AccentColors::orange, VelkaroIcons::warning, u"Operator Instructions"_s, text, u"pickupInstructions"_s));
    }
    if (!department.isEmpty()) {
        auto *text = new VelkaroText(department.toUpper(), pickupColoured(26, 800, light ? AccentColors::green800 : AccentColors::green300));
        text->setObjectName(u"pickupDepartmentText"_s);
        text->setWordWrap(true);
        column->addWidget(pickupNoteBox(AccentColors::green, Guidance::Icons::shoppingBag, u"Pickup department"_s, text, u"pickupDepartment"_s));
    }
    column->addWidget(new VelkaroText(localizedText(u"scanRavevidiQrCode", u"Scan business QR code"_s), VelkaroText::inkStyle(15, 600)));
    pickupSheetCards(column, state, light);
    // Unlike the texts around it, this box stays connected to the state and updates itself while
    // the sheet is open.
    column->addWidget(VelkaroCard::elevated(16, new PickupCodeBox(state)));
    column->addWidget(StopSheetCards::vehicleSectionCard(stopFields, light));
    auto *hintBody = new VelkaroText(waiting ? u"Scan business QR code now"_s : u"Scan business QR code again"_s, VelkaroText::inkStyle(13, 500, 0.7));
    column->addWidget(pickupNoteBox(AccentColors::green, Guidance::Icons::qrScanner, waiting ? u"Scan check-in"_s : u"Scan check-out"_s,
                                    hintBody, u"pickupScanHint"_s));
    // Takes up the spare height when the content is shorter than the viewport, so the cards stay
    // together at the top.
    column->addStretch(1);
    scroll->setWidget(body);
    // The stretch gives the scroll area the height that the fixed rows leave over.
    outer->addWidget(scroll, 1);

    // The button can be pressed after the state has gone, so it holds a weak pointer and then does
    // nothing.
    QPointer<NavigationModalState> guard(&state);
    // Passes the request to the state, which opens the scanner through its own hook; the button
    // does not close this sheet itself.
    auto *scan = new VelkaroButton(waiting ? u"Scan check-in"_s : u"Scan check-out"_s, [guard] {
        if (guard)
            guard->_showQRCodeScanner();
    });
    scan->setObjectName(u"pickupScan"_s);
    scan->setIcon(Guidance::Icons::qrScanner);
    scan->setButtonWidth(VelkaroButton::fullWidth);
    outer->addWidget(scan);
    // The plain pointer is enough here because the button lives inside the sheet and cannot
    // outlast it.
    auto *close = new VelkaroButton(localizedText(u"close", u"Close"_s), [sheet] { VelkaroBottomSheet::close(sheet); });
    close->setObjectName(u"pickupClose"_s);
    close->setSecondary(true);
    close->setButtonWidth(VelkaroButton::fullWidth);
    outer->addWidget(close);
    return sheet;
}

// Finishes when the pickup sheet has closed, which is what the state waits for before it goes on.
// The pointers are taken by value because the coroutine keeps them while it is suspended, after
// the caller's own variables may have ended.
QCoro::Task<void> runPickupSheet(QPointer<NavigationModal> screen, QPointer<PickupSheetHandles> handles)
{
    if (!screen || !screen->state())
        co_return;
    QWidget *sheet = buildPickupSheet(*screen, *screen->state());
    // Recorded before the sheet is shown, so the screen's destructor can close it from the first
    // moment it is up.
    if (handles)
        handles->pickupSheet = sheet;
    SheetOptions options;
    // Leaves a strip of the screen visible above a tall sheet: a window 800 high allows 752. A
    // screen without a window keeps the default options.
    if (const QWidget *window = screen->window())
        options.maxHeight = window->height() * 0.94;
    // Nothing after the wait touches the screen or the state, so either may disappear while the
    // sheet is open.
    co_await VelkaroBottomSheet::show(screen, sheet, options);
}

// Ties the scanner sheet to the state: values flow from the state into the overlay, the close
// control flows back through onReady, and detected codes go straight to `onDetect`. The task ends
// once the sheet has closed.
QCoro::Task<void> runScannerSheet(QPointer<NavigationModal> screen, QPointer<PickupSheetHandles> handles, QPointer<QrScanner> scanner,
                                  std::function<void(const QString &)> onDetect)
{
    // Returning here completes the task at once, so a caller waiting for the scanner does not hang
    // when the screen or the scanner is missing.
    if (!screen || !scanner)
        co_return;
    QPointer<NavigationModalState> state(screen->state());
    auto *overlay = new QrScannerOverlay;
    // The overlay follows the state: its two observables and its success animation.
    auto follow = [overlay, state] {
        if (!state)
            return;
        // Either observable may be absent, so each is tested by itself and the other still updates
        // the overlay.
        if (state->_scanProcessingNotifier)
            overlay->setValidating(state->_scanProcessingNotifier->value());
        if (state->_scanMessageNotifier)
            overlay->setStatusMessage(state->_scanMessageNotifier->value());
    };
    // The overlay is the context of these connections, so they end when it is deleted and `follow`
    // does not run on a dead overlay.
    if (state && state->_scanProcessingNotifier)
        QObject::connect(state->_scanProcessingNotifier.get(), &DriverSignal::changed, overlay, follow);
    if (state && state->_scanMessageNotifier)
        QObject::connect(state->_scanMessageNotifier.get(), &DriverSignal::changed, overlay, follow);
    if (state && state->_scanSuccessController) {
        // The overlay owns a separate success animation, which has to be steered to match the
        // state's. Starts and resets are carried over here, and the frames between are left to the
        // overlay's own run.
        QObject::connect(state->_scanSuccessController, &QAbstractAnimation::stateChanged, overlay,
                         [overlay, controller = QPointer<QVariantAnimation>(state->_scanSuccessController)] {
                             if (!controller)
                                 return;
                             QVariantAnimation *own = overlay->scanSuccessController();
                             // start() after setting the direction plays the overlay's animation
                             // forward whenever the state's begins to run.
                             if (controller->state() == QAbstractAnimation::Running) {
                                 own->setDirection(QAbstractAnimation::Forward);
                                 own->start();
                             } else if (controller->currentTime() == 0) {
                                 // Stopped at time 0 means the state rewound its animation, so the
                                 // overlay is rewound too. An animation that ran to its end also
                                 // stops, but at its full duration; it falls through here and the
                                 // success picture stays visible.
                                 own->stop();
                                 own->setCurrentTime(0);
                             }
                         });
    }
    // The signals report later changes only, so the values present at opening have to be copied in
    // once.
    follow();
    // Named, not a temporary of the awaited call: its captures are released exactly once.
    std::function<void(const QrScannerSheetControls &)> onReady = [state, handles](const QrScannerSheetControls &controls) {
        // The close control goes to two holders: the state uses it to end the scan, and the
        // handles use it when the screen goes while the scanner is still up.
        if (state)
            state->_closeScannerSheet = controls.close;
        if (handles)
            handles->closeScanner = controls.close;
    };
    const RouteFuture closed = showQRScannerSheet(screen, scanner, overlay, std::move(onDetect), std::move(onReady));
    co_await closed;
    // Both the screen and its handles may have gone during the wait, so the pointer is tested
    // again. Emptying the function keeps the destructor from closing a scanner that has already
    // ended.
    if (handles)
        handles->closeScanner = {};
    // Deferred to the event loop, so the overlay is not destroyed in the middle of the call that
    // resumed this coroutine.
    overlay->deleteLater();
}

// Shows the sheet without reporting back: the state is not told when the driver closes it, unlike
// with the pickup and scanner sheets.
void showPickupCameraError(NavigationModal &screen, PickupSheetHandles *handles, const QString &description)
{
    // The pointer empties when the earlier sheet is destroyed, so the next camera error can be
    // shown after that. Without handles there is no record and the check is skipped.
    if (handles && handles->errorSheet)
        return;   // one at a time
    auto *sheet = new QWidget;
    sheet->setObjectName(u"cameraErrorSheet"_s);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(12);
    column->addWidget(new DragHandle, 0, Qt::AlignHCenter);
    auto *titleRow = new QHBoxLayout;
    auto *glyph = new VelkaroIconView(pickupCameraIcon, 24);
    glyph->setColor(AccentColors::systemRed);
    titleRow->addWidget(glyph);
    titleRow->addWidget(new VelkaroText(localizedText(u"cameraError", u"Camera Error"_s), VelkaroText::inkStyle(18, 700)), 1);
    column->addLayout(titleRow);
    // The general advice comes first, and the description of the failure follows after a blank
    // line.
    auto *text = new VelkaroText(localizedText(u"failedToOpenCameraCheckPermissions",
                                               u"Failed to open camera. Please check camera permissions in Settings."_s)
                                     + u"\n\n"_s + description,
                                 VelkaroText::inkStyle(14, 500, 0.75));
    text->setObjectName(u"cameraErrorText"_s);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto *ok = new VelkaroButton(localizedText(u"ok", u"OK"_s), [sheet] { VelkaroBottomSheet::close(sheet); });
    ok->setObjectName(u"cameraErrorOk"_s);
    ok->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(ok);
    // Stored before the sheet is shown, so a second error arriving right after this one already
    // finds it.
    if (handles)
        handles->errorSheet = sheet;
    VelkaroBottomSheet::show(&screen, sheet);
}

// The panel over the Arrived button while the driver shows the code.
class PickupCodePanel final : public QWidget {
public:
    // Creates the labels and the fade effect before the connections and the first follow(),
    // because follow() and animate() use them without null checks.
    PickupCodePanel(NavigationModalState &state, QWidget *parent = nullptr) : QWidget(parent), m_state(&state)
    {
        setObjectName(u"securityCodePanel"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        m_code = new VelkaroText({}, VelkaroText::inkStyle(44, 800, 1, 10));
        m_code->setObjectName(u"securityCodePanelCode"_s);
        m_code->setAlignment(Qt::AlignCenter);
        column->addWidget(m_code);
        auto *countdown = new QHBoxLayout;
        countdown->addStretch(1);
        countdown->addWidget(new PenviraLoadingIndicator(14));
        m_countdown = new VelkaroText({}, VelkaroText::inkStyle(12, 500, 0.45));
        countdown->addWidget(m_countdown);
        countdown->addStretch(1);
        column->addLayout(countdown);
        QPointer<NavigationModalState> guard(&state);
        auto *open = new VelkaroButton(localizedText(u"openQrScanner", u"Open QR Scanner"_s), [guard] {
            if (guard)
                guard->_showQRCodeScanner();
        });
        open->setObjectName(u"securityCodePanelScan"_s);
        open->setIcon(Guidance::Icons::qrScanner);
        column->addWidget(open, 0, Qt::AlignHCenter);
        // The effect sits on the panel itself, so code, countdown and button fade as one. The
        // panel takes ownership of it.
        m_fade = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(m_fade);
        connect(&state, &NavigationModalState::changed, this, &PickupCodePanel::follow);
        // The controller is optional. With one, every step of it updates the opacity; without one,
        // the panel appears at full opacity.
        if (state._securityCodePanelController)
            connect(state._securityCodePanelController, &QVariantAnimation::valueChanged, this, &PickupCodePanel::animate);
        follow();
    }

private:
    // Called for every change of the state, countdown ticks included, so it must be harmless to
    // repeat while the panel is already showing.
    void follow()
    {
        if (!m_state)
            return;
        const bool shown = m_state->_showSecurityCode;
        m_code->setText(m_state->_securityCode);
        m_countdown->setText(localizedText(u"scannerOpensIn", u"Opens in"_s) + u" "_s + QString::number(m_state->_scannerCountdown));
        // Compares with the visibility before setVisible() below, which marks the step from hidden
        // to shown. Once the panel is visible, ticks such as 3, 2, 1 change the text without
        // restarting the fade; moving this after setVisible() would stop the fade from ever
        // starting here.
        if (shown && !isVisible() && m_state->_securityCodePanelController) {
            m_state->_securityCodePanelController->stop();
            // Rewound by hand so that a panel shown a second time fades in from the start and not
            // from where the last run ended.
            m_state->_securityCodePanelController->setCurrentTime(0);
            m_state->_securityCodePanelController->start();
        }
        setVisible(shown);
        // Applies the opacity that belongs to the current time, so the panel does not keep the
        // value left from an earlier showing.
        animate();
    }
    void animate()
    {
        if (m_state)
            m_fade->setOpacity(m_state->_securityCodePanelController ? m_state->_securityCodeFadeAnimation() : 1.0);
    }

    QPointer<NavigationModalState> m_state;
    VelkaroText *m_code;
    VelkaroText *m_countdown;
    QGraphicsOpacityEffect *m_fade;
};

// "Resume Scan" while the stop waits for its check-out and no sheet or scanner is up.
class PickupResumeButton final : public VelkaroButton {
public:
    // Starts with the visibility the state calls for and afterwards follows its changes, so the
    // screen that places the button need not show or hide it.
    explicit PickupResumeButton(NavigationModalState &state) : m_state(&state)
    {
        setObjectName(u"resumeScanButton"_s);
        setLabel(localizedText(u"resumeScan", u"Resume Scan"_s));
        setIcon(pickupSheetIcon);
        setButtonWidth(VelkaroButton::fullWidth);
        // Leaves it to the state to choose which sheet to open again; the button knows nothing of
        // the stop.
        setOnPressed([this] {
            if (m_state)
                m_state->_reopenActiveScanBottomSheet();
        });
        connect(&state, &NavigationModalState::changed, this, &PickupResumeButton::follow);
        follow();
    }

private:
    void follow()
    {
        if (!m_state)
            return;
        const NavigationModalState &s = *m_state;
        // Every condition has to hold. In the "loading" phase with the pickup sheet open the
        // button stays hidden, and it appears with the change that reports the sheet closed. The
        // delivery sheet counts too, so the button does not show behind either one.
        setVisible(s._scanPhase == "loading"_L1 && !s._showQRScanner && !s._showSecurityCode && !s._isPickupSheetOpen
                   && !s._isDeliverySheetOpen);
    }

    QPointer<NavigationModalState> m_state;
};

} // namespace

// Returned without a parent, so the caller has to place it. The panel works from the state alone,
// which is why the screen is not used.
QWidget *NavigationStopViews::securityCodePanel(NavigationModal &, NavigationModalState &state)
{
    return new PickupCodePanel(state);
}

QWidget *NavigationStopViews::resumeScanButton(NavigationModal &, NavigationModalState &state)
{
    return new PickupResumeButton(state);
}

// Gives the state its three ways to open a sheet. The functions hold weak pointers to the screen
// and the handles, so storing them in the state keeps neither alive, and a call after the screen
// has gone opens nothing.
void NavigationStopViews::installPickupSheets(NavigationModal &screen, NavigationModalState &state)
{
    QPointer<NavigationModal> view(&screen);
    // Parenting the handles to the screen is what closes open sheets with it: the screen deletes
    // its children, and the destructor of the handles does the rest.
    QPointer<PickupSheetHandles> handles(new PickupSheetHandles(&screen));
    state.showPickupSheet = [view, handles] { return runPickupSheet(view, handles); };
    state.showScannerSheet = [view, handles](QrScanner *scanner, std::function<void(const QString &)> onDetect) {
        // The plain scanner pointer is wrapped at once, so the coroutine can tell later whether
        // the scanner still exists.
        return runScannerSheet(view, handles, QPointer<QrScanner>(scanner), std::move(onDetect));
    };
    state.showCameraErrorSheet = [view, handles](const QString &description) {
        // The camera may fail after the screen has gone, and then there is no place to show the
        // error.
        if (view)
            showPickupCameraError(*view, handles, description);
    };
}
