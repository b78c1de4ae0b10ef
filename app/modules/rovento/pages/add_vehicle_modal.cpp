/*
 * Builds and drives a four-step vehicle wizard: one scrolling page with an action bar floating
 * over it. The constructor builds all the steps once, and refresh() shows the one that matches the
 * state's current step. The values live in AddVehicleModalState: fields write into it and call
 * touch(), its changed signal leads to refresh(), and refreshed then makes the widgets read their
 * values again. The state must therefore exist before any step is built. A finished vehicle
 * arrives through the submitted signal, on which submit() closes the sheet and calls the save
 * callback.
 */
#include "modules/rovento/pages/add_vehicle_modal.h"

#include "config/sign_in_config.h"
#include "modules/rovento/vehicles/add_vehicle_state.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "platform/url_opener.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_slider.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"
#include "utils/number_formatters.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr VelkaroIcon wizardCarIcon{0xe531};
constexpr VelkaroIcon wizardCalendarIcon{0xe935};
constexpr VelkaroIcon wizardTypeIcon{0xe1a1};
constexpr VelkaroIcon wizardTicketIcon{0xe638};
constexpr VelkaroIcon wizardChevron{0xe5cc};
constexpr VelkaroIcon wizardChevronDown{0xe313};
constexpr VelkaroIcon wizardRulerIcon{0xf566};

VelkaroText *wizardText(const QString &text, qreal size, int weight, qreal opacity, QWidget *parent)
{
    return new VelkaroText(text, VelkaroText::inkStyle(size, weight, opacity), parent);
}

// The four progress dots with the bars between them: a dot up to the current step is filled.
class WizardStepDots final : public QWidget {
public:
    explicit WizardStepDots(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"stepDots"_s);
        // Four dots of 32 and three bars of 24 give a width of 200. paintEvent relies on these
        // sizes: a step starts at (step - 1) * 56, so step 3 is drawn from x = 112.
        setFixedSize(4 * 32 + 3 * 24, 32);
    }
    void setStep(int step)
    {
        m_step = step;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = VelkaroTheme::inkAt(this, 1);
        const QColor ground = VelkaroTheme::surfaceColor(this);
        for (int step = 1; step <= AddVehicleModalState::stepCount; ++step) {
            const qreal x = (step - 1) * (32 + 24);
            const bool reached = step <= m_step;
            painter.setPen(QPen(primary, 2));
            painter.setBrush(reached ? primary : Qt::transparent);
            painter.drawEllipse(QRectF(x + 1, 1, 30, 30));
            painter.setPen(reached ? ground : primary);
            painter.setFont(VelkaroTheme::font(14, 700));
            painter.drawText(QRectF(x, 0, 32, 32), Qt::AlignCenter, QString::number(step));
            if (step < AddVehicleModalState::stepCount) {
                painter.setPen(Qt::NoPen);
                // The bar behind a dot is filled once its step has been passed, not when it is
                // reached: at step 3 the bars after 1 and 2 are filled and the one after 3 is not.
                painter.setBrush(step < m_step ? primary : ground);
                painter.drawRect(QRectF(x + 32, 15, 24, 2));
            }
        }
    }

private:
    int m_step = 1;
};

// A rounded box that is tinted while `filled` answers true.
class WizardFieldBox final : public QWidget {
public:
    // filled is asked at each paint, so a changed value needs no setter here, only an update(),
    // which the builders' refresh handlers request. An empty callback counts as not filled.
    WizardFieldBox(std::function<bool()> filled, QWidget *parent) : QWidget(parent), m_filled(std::move(filled)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelkaroTheme::inkAt(this, m_filled && m_filled() ? 0.08 : 0.04));
        VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), 20, 20);
    }

private:
    std::function<bool()> m_filled;
};

