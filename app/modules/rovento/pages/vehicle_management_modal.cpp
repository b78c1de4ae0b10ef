/*
 * Runs the driver's vehicle list sheet and its hand-over to the add and edit wizard.
 * _showVehicleManagementModal() hides the page's header, raises the shell's flag and shows the
 * sheet; the sheet's state loads the vehicles, and each changed signal makes rebuild() replace the
 * whole body. Card buttons act by list index, either on the state or through handOver(), which
 * copies what the wizard needs, closes this sheet and opens the wizard shortly after.
 * g_vehicleSubSheetOpen links the two closings: while it is set, the list's close callback
 * restores nothing and the wizard's callback does it instead.
 */
#include "modules/rovento/pages/vehicle_management_modal.h"

#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/account/driver_account_sections.h"
#include "modules/rovento/pages/add_vehicle_modal.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "modules/rovento/shell/driver_signals.h"
#include "modules/rovento/vehicles/vehicle_management_state.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"
#include "utils/wagon_catalog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr VelkaroIcon vehicleListCarIcon{0xe531};
constexpr VelkaroIcon vehicleListStar{0xe838};
constexpr VelkaroIcon vehicleListStarOutline{0xe83a};
constexpr VelkaroIcon vehicleListBinIcon{0xe872};
constexpr VelkaroIcon vehicleListPlus{0xe145};

// Set from a hand-over to the wizard until that wizard closes, so that the closing list sheet
// leaves the page's header and the shell's flag alone.
bool g_vehicleSubSheetOpen = false;

// Falls back to the key itself when the context has no localizations, so a missing lookup shows as
// a raw key rather than as blank text.
QString vehicleListTr(const QWidget *context, QStringView key)
{
    if (const AppLocalizations *lookup = AppLocalizations::of(context))
        return lookup->tr(key);
    return key.toString();
}

VelkaroText *vehicleListText(const QString &text, qreal size, int weight, qreal opacity, QWidget *parent)
{
    return new VelkaroText(text, VelkaroText::inkStyle(size, weight, opacity), parent);
}

// The save outlives both sheets; its banner goes to the page, else to whatever window is
// active when the outcome is known.
QCoro::Task<void> saveAndReport(QJsonObject vehicle, VehicleManagementModalState::SaveContext context,
                                QPointer<QWidget> where)
{
    // All three parameters are taken by value, so they live in the coroutine's own frame and are
    // still there after the co_await, when the caller has long returned.
    const VehicleManagementModalState::SaveBanner banner =
        co_await VehicleManagementModalState::_saveVehicleToDatabase(std::move(vehicle), std::move(context));
    // Looked at only after the wait, since the page may have gone while the save was running.
    const QWidget *shownOn = where ? where.data() : QApplication::activeWindow();
    TopNotification::show(shownOn, banner.message, banner.type);
}

void showVehicleList(RoventoAccountPage &page)
{
    VehicleManagementModal::_showVehicleManagementModal(page, page.isLight());
}

// A namespace-scope object: its construction ties the sheet's key to showVehicleList, so the
// account page can open the list without calling this class by name.
const DriverAccountSheetRegistration vehicleListSheet(DriverAccountSheets::vehicleManagement, showVehicleList);

} // namespace

// One flag for the whole program, not one per sheet, which is why the method can be static.
bool VehicleManagementModal::isVehicleSubSheetOpen()
{
    return g_vehicleSubSheetOpen;
}

void VehicleManagementModal::_showVehicleManagementModal(RoventoAccountPage &page, bool isLight)
{
    RoventoAccountPageState *pageState = page.state();
    DriverSignals::bottomSheetOpenNotifier().set(true);
    // Starts each list afresh: a flag still set from before would make this sheet's closing skip
    // the header and the shell's flag.
    g_vehicleSubSheetOpen = false;
    pageState->_hideHeader();
    // The callbacks below can run after the page's state has gone, so they hold a guarded pointer
    // and check it.
    QPointer<RoventoAccountPageState> target(pageState);
    // Writes the vehicle into the page's own user data, then emits changed so that the page
    // redraws with it. Without user data there is nothing to update and nothing is emitted.
    const auto onVehicleUpdated = [target](const QJsonObject &vehicle) {
        if (target && target->_userData) {
            target->_userData->insert(u"vehicle"_s, vehicle);
            emit target->changed();
        }
    };
    const std::optional<QJsonObject> data =
        pageState->_userData ? std::optional(pageState->_userData->json()) : std::nullopt;
    auto *modal = new VehicleManagementModal(isLight, data, onVehicleUpdated);
    // Set after construction, because the constructor does not take the page; handOver() needs it
    // later to open the wizard from there.
    modal->m_opener = &page;
    SheetOptions options;
    // A window 900 high gives the sheet at most 720. The lower bound of 1 keeps the limit above
    // zero for a window that has no height yet.
    options.maxHeight = qMax(1, page.window()->height()) * 0.8;
    const RouteFuture closed = VelkaroBottomSheet::show(&page, modal, options);
    // Bound to the notifier rather than to the page or the sheet, so the shell's flag is lowered
    // even if both have gone.
    closed.then(&DriverSignals::bottomSheetOpenNotifier(), [target](const QVariant &) {
        // A wizard is taking over: header and flag stay as they are until its own close callback
        // in handOver().
        if (g_vehicleSubSheetOpen)
            return;
        DriverSignals::bottomSheetOpenNotifier().set(false);
        if (target)
            target->_showHeader();
    });
}