// The tick square of the two confirmations.
class WizardCheckSquare final : public QWidget {
public:
    // isSet has to hold a function, because paintEvent calls it without testing it first. As in
    // WizardFieldBox, the answer is read at paint time and not stored.
    WizardCheckSquare(std::function<bool()> isSet, QWidget *parent) : QWidget(parent), m_isSet(std::move(isSet))
    {
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool set = m_isSet();
        const QColor ink = VelkaroTheme::inkAt(this, 1);
        painter.setPen(QPen(ink, 2));
        painter.setBrush(set ? ink : Qt::transparent);
        VelkaroPaint::drawRoundedRect(painter, QRectF(1, 1, 22, 22), 6, 6);
        if (set) {
            painter.setPen(QPen(VelkaroTheme::surfaceColor(this), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath tick;
            tick.moveTo(6, 12.5);
            tick.lineTo(10.5, 17);
            tick.lineTo(18, 8);
            painter.drawPath(tick);
        }
    }

private:
    std::function<bool()> m_isSet;
};

// A validator's message; validators run outside any view.
QString wizardMessage(QStringView key)
{
    // Asks for the lookup without naming a widget, and falls back to the key itself when there is
    // none, so a refused value still gets some message.
    if (const AppLocalizations *lookup = AppLocalizations::of())
        return lookup->tr(key);
    return key.toString();
}

void openDriverLegalPage(const QString &fragment)
{
    // The drivers' legal page lives on the host of the deployment's legal pages.
    QUrl url = SignInConfig::termsUrl().adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    // Keeps the scheme and host, replaces the path, and lets the fragment choose the place within
    // the page, such as rovento_terms.
    url.setPath(u"/us/us_legal_app"_s);
    url.setFragment(fragment);
    // Opens only web addresses. If the configured address is empty or has another scheme, the tap
    // does nothing.
    if (url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http"))
        Platform::urlOpener().open(url);
}

} // namespace

// The state is made in the initialiser list with the modal as its parent, because the body needs
// it at once: the step builders keep pointers to the strings inside it. onSave is only stored here
// and is used in submit().
AddVehicleModal::AddVehicleModal(bool isLight, std::optional<QJsonObject> existingVehicle,
                                 std::optional<QJsonObject> userData, SaveCallback onSave, QWidget *parent)
    : QWidget(parent), m_isLight(isLight),
      m_state(new AddVehicleModalState(std::move(existingVehicle), std::move(userData), this)),
      m_onSave(std::move(onSave))
{
    setObjectName(u"addVehicleModal"_s);
    m_state->setLocalizations(AppLocalizations::of(parent));

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"wizardScroll"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(m_scroll);
    auto *column = new QVBoxLayout(content);
    // The large bottom margin lets the last field scroll clear of the action bar, which floats
    // over the page. The bar takes about 88 from the lower edge: a button of 48, margins of 12
    // above and below it, and the gap of 16 from resizeEvent().
    column->setContentsMargins(20, 24, 20, 140);
    column->setSpacing(0);

    auto *badge = new QWidget(content);
    badge->setFixedSize(56, 56);
    badge->setObjectName(u"stepBadge"_s);
    badge->setAutoFillBackground(false);
    m_badge = wizardText(QString(), 24, 700, 1, badge);
    // The badge behind this number is filled with ink, so the digit needs the surface colour. The
    // colour is asked of the widget whenever the style runs, rather than fixed here, so it can
    // follow the theme.
    m_badge->setTextStyle([](const QWidget *context) {
        VelkaroTextStyle style = VelkaroText::inkStyle(24, 700)(context);
        style.color = VelkaroTheme::surfaceColor(context);
        return style;
    });
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setGeometry(0, 0, 56, 56);
    // The badge is a plain QWidget whose ground is painted in eventFilter(); without this filter
    // the number would have no filled shape behind it.
    badge->installEventFilter(this);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    m_title = wizardText(QString(), 24, 700, 1, content);
    m_title->setObjectName(u"stepTitle"_s);
    m_title->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_title);
    m_subtitle = wizardText(QString(), 15, 400, 0.5, content);
    m_subtitle->setObjectName(u"stepSubtitle"_s);
    m_subtitle->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_subtitle);
    column->addSpacing(16);
    auto *dots = new WizardStepDots(content);
    m_dots = dots;
    column->addWidget(dots, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    m_stepLabel = wizardText(QString(), 13, 500, 0.6, content);
    m_stepLabel->setObjectName(u"stepLabel"_s);
    m_stepLabel->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_stepLabel);
    column->addSpacing(24);

    // All four steps are built now and stay in the column; refresh() shows one by its object name.
    // Hidden steps thus keep their widgets and still follow the state.
    for (QWidget *step : {buildIdentityStep(), buildDetailsStep(), buildCapacityStep(), buildDocumentsStep()})
        column->addWidget(step);
    column->addStretch(1);
    m_scroll->setWidget(content);

    // The bar is not part of the outer layout, so it can lie over the scroll area; resizeEvent()
    // gives it its place.
    auto *bar = new QWidget(this);
    bar->setObjectName(u"wizardActionBar"_s);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 12, 12, 12);
    barRow->setSpacing(12);
    m_back = new VelkaroButton(text(u"back"), [this] { m_state->_previousStep(); }, bar);
    m_back->setObjectName(u"wizardBack"_s);
    m_back->setSecondary(true);
    m_back->setButtonHeight(48);
    m_back->setButtonWidth(VelkaroButton::fullWidth);
    barRow->addWidget(m_back, 1);
    // Label, handler and loading mark are all set in refresh(), as they depend on the step and on
    // a running save.
    m_primary = new VelkaroButton(QString(), {}, bar);
    m_primary->setObjectName(u"wizardPrimary"_s);
    m_primary->setButtonHeight(48);
    m_primary->setButtonWidth(VelkaroButton::fullWidth);
    barRow->addWidget(m_primary, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll, 1);
    bar->raise();

    connect(m_state, &AddVehicleModalState::changed, this, &AddVehicleModal::refresh);
    connect(m_state, &AddVehicleModalState::notice, this, [this](NotificationType type, const QString &message) {
        TopNotification::show(this, message, type);
    });
    connect(m_state, &AddVehicleModalState::submitted, this, &AddVehicleModal::submit);
    // Fills the header, the bar and the step widgets from the state for the first time. It comes
    // after the builders, because the fields listen to refreshed and some of them get their text
    // only from it.
    refresh();

    // The first fill runs after the first frame, once, and only while the sheet is still there.
    m_state->_initialDataLoaded = true;
    QPointer<AddVehicleModalState> state(m_state);
    // A zero timer fires once control is back in the event loop, by which time the caller can have
    // placed the sheet. Passing m_state as the context drops the call if the state is destroyed
    // before that.
    QTimer::singleShot(0, m_state, [state] {
        if (state)
            state->_loadInitialData();
    });
}

AddVehicleModal::~AddVehicleModal() = default;

QString AddVehicleModal::text(QStringView key) const
{
    if (const AppLocalizations *lookup = AppLocalizations::of(this))
        return lookup->tr(key);
    return key.toString();
}

// The one place where the modal catches up with its state. It sets its own header and buttons,
// then shows the right step, and emits refreshed near the end so that fields, chips and tiles read
// their values again. It runs for each changed signal, so handlers should do costly work only for
// what differs.
void AddVehicleModal::refresh()
{
    const int step = m_state->_currentStep;
    m_badge->setText(QString::number(step));
    m_title->setText(m_state->_getStepTitle());
    m_subtitle->setText(m_state->_getStepSubtitle());
    static_cast<WizardStepDots *>(m_dots)->setStep(step);
    m_stepLabel->setText(m_state->stepLabel());
    m_back->setVisible(step > 1);
    m_primary->setLabel(m_state->primaryLabel());
    m_primary->setLoading(m_state->_isSaving);
    // An empty handler while a save runs keeps a second tap from calling _nextStep() again.
    if (m_state->_isSaving) {
        m_primary->setOnPressed({});
    } else {
        QPointer<AddVehicleModalState> state(m_state);
        m_primary->setOnPressed([state] {
            if (state)
                state->_nextStep();
        });
    }
    // Only a real change of step switches the content and scrolls to the top; otherwise any change
    // within a step would throw the page back up.
    if (step != m_shownStep) {
        m_shownStep = step;
        // These names must match the object names set in the four builders and stay in step order:
        // index 0 belongs to step 1. A name that is not found is skipped silently, so after a
        // renaming that step would no longer be shown or hidden.
        const QStringList names{u"identityStep"_s, u"detailsStep"_s, u"capacityStep"_s, u"documentsStep"_s};
        for (int index = 0; index < names.size(); ++index) {
            if (QWidget *content = findChild<QWidget *>(names.at(index)))
                content->setVisible(index + 1 == step);
        }
        m_scroll->ensureVisible(0, 0);
    }
    emit refreshed();
    update();
}