VehicleManagementModal::VehicleManagementModal(bool isLight, std::optional<QJsonObject> userData,
                                               std::function<void(const QJsonObject &)> onVehicleUpdated,
                                               QWidget *parent)
    : QWidget(parent), m_isLight(isLight),
      m_state(new VehicleManagementModalState(std::move(userData), std::move(onVehicleUpdated), this))
{
    setObjectName(u"vehicleManagement"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new VelkaroIconView(vehicleListCarIcon, 22, this));
    header->addWidget(vehicleListText(vehicleListTr(this, u"vehicleManagement"), 22, 700, 1, this), 1);
    VelkaroButton *plus = VelkaroButton::icon(vehicleListPlus, [this] { _addNewVehicle(); }, this);
    plus->setObjectName(u"addVehicleButton"_s);
    header->addWidget(plus);
    column->addLayout(header);
    column->addSpacing(24);

    auto *scroll = new QScrollArea(this);
    // Lets the body grow to the visible area; without it the stretches in rebuild() would have no
    // spare height with which to centre the spinner and the empty hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget(scroll);
    m_bodyColumn = new QVBoxLayout(m_body);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    m_bodyColumn->setSpacing(0);
    scroll->setWidget(m_body);
    column->addWidget(scroll, 1);

    m_state->setLocalizations(AppLocalizations::of(parent));
    connect(m_state, &VehicleManagementModalState::changed, this, &VehicleManagementModal::rebuild);
    // Notices appear over this sheet, while the outcome of a wizard's save goes through
    // saveAndReport(), as the sheet is closed by then.
    connect(m_state, &VehicleManagementModalState::notice, this, [this](NotificationType type, const QString &message) {
        TopNotification::show(this, message, type);
    });
    // The signals are connected before this point so that nothing the load reports is missed, and
    // the first body is drawn before loading starts.
    rebuild();
    m_state->_loadVehicles();
}