void AddVehicleModal::submit(const QJsonObject &vehicle)
{
    // The sheet goes first; the list's save then runs without it.
    SaveCallback onSave = m_onSave;
    // The callback was copied to a local above because closing can destroy the modal and m_onSave
    // with it. No member may be used after this call.
    VelkaroBottomSheet::close(this);
    if (onSave)
        onSave(vehicle);
}

bool AddVehicleModal::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends the event here, so the badge's own painting is skipped. The number is a
    // child widget with a paint event of its own and still appears on top.
    if (event->type() == QEvent::Paint && watched->objectName() == u"stepBadge") {
        auto *badge = static_cast<QWidget *>(watched);
        QPainter painter(badge);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelkaroTheme::inkAt(badge, 1));
        VelkaroPaint::drawRoundedRect(painter, QRectF(badge->rect()), 20, 20);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AddVehicleModal::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (auto *bar = findChild<QWidget *>(u"wizardActionBar"_s, Qt::FindDirectChildrenOnly)) {
        const int height = bar->sizeHint().height();
        // Keeps 20 free at each side and 16 below. In a modal of 400 by 800 with a bar 72 high,
        // the bar lies at x 20 and y 712 and is 360 wide.
        bar->setGeometry(20, this->height() - 16 - height, width() - 40, height);
        bar->raise();
    }
}

// --- field builders ---

QWidget *AddVehicleModal::_buildSectionHeader(const QString &title, QWidget *parent)
{
    VelkaroText *header = wizardText(title, 20, 700, 1, parent);
    header->setWordWrap(true);
    return header;
}

// Ties a text field to one string of the state in both directions: typing writes through value,
// and each refresh copies value back into the field. value has to point into m_state, since the
// state's existence is the only thing tested before writing through it. The box is named
// objectName with Box added, the field objectName itself.
QWidget *AddVehicleModal::_buildModernTextField(QString *value, VelkaroIcon icon, const QString &label,
                                                const QString &objectName, const TextFieldOptions &options,
                                                QWidget *parent)
{
    auto *box = new WizardFieldBox([value] { return !value->isEmpty(); }, parent);
    box->setObjectName(objectName + u"Box"_s);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 4, 16, 4);
    row->setSpacing(8);
    auto *iconView = new VelkaroIconView(icon, 22, box);
    row->addWidget(iconView);
    VelkaroTextField::Options fieldOptions;
    fieldOptions.text = *value;
    fieldOptions.hint = label;
    fieldOptions.keyboardType = options.keyboardType;
    fieldOptions.maxLength = options.maxLength;
    fieldOptions.counterText = QString();
    fieldOptions.textCapitalization = options.textCapitalization;
    fieldOptions.validator = options.validator;
    fieldOptions.inputFormatters = options.inputFormatters;
    fieldOptions.asFormField = true;
    fieldOptions.filled = false;
    fieldOptions.style = VelkaroText::inkStyle(17, 600);
    QPointer<AddVehicleModalState> state(m_state);
    fieldOptions.onChanged = [state, value](const QString &typed) {
        if (!state)
            return;
        *value = typed;
        state->touch();
    };
    auto *field = new VelkaroTextField(fieldOptions, box);
    field->setObjectName(objectName);
    row->addWidget(field, 1);
    const auto follow = [box, field, iconView, value] {
        // The text is set only when it differs. After typing both are already equal, so the
        // refresh that follows does not rewrite the field under the user's cursor.
        if (field->text() != *value)
            field->setText(*value);
        iconView->setColor(VelkaroTheme::inkAt(iconView, value->isEmpty() ? 0.5 : 1.0));
        box->update();
    };
    connect(this, &AddVehicleModal::refreshed, box, follow);
    follow();
    return box;
}

QWidget *AddVehicleModal::_buildModernDropdown(VelkaroIcon icon, const QString &label,
                                               std::function<std::optional<QString>()> value,
                                               std::function<void()> onTap, const QString &objectName, QWidget *parent)
{
    // value is asked afresh at each paint and each refresh. nullopt gives the faint tint and the
    // prompt, while any string, even an empty one, counts as chosen.
    auto *box = new WizardFieldBox([value] { return value().has_value(); }, nullptr);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    auto *iconView = new VelkaroIconView(icon, 22, box);
    row->addWidget(iconView);
    VelkaroText *shown = wizardText(QString(), 17, 600, 1, box);
    shown->setObjectName(objectName + u"Value"_s);
    row->addWidget(shown, 1);
    row->addWidget(new VelkaroIconView(wizardChevron, 22, box));
    auto *tap = new VelkaroTap(box, parent);
    tap->setObjectName(objectName);
    tap->setBorderRadius(20);
    // The translated prompt carries {0} where the label belongs: "Select {0}" with the label
    // "Year" would read "Select Year".
    const QString prompt = text(u"selectLabel").replace(u"{0}"_s, label);
    // Copies everything it uses, as it runs on later refreshes when this function's parameters are
    // gone.
    const auto follow = [=] {
        const std::optional<QString> current = value();
        shown->setText(current ? *current : prompt);
        shown->setTextStyle(current ? VelkaroText::inkStyle(17, 600) : VelkaroText::inkStyle(17, 500, 0.5));
        iconView->setColor(VelkaroTheme::inkAt(iconView, current ? 1.0 : 0.5));
        box->update();
    };
    if (onTap) {
        tap->setOnTap([onTap] {
            Platform::haptics().lightImpact();
            onTap();
        });
    }
    connect(this, &AddVehicleModal::refreshed, tap, follow);
    follow();
    return tap;
}

QWidget *AddVehicleModal::_buildUnitChip(std::function<QString()> unit, std::function<void()> onTap,
                                         const QString &objectName, QWidget *parent)
{
    auto *chip = new WizardFieldBox([] { return true; }, nullptr);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(4);
    VelkaroText *label = wizardText(unit(), 15, 600, 1, chip);
    label->setObjectName(objectName + u"Label"_s);
    row->addWidget(label);
    row->addWidget(new VelkaroIconView(wizardChevronDown, 18, chip));
    auto *tap = new VelkaroTap(chip, parent);
    tap->setObjectName(objectName);
    tap->setBorderRadius(20);
    tap->setOnTap(std::move(onTap));
    // The unit is asked again on each refresh, so the label follows the state and the tap handler
    // need not set it.
    connect(this, &AddVehicleModal::refreshed, tap, [label, unit] { label->setText(unit()); });
    return tap;
}

// --- the steps ---

QWidget *AddVehicleModal::buildIdentityStep()
{
    auto *step = new QWidget(this);
    step->setObjectName(u"identityStep"_s);
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 80);
    column->setSpacing(16);
    AddVehicleModalState *state = m_state;
    column->addWidget(_buildModernDropdown(wizardCarIcon, text(u"vehicleMake"), [state] { return state->_selectedMake; },
                                           [this] { _showMakeSelector(); }, u"makeField"_s, step));
    // Inert until a make is chosen: the model list is the make's.
    auto *model = _buildModernDropdown(wizardCarIcon, text(u"vehicleModel"), [state] { return state->_selectedModel; },
                                       [this] { _showModelSelector(); }, u"modelField"_s, step);
    column->addWidget(model);
    TextFieldOptions year;
    year.keyboardType = VelkaroTextField::KeyboardType::Number;
    // Accepts whole numbers from 1990 up to next year by the platform's clock; with the clock in
    // 2030, 2031 passes and 2032 does not. Spaces around the number are ignored, and text such as
    // 20a5 fails the conversion.
    year.validator = [](const QString &typed) -> std::optional<QString> {
        if (typed.isEmpty())
            return u"Required"_s;
        bool ok = false;
        const int value = typed.trimmed().toInt(&ok);
        if (!ok || value < 1990 || value > Platform::clock().now().date().year() + 1)
            return wizardMessage(u"enterValidYear");
        return std::nullopt;
    };
    column->addWidget(_buildModernTextField(&state->_yearController, wizardCalendarIcon, text(u"year"),
                                            u"yearField"_s, year, step));
    column->addWidget(_buildModernDropdown(wizardTypeIcon, text(u"vehicleType"),
                                           [state] { return state->_selectedVehicleType; },
                                           [this] { _showVehicleTypeSelector(); }, u"typeField"_s, step));
    return step;
}