// Clears the body and builds one of three: the spinner, the empty hint or the cards. Nothing is
// reused, so card indices match the list as it stands at this call.
void VehicleManagementModal::rebuild()
{
    while (QLayoutItem *item = m_bodyColumn->takeAt(0)) {
        // The deletion is deferred because the rebuild may have been set off by a button inside
        // one of these widgets, whose click is still being handled.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        // takeAt() hands over the item, and deleting an item does not delete its widget, so both
        // need their own clean-up. Stretches have no widget and end here.
        delete item;
    }
    // Checked before the empty list, which would otherwise show the "no vehicles" hint while the
    // first load is still running.
    if (m_state->_isLoading) {
        auto *spinner = new PenviraLoadingIndicator(80, m_body);
        spinner->setObjectName(u"vehicleListLoading"_s);
        m_bodyColumn->addStretch(1);
        m_bodyColumn->addWidget(spinner, 0, Qt::AlignHCenter);
        m_bodyColumn->addStretch(1);
        return;
    }
    if (m_state->_vehicles.isEmpty()) {
        auto *empty = new QWidget(m_body);
        empty->setObjectName(u"vehicleListEmpty"_s);
        auto *emptyColumn = new QVBoxLayout(empty);
        auto *icon = new VelkaroIconView(vehicleListCarIcon, 64, empty);
        icon->setColor(VelkaroTheme::inkAt(this, 0.2));
        emptyColumn->addWidget(icon, 0, Qt::AlignHCenter);
        emptyColumn->addSpacing(16);
        VelkaroText *title = vehicleListText(vehicleListTr(this, u"noVehiclesAddedYet"), 17, 600, 1, empty);
        title->setAlignment(Qt::AlignHCenter);
        emptyColumn->addWidget(title);
        emptyColumn->addSpacing(6);
        VelkaroText *hint = vehicleListText(vehicleListTr(this, u"addFirstVehicle"), 14, 400, 0.6, empty);
        hint->setAlignment(Qt::AlignHCenter);
        hint->setWordWrap(true);
        emptyColumn->addWidget(hint);
        m_bodyColumn->addStretch(1);
        m_bodyColumn->addWidget(empty);
        m_bodyColumn->addStretch(1);
        return;
    }
    for (qsizetype index = 0; index < m_state->_vehicles.size(); ++index) {
        // Dividers go only between cards: three vehicles get two.
        if (index > 0)
            m_bodyColumn->addWidget(new VelkaroDivider(m_body));
        m_bodyColumn->addWidget(_buildVehicleCard(index));
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    m_bodyColumn->addStretch(1);
}

// Builds the card for one position in the state's list. The record is read by reference during
// this call only; the buttons capture the index instead, because the list may be replaced while
// the card is on screen.
QWidget *VehicleManagementModal::_buildVehicleCard(qsizetype index)
{
    const VehicleRecord &vehicle = m_state->_vehicles.at(index);
    const QString make = vehicle.makeWithAlias().value_or(vehicleListTr(this, u"unknown"));
    const QString model = vehicle.modelWithAlias().value_or(vehicleListTr(this, u"vehicle"));
    const QString year = vehicle.yearWithAlias().value_or(vehicleListTr(this, u"naValue"));
    const QString plate = vehicle.plateWithAlias().value_or(vehicleListTr(this, u"naValue"));
    const QString type = vehicle.typeWithAlias().value_or(QString());
    const bool primary = vehicle.isPrimary();

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *star = new VelkaroIconView(primary ? vehicleListStar : vehicleListStarOutline, 20, content);
    star->setObjectName(u"vehicleStar"_s);
    star->setColor(primary ? AccentColors::greenA700 : VelkaroTheme::inkAt(this, 0.7));
    star->setProperty("primary", primary);
    titleRow->addWidget(star);
    VelkaroText *title = vehicleListText(year + u' ' + make + u' ' + model, 16, 600, 1, content);
    title->setObjectName(u"vehicleTitle"_s);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    // Collected first and joined afterwards, so absent parts leave no stray separator. The plate
    // is always there: a vehicle that is not primary and has no type shows the plate alone.
    QStringList parts;
    if (primary)
        parts.append(u"⭐ "_s + vehicleListTr(this, u"activeToday"));
    if (!type.isEmpty())
        parts.append(wagonLabelFromType(type, AppLocalizations::of(this)));
    parts.append(vehicleListTr(this, u"licensePlateLabel") + u": "_s + plate);
    VelkaroText *details = vehicleListText(parts.join(u" · "_s), 13, 400, 0.6, content);
    details->setObjectName(u"vehicleDetails"_s);
    details->setWordWrap(true);
    column->addWidget(details);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    QPointer<VehicleManagementModalState> state(m_state);
    // A vehicle that is already primary gets an empty callback, as there is nothing left to set;
    // its button only names the status.
    auto *primaryButton = new VelkaroButton(
        primary ? u"Primary"_s : u"Set Primary"_s,
        primary ? std::function<void()>() : std::function<void()>([state, index] {
            if (state)
                state->_setMainVehicle(index);
        }),
        content);
    primaryButton->setObjectName(u"setPrimaryButton"_s);
    auto *edit = new VelkaroButton(vehicleListTr(this, u"edit"), [this, index] { _editVehicle(index); }, content);
    edit->setObjectName(u"editVehicleButton"_s);
    auto *remove = new VelkaroButton(vehicleListTr(this, u"delete"),
                                     [this, index] { _showDeleteVehicleConfirmation(index); }, content);
    remove->setObjectName(u"deleteVehicleButton"_s);
    for (VelkaroButton *button : {primaryButton, edit, remove}) {
        button->setButtonHeight(36);
        // On the primary vehicle's card the first button alone is not secondary; on the other
        // cards all three are.
        button->setSecondary(button != primaryButton || !primary);
        button->setButtonWidth(VelkaroButton::fullWidth);
        buttons->addWidget(button, 1);
    }
    column->addLayout(buttons);
    auto *card = new VelkaroCard(content, m_body);
    card->setObjectName(u"vehicleCard_"_s + QString::number(index));
    return card;
}

// Opens the question as a further sheet over the list. The index is fixed when the question opens,
// and neither button captures this, only guarded pointers and that index.
void VehicleManagementModal::_showDeleteVehicleConfirmation(qsizetype index)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(u"deleteVehicleConfirmation"_s);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(new VelkaroIconView(vehicleListBinIcon, 22, sheet));
    titleRow->addWidget(vehicleListText(vehicleListTr(this, u"deleteVehicleQuestion"), 22, 700, 1, sheet), 1);
    column->addLayout(titleRow);
    column->addSpacing(24);
    VelkaroText *question = vehicleListText(vehicleListTr(this, u"deleteVehicleConfirm"), 15, 400, 1, sheet);
    question->setWordWrap(true);
    question->setAlignment(Qt::AlignHCenter);
    column->addWidget(question);
    column->addSpacing(30);
    QPointer<VehicleManagementModalState> state(m_state);
    QPointer<QWidget> confirmation(sheet);
    auto *confirm = new VelkaroButton(vehicleListTr(this, u"deleteVehicle"), [state, confirmation, index] {
        Platform::haptics().mediumImpact();
        // Closes the question before the deletion starts, so the button cannot be pressed again
        // while it runs.
        if (confirmation)
            VelkaroBottomSheet::close(confirmation);
        if (state)
            state->_deleteVehicleFromDatabase(index);
    }, sheet);
    confirm->setObjectName(u"confirmDeleteVehicle"_s);
    confirm->setDestructive(true);
    confirm->setButtonHeight(48);
    confirm->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(confirm);
    column->addSpacing(12);
    auto *cancel = new VelkaroButton(vehicleListTr(this, u"cancel"), [confirmation] {
        Platform::haptics().lightImpact();
        if (confirmation)
            VelkaroBottomSheet::close(confirmation);
    }, sheet);
    cancel->setObjectName(u"cancelDeleteVehicle"_s);
    cancel->setSecondary(true);
    cancel->setButtonHeight(48);
    cancel->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(cancel);
    // The list stays open underneath, so g_vehicleSubSheetOpen is left alone, unlike in a
    // hand-over to the wizard.
    VelkaroBottomSheet::show(this, sheet);
}