QWidget *AddVehicleModal::buildDetailsStep()
{
    auto *step = new QWidget(this);
    step->setObjectName(u"detailsStep"_s);
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 80);
    column->setSpacing(0);
    AddVehicleModalState *state = m_state;
    column->addWidget(_buildSectionHeader(text(u"licensePlate"), step));
    column->addSpacing(16);
    column->addWidget(buildLicensePlateBlock(*this, step));
    column->addSpacing(32);
    TextFieldOptions vin;
    vin.maxLength = 17;
    vin.textCapitalization = VelkaroTextField::Capitalization::Characters;
    // Counts only capital letters A to Z and digits, and wants exactly 17. As the field is limited
    // to 17 characters, each one typed has to count: sixteen letters and digits plus a dash give
    // 16 and are refused.
    vin.validator = [](const QString &typed) -> std::optional<QString> {
        if (typed.isEmpty())
            return wizardMessage(u"vinRequired");
        QString letters;
        for (const QChar c : typed) {
            if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
                letters.append(c);
        }
        if (letters.size() != 17)
            return wizardMessage(u"vinMustBe17Characters");
        return std::nullopt;
    };
    column->addWidget(_buildModernTextField(&state->_vinController, wizardTicketIcon,
                                            text(u"vinVehicleIdentificationNumber"), u"vinField"_s, vin, step));
    column->addSpacing(32);
    column->addWidget(_buildSectionHeader(text(u"fuelEconomy") + (state->isEditMode() ? u" (optional)"_s : QString()), step));
    column->addSpacing(16);
    // Put together here instead of with _buildModernTextField, since the row also holds the unit
    // chip. The field starts without text and receives a stored value through the refreshed
    // handler below, first from the constructor's refresh().
    auto *box = new WizardFieldBox([state] { return !state->_fuelConsumptionController.isEmpty(); }, step);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 4, 12, 4);
    VelkaroTextField::Options fuel;
    fuel.hint = text(u"egWeight");
    fuel.keyboardType = VelkaroTextField::KeyboardType::Decimal;
    fuel.inputFormatters = {std::make_shared<FuelEconomyFormatter>()};
    fuel.filled = false;
    fuel.style = VelkaroText::inkStyle(17, 600);
    QPointer<AddVehicleModalState> guard(state);
    fuel.onChanged = [guard](const QString &typed) {
        if (!guard)
            return;
        guard->_fuelConsumptionController = typed;
        guard->touch();
    };
    auto *fuelField = new VelkaroTextField(fuel, box);
    fuelField->setObjectName(u"fuelField"_s);
    row->addWidget(fuelField, 1);
    row->addWidget(_buildUnitChip([state] { return state->_fuelConsumptionUnit; },
                                  [this, state] {
                                      // The current unit is read when the chip is tapped, not when
                                      // it is built, so the selector is given the latest choice.
                                      _showUnitSelector([state](const QString &unit) { state->selectFuelConsumptionUnit(unit); },
                                                        {u"MPG"_s, u"L/100km"_s}, state->_fuelConsumptionUnit,
                                                        text(u"fuelEconomyUnit"));
                                  },
                                  u"fuelUnitChip"_s, box));
    connect(this, &AddVehicleModal::refreshed, fuelField, [fuelField, state] {
        if (fuelField->text() != state->_fuelConsumptionController)
            fuelField->setText(state->_fuelConsumptionController);
    });
    column->addWidget(box);
    return step;
}

QWidget *AddVehicleModal::buildCapacityStep()
{
    auto *step = new QWidget(this);
    step->setObjectName(u"capacityStep"_s);
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 80);
    column->setSpacing(0);
    AddVehicleModalState *state = m_state;
    // Read once while the step is built, so the example keeps its separators even if the number
    // format is changed while the wizard is open.
    const QString hint =
        AppSettings::instance().effectiveNumberFormat() == u"1.234,56" ? u"z.B. 1.234,56"_s : u"e.g., 1,234.56"_s;
    // Shared by the cargo and payload boxes. It captures by reference, which holds only because it
    // is called within this function; the handlers it installs live longer and therefore copy
    // value and guard.
    const auto capacityBox = [&](QString *value, const QString &objectName, std::function<QString()> unit,
                                 std::function<void()> chooseUnit) {
        auto *box = new WizardFieldBox([value] { return !value->isEmpty(); }, step);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(16, 4, 12, 4);
        VelkaroTextField::Options options;
        options.hint = hint;
        options.keyboardType = VelkaroTextField::KeyboardType::Decimal;
        options.inputFormatters = {std::make_shared<GermanNumberFormatter>(AppSettings::instance())};
        options.filled = false;
        options.style = VelkaroText::inkStyle(17, 600);
        QPointer<AddVehicleModalState> guard(state);
        options.onChanged = [guard, value](const QString &typed) {
            // value points into the state, so the guard has to be tested before the string is
            // written.
            if (!guard)
                return;
            *value = typed;
            guard->touch();
        };
        auto *field = new VelkaroTextField(options, box);
        field->setObjectName(objectName);
        row->addWidget(field, 1);
        row->addWidget(_buildUnitChip(std::move(unit), std::move(chooseUnit), objectName + u"Unit"_s, box));
        connect(this, &AddVehicleModal::refreshed, field, [field, value] {
            if (field->text() != *value)
                field->setText(*value);
        });
        return box;
    };
    column->addWidget(_buildSectionHeader(text(u"cargoCapacity"), step));
    column->addSpacing(16);
    column->addWidget(capacityBox(&state->_cargoCapacityController, u"cargoCapacityField"_s,
                                  [state] { return state->_cargoUnit; },
                                  [this, state] {
                                      _showUnitSelector([state](const QString &unit) { state->selectCargoUnit(unit); },
                                                        {u"ft³"_s, u"m³"_s}, state->_cargoUnit, text(u"cargoUnit"));
                                  }));
    column->addSpacing(40);
    column->addWidget(_buildSectionHeader(text(u"payloadCapacity"), step));
    column->addSpacing(16);
    column->addWidget(capacityBox(&state->_payloadCapacityController, u"payloadCapacityField"_s,
                                  [state] { return state->_payloadUnit; },
                                  [this, state] {
                                      _showUnitSelector([state](const QString &unit) { state->selectPayloadUnit(unit); },
                                                        {u"lbs"_s, u"kg"_s}, state->_payloadUnit, text(u"payloadUnit"));
                                  }));
    column->addSpacing(40);
    column->addWidget(_buildSectionHeader(text(u"sectionedLoading"), step));
    column->addSpacing(8);
    VelkaroText *note = wizardText(text(u"divideCargAreaIntoSections"), 13, 400, 0.6, step);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addSpacing(16);
    column->addWidget(_buildVehicleSectionsUI(step));

    auto *dimensions = new QWidget(step);
    dimensions->setObjectName(u"dimensionsBlock"_s);
    auto *dimensionColumn = new QVBoxLayout(dimensions);
    dimensionColumn->setContentsMargins(0, 32, 0, 0);
    dimensionColumn->setSpacing(12);
    auto *dimensionHeader = new QHBoxLayout;
    dimensionHeader->addWidget(_buildSectionHeader(text(u"cargoDimensions"), dimensions), 1);
    // Index 0 means ft and 1 means m, here, in the callback and in follow below; all three must
    // agree. One slider serves length, width and height, which is why those fields have no unit
    // chip.
    auto *unitSlider = new VelkaroSlider({u"ft"_s, u"m"_s}, state->_dimensionUnit == u"ft" ? 0 : 1,
                                         [state](int index) { state->selectDimensionUnit(index == 0 ? u"ft"_s : u"m"_s); },
                                         60, 40, 16, dimensions);
    unitSlider->setObjectName(u"dimensionUnitSlider"_s);
    dimensionHeader->addWidget(unitSlider);
    dimensionColumn->addLayout(dimensionHeader);
    TextFieldOptions decimal;
    decimal.keyboardType = VelkaroTextField::KeyboardType::Decimal;
    auto *sideBySide = new QHBoxLayout;
    sideBySide->setSpacing(12);
    sideBySide->addWidget(_buildModernTextField(&state->_cargoLengthController, wizardRulerIcon, text(u"length"),
                                                u"lengthField"_s, decimal, dimensions));
    sideBySide->addWidget(_buildModernTextField(&state->_cargoWidthController, wizardRulerIcon, text(u"width"),
                                                u"widthField"_s, decimal, dimensions));
    dimensionColumn->addLayout(sideBySide);
    dimensionColumn->addWidget(_buildModernTextField(&state->_cargoHeightController, wizardRulerIcon, text(u"height"),
                                                     u"heightField"_s, decimal, dimensions));
    column->addWidget(dimensions);

    QWidget *temperature = _buildTemperatureRangeWidget(step);
    column->addWidget(temperature);
    // Hides the blocks that the state does not ask for instead of deleting them, so their fields
    // are still there when they are needed again. The slider is set as well, because the unit in
    // the state decides, not the slider's own position.
    const auto follow = [state, dimensions, temperature, unitSlider] {
        dimensions->setVisible(state->_requiresDimensions());
        temperature->setVisible(state->_requiresTemperature());
        unitSlider->setSelectedIndex(state->_dimensionUnit == u"ft" ? 0 : 1);
    };
    connect(this, &AddVehicleModal::refreshed, step, follow);
    follow();
    return step;
}