// Ignores an index outside the list: with two vehicles 0 and 1 pass, while -1 and 2 do nothing.
// The check comes first because handOver() would already have set the flags and closed the sheet.
void VehicleManagementModal::_editVehicle(qsizetype index)
{
    if (index < 0 || index >= m_state->_vehicles.size())
        return;
    handOver(index);
}

void VehicleManagementModal::_addNewVehicle()
{
    // No index means a new vehicle rather than a change to a listed one.
    handOver(std::nullopt);
}

// Works in a strict order: set the flags, copy everything the wizard and the save need, close this
// sheet, then open the wizard from a timer. Nothing after the close may rely on this object, so
// the later lambdas capture copies and guarded pointers only.
void VehicleManagementModal::handOver(std::optional<qsizetype> index)
{
    // Must be set before the close below, since the list's close callback reads it to decide
    // whether to bring the header back.
    g_vehicleSubSheetOpen = true;
    DriverSignals::bottomSheetOpenNotifier().set(true);
    VehicleManagementModalState::SaveContext context = m_state->saveContext(index);
    // The edited vehicle's fields fill the wizard; when the context holds no edited vehicle it is
    // told there is none.
    const std::optional<QJsonObject> existing =
        context.edited ? std::optional(context.edited->fields()) : std::nullopt;
    const std::optional<QJsonObject> userData = m_state->userData();
    const bool isLight = m_isLight;
    // The wizard opens from where the list was: the page, else the list's window.
    QPointer<QWidget> opener = m_opener ? m_opener : QPointer<QWidget>(window());
    // Stays null when the opener is a plain window, which has no page header to show again.
    QPointer<RoventoAccountPageState> pageState;
    if (auto *page = qobject_cast<RoventoAccountPage *>(opener.data()))
        pageState = page->state();
    VelkaroBottomSheet::close(this);

    // The timer is bound to the notifier, so it still fires after this sheet has been destroyed.
    // The 50 ms pass through the platform clock's scaling first.
    QTimer::singleShot(Platform::clock().scaled(std::chrono::milliseconds(50)), &DriverSignals::bottomSheetOpenNotifier(),
                       [opener, pageState, existing, userData, isLight, context] {
        // The place to open from has gone, so no wizard will ever close and lower the flags; both
        // are reset here instead.
        if (!opener) {
            g_vehicleSubSheetOpen = false;
            DriverSignals::bottomSheetOpenNotifier().set(false);
            return;
        }
        auto *wizard = new AddVehicleModal(isLight, existing, userData, [context, opener](const QJsonObject &vehicle) {
            // The returned task is not awaited: a QCoro task starts running at the call and
            // carries on by itself, so the save does not hold up the wizard.
            saveAndReport(vehicle, context, opener);
        });
        const RouteFuture closed = VelkaroBottomSheet::show(opener, wizard);
        // Ends what the list's opening began. It runs on the wizard's closing and not on the
        // save's outcome, so the header may be back before the banner appears.
        closed.then(&DriverSignals::bottomSheetOpenNotifier(), [pageState](const QVariant &) {
            DriverSignals::bottomSheetOpenNotifier().set(false);
            g_vehicleSubSheetOpen = false;
            if (pageState)
                pageState->_showHeader();
        });
    });
}