// isSet is copied to the box and to the tick square, so the tint and the tick come from the same
// answer. The tap handler only calls toggle; the row is repainted by the refreshed signal, not by
// the handler itself.
QWidget *AddVehicleModal::buildConfirmationRow(const QString &objectName, std::function<bool()> isSet,
                                               std::function<void()> toggle, QWidget *content, QWidget *parent)
{
    auto *box = new WizardFieldBox(isSet, nullptr);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(new WizardCheckSquare(isSet, box), 0, Qt::AlignTop);
    // content can arrive without a parent, as it does from both calls in step 4; here it gets one
    // and with it an owner.
    content->setParent(box);
    row->addWidget(content, 1);
    auto *tap = new VelkaroTap(box, parent);
    tap->setObjectName(objectName);
    tap->setBorderRadius(20);
    tap->setOnTap([toggle = std::move(toggle)] {
        Platform::haptics().lightImpact();
        toggle();
    });
    connect(this, &AddVehicleModal::refreshed, tap, [box] {
        box->update();
        // findChildren goes through the whole tree, so the tick square inside the box is repainted
        // as well and asks isSet again.
        for (QWidget *child : box->findChildren<QWidget *>())
            child->update();
    });
    return tap;
}

QWidget *AddVehicleModal::buildDocumentsStep()
{
    auto *step = new QWidget(this);
    step->setObjectName(u"documentsStep"_s);
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 80);
    column->setSpacing(0);
    AddVehicleModalState *state = m_state;
    column->addWidget(buildVehicleDocumentsStep(*this, step));
    column->addSpacing(32);

    auto *terms = new QWidget;
    auto *termsLine = new QHBoxLayout(terms);
    termsLine->setContentsMargins(0, 0, 0, 0);
    termsLine->setSpacing(0);
    // Makes a link as a tap area of its own inside the sentence. The fragment is copied into the
    // handler, because the tap comes long after this function has returned.
    const auto link = [terms](const QString &label, const QString &fragment, const QString &objectName) {
        auto *linkText = new VelkaroText(label, VelkaroText::inkStyle(14, 600), nullptr);
        auto *linkTap = new VelkaroTap(linkText, terms);
        linkTap->setObjectName(objectName);
        linkTap->setCursor(Qt::PointingHandCursor);
        linkTap->setOnTap([fragment] { openDriverLegalPage(fragment); });
        return linkTap;
    };
    // The sentence is put together from five pieces in a row. The layout's spacing is zero, so the
    // blanks between the words have to be part of the texts.
    termsLine->addWidget(wizardText(u"I accept the "_s, 14, 400, 1, terms));
    termsLine->addWidget(link(text(u"termsConditions"), u"rovento_terms"_s, u"termsLink"_s));
    termsLine->addWidget(wizardText(u" and "_s, 14, 400, 1, terms));
    termsLine->addWidget(link(text(u"privacyPolicy"), u"rovento_privacy"_s, u"privacyLink"_s));
    termsLine->addWidget(wizardText(u"."_s, 14, 400, 1, terms));
    termsLine->addStretch(1);
    column->addWidget(buildConfirmationRow(u"termsRow"_s, [state] { return state->_termsAccepted; },
                                           [state] { state->toggleTermsAccepted(); }, terms, step));
    column->addSpacing(12);
    VelkaroText *confirm = wizardText(text(u"iConfirmAllInformationIsAccurate"), 14, 400, 1, nullptr);
    confirm->setWordWrap(true);
    column->addWidget(buildConfirmationRow(u"confirmRow"_s, [state] { return state->_dataConfirmed; },
                                           [state] { state->toggleDataConfirmed(); }, confirm, step));
    return step;
}
