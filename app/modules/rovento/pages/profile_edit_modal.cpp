/*
 * Builds a three-step profile editor (personal data, address, document pictures) and opens it as a
 * bottom sheet over the account page. The widgets report input to a ProfileEditModalState, and its
 * changed signal leads to refresh(), which copies the state back into the titles, errors, picker
 * texts, buttons and document tiles. Prefix, country, date and picture source are chosen in
 * further sheets, whose callbacks hold the state through a QPointer because they run later. The
 * opener installs the save action before it shows the sheet. Document sides are numbered 0 to 3
 * (ID front, ID back, licence front, licence back), and tile order, object names and the capture
 * calls depend on that numbering.
 */
#include "modules/rovento/pages/profile_edit_modal.h"

#include "auth/pages/register_views.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/account/driver_account_sections.h"
#include "modules/rovento/account/profile_edit_saving.h"
#include "modules/rovento/account/profile_edit_state.h"
#include "modules/rovento/pages/driver_account_icons.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/profile_image_view.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using Side = ProfileEditModalState::DocumentSide;

namespace {

constexpr VelkaroIcon editorCakeIcon{0xe7e9};
constexpr VelkaroIcon editorChevronDown{0xe313};
constexpr VelkaroIcon editorPhotoLibrary{0xe413};
constexpr VelkaroIcon editorBadgeIcon{0xea67};

VelkaroText *editorText(const QString &text, qreal size, int weight, qreal opacity, QWidget *parent)
{
    return new VelkaroText(text, VelkaroText::inkStyle(size, weight, opacity), parent);
}

// The step marks: the current one a bar 24 wide, the others dots 8 wide at 20 %.
class EditorStepMarks final : public QWidget {
public:
    explicit EditorStepMarks(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"stepMarks"_s);
        // One bar, two dots and two gaps of 6 give 52 pixels, which fits exactly three steps. The
        // paint loop runs to stepCount, so a change in the number of steps needs a new width here
        // as well.
        setFixedSize(24 + 8 + 8 + 2 * 6, 8);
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
        painter.setPen(Qt::NoPen);
        qreal x = 0;
        // The marks are laid out from left to right, with x moved on by the width just drawn. At
        // step 2 the first dot covers 0 to 8, the bar 14 to 38 and the last dot 44 to 52.
        for (int step = 1; step <= ProfileEditModalState::stepCount; ++step) {
            const bool current = step == m_step;
            const qreal width = current ? 24 : 8;
            painter.setBrush(VelkaroTheme::inkAt(this, current ? 1.0 : 0.2));
            VelkaroPaint::drawRoundedRect(painter, QRectF(x, 0, width, 8), 4, 4);
            x += width + 6;
        }
    }

private:
    int m_step = 1;
};

// One document tile: the picked picture (or the stored one through the media loader) with a
// check badge and the label on a dark strip, or a camera icon over the label.
class DocumentTile final : public QWidget {
public:
    DocumentTile(QString label, QWidget *parent) : QWidget(parent), m_label(std::move(label))
    {
        setFixedHeight(140);
        setMinimumWidth(120);
    }
    // A freshly picked picture wins over the stored one. refresh() calls this for each tile on
    // each state change, so the stored view is kept while its URL stays the same instead of being
    // built and loaded again.
    void display(const QByteArray &picture, const QString &storedUrl)
    {
        m_picture = picture.isEmpty() ? QImage() : QImage::fromData(picture);
        m_hasImage = !picture.isEmpty() || !storedUrl.isEmpty();
        // A different URL makes the existing view useless. The pointer is cleared after the delete
        // because the creation test below relies on it being null, and an empty new URL then
        // leaves the tile without a stored view.
        if (storedUrl != m_storedUrl) {
            delete m_stored;
            m_stored = nullptr;
            m_storedUrl = storedUrl;
        }
        // The view is created late, when there is a URL and no picked picture to cover it. Once it
        // exists, a picked picture just hides it, so it can come back if that picture is removed.
        if (picture.isEmpty() && !storedUrl.isEmpty() && !m_stored) {
            ProfileImageView::Look look{100, 12, VelkaroIcons::warning, 32, 40};
            m_stored = new ProfileImageView(QStringList{storedUrl}, look, this);
            m_stored->setObjectName(u"storedDocument"_s);
        }
        if (m_stored) {
            // This call also does the first showing: a child widget added to a parent that is
            // already visible stays hidden until it is shown explicitly.
            m_stored->setVisible(picture.isEmpty());
            // No layout manages the stored view, so it is centred by hand as a box 100 wide. A
            // tile 160 wide puts it at x = 30.
            m_stored->move((width() - 100) / 2, 8);
        }
        setProperty("hasImage", m_hasImage);
        update();
    }

protected:
    // The tile's width comes from the surrounding layout and can change after display() has run,
    // so the centring has to be repeated on resize.
    void resizeEvent(QResizeEvent *) override
    {
        if (m_stored)
            m_stored->move((width() - 100) / 2, 8);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 16, 16);
        // The clip rounds the corners of the background, the picture and the dark strip together,
        // so none of them needs rounding of its own.
        painter.setClipPath(clip);
        VelkaroPaint::fillRect(painter, rect(), VelkaroTheme::inkAt(this, 0.05));
        const VelkaroTextStyle labelStyle = VelkaroText::inkStyle(13, 600)(this);
        painter.setFont(labelStyle.font());
        if (!m_picture.isNull()) {
            // Scales the picture until it covers the whole tile, then centres it so the overflow
            // is cut evenly. A 400 x 300 picture in a 200 x 140 tile becomes 200 x 150 and is
            // drawn at y = -5.
            const QImage cover = m_picture.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            painter.drawImage(QPoint((width() - cover.width()) / 2, (height() - cover.height()) / 2), cover);
        }
        // This branch depends on m_hasImage and not on m_picture, so a tile that shows a stored
        // picture through its child view gets the strip and badge too. The return at its end keeps
        // the plain label from being drawn a second time.
        if (m_hasImage) {
            QLinearGradient strip(0, height() - 36, 0, height());
            strip.setColorAt(0, QColor(0, 0, 0, 0));
            strip.setColorAt(1, QColor(0, 0, 0, 160));
            painter.fillRect(QRect(0, height() - 36, width(), 36), strip);
            painter.setPen(Qt::white);
            painter.drawText(QRect(0, height() - 30, width(), 26), Qt::AlignCenter, m_label);
            painter.setPen(Qt::NoPen);
            painter.setBrush(AccentColors::systemGreen);
            painter.drawEllipse(QRectF(width() - 32, 8, 24, 24));
            painter.setPen(QPen(Qt::white, 2));
            painter.drawPolyline(QPolygonF{QPointF(width() - 26, 20), QPointF(width() - 21, 25), QPointF(width() - 14, 15)});
            return;
        }
        painter.setPen(VelkaroTheme::inkAt(this, 0.6));
        painter.drawText(QRect(0, height() / 2 + 8, width(), 24), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
    QImage m_picture;
    QString m_storedUrl;
    bool m_hasImage = false;
    ProfileImageView *m_stored = nullptr;
};

// One step's content: a column with `spacing` between its rows.
QWidget *editorStepPage(int spacing, QVBoxLayout **column)
{
    // The page is created without a parent; the scroll area that receives it in the constructor
    // becomes its owner. The layout goes back through `column` so that the caller can add its
    // rows.
    auto *step = new QWidget;
    *column = new QVBoxLayout(step);
    (*column)->setContentsMargins(0, 12, 0, 12);
    (*column)->setSpacing(spacing);
    return step;
}

// Gives the save action a task that finishes at once with a default-constructed outcome. Being a
// separate coroutine, it lets the save lambda stay an ordinary function that returns one task or
// the other.
QCoro::Task<ProfileSaveOutcome> editorPageGone()
{
    co_return ProfileSaveOutcome{};
}

QString documentTileName(int side)
{
    // The list position is the side number, so the order must match the numbering used for the
    // tiles. value() returns an empty string for a number outside 0 to 3.
    static const QStringList names{u"frontIdTile"_s, u"backIdTile"_s, u"frontLicenseTile"_s, u"backLicenseTile"_s};
    return names.value(side);
}

// Constructing this object during static initialisation is what registers the opener under the
// profileEditor key; no code below refers to it again.
const DriverAccountSheetRegistration profileEditorSheet(DriverAccountSheets::profileEditor,
                                                        ProfileEditModal::_showProfileEditModal);

} // namespace

// The state is created in the initialiser list because the step builders in the body take pointers
// to its fields. As a child of the modal it is destroyed together with it.
ProfileEditModal::ProfileEditModal(const std::optional<QJsonObject> &userData, bool isLight, QWidget *parent)
    : QWidget(parent), m_isLight(isLight), m_state(new ProfileEditModalState(userData, this))
{
    setObjectName(u"profileEditor"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 20);
    column->setSpacing(8);
    column->addWidget(new DragHandle(this), 0, Qt::AlignHCenter);
    auto *header = new QHBoxLayout;
    m_title = editorText(QString(), 24, 700, 1, this);
    m_title->setObjectName(u"stepTitle"_s);
    header->addWidget(m_title, 1);
    auto *marks = new EditorStepMarks(this);
    // The member has a more general type than EditorStepMarks, which is local to this source.
    // refresh() casts it back, so no other kind of widget may be stored here.
    m_marks = marks;
    header->addWidget(marks, 0, Qt::AlignVCenter);
    column->addLayout(header);
    m_subtitle = editorText(QString(), 14, 400, 0.5, this);
    m_subtitle->setObjectName(u"stepSubtitle"_s);
    column->addWidget(m_subtitle);

    auto *stepsBox = new QWidget(this);
    m_steps = new QStackedLayout(stepsBox);
    // A braced list is evaluated from left to right, so the pages are built and stacked in step
    // order, and step n sits at index n - 1. All three exist from the start, which lets refresh()
    // update their widgets whichever page is visible.
    for (QWidget *step : {_buildPersonalInfoStep(), _buildAddressStep(), _buildDocumentsStep()}) {
        auto *area = new QScrollArea(stepsBox);
        area->setFrameShape(QFrame::NoFrame);
        // The page follows the width of the area, and content taller than the area scrolls
        // vertically. With the horizontal bar switched off, rows have to fit the width.
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->viewport()->setAutoFillBackground(false);
        step->setAutoFillBackground(false);
        area->setWidget(step);
        m_steps->addWidget(area);
    }
    stepsBox->setMinimumHeight(420);
    column->addWidget(stepsBox, 1);

    m_saveError = editorText(QString(), 13, 500, 1, this);
    m_saveError->setObjectName(u"saveError"_s);
    // The style is given as a function of the widget, so it starts from the ink style for that
    // context and replaces just the colour.
    m_saveError->setTextStyle([](const QWidget *context) {
        VelkaroTextStyle style = VelkaroText::inkStyle(13, 500)(context);
        style.color = AccentColors::systemRed;
        return style;
    });
    m_saveError->setWordWrap(true);
    column->addWidget(m_saveError);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_back = new VelkaroButton(localizedText(u"back", u"Back"_s), [this] { m_state->_previousStep(); }, this);
    m_back->setObjectName(u"backButton"_s);
    m_back->setSecondary(true);
    m_back->setButtonHeight(48);
    // The same call serves all three steps. The view changes the label to "Save Profile" on step
    // 3, but what happens on a press is decided in the state.
    m_primary = new VelkaroButton(QString(), [this] { m_state->_nextStep(); }, this);
    m_primary->setObjectName(u"primaryButton"_s);
    m_primary->setButtonHeight(48);
    buttons->addWidget(m_back, 1);
    buttons->addWidget(m_primary, 2);
    column->addLayout(buttons);

    connect(m_state, &ProfileEditModalState::changed, this, &ProfileEditModal::refresh);
    connect(m_state, &ProfileEditModalState::notice, this, [this](NotificationType type, const QString &message) {
        TopNotification::show(this, message, type);
    });
    // Closing is left to the state's done signal, so pressing the primary button does not close
    // the sheet by itself.
    connect(m_state, &ProfileEditModalState::done, this, [this] { VelkaroBottomSheet::close(this); });
    // Titles, button label, picker texts and errors were created empty, so a first refresh has to
    // fill them. It must stay last, since it uses every widget built above.
    refresh();
}

// The modal has no parent when it is created; it is handed to the bottom sheet. The returned
// pointer lets the caller reach the modal but does not make the caller its owner.
ProfileEditModal *ProfileEditModal::_showProfileEditModal(RoventoAccountPage &page)
{
    RoventoAccountPageState *pageState = page.state();
    // When the page has no user data yet, the editor gets nullopt and not an empty object, so the
    // state can tell the two cases apart.
    const std::optional<QJsonObject> data = pageState->_userData ? std::optional(pageState->_userData->json()) : std::nullopt;
    auto *modal = new ProfileEditModal(data, page.isLight());
    QPointer<RoventoAccountPageState> target(pageState);
    // The action may run after the account page has been destroyed. The QPointer then reads as
    // null, and the request ends with the default outcome instead of reaching into a dead page.
    modal->state()->setSaveAction([target](QJsonObject result, QPointer<QObject> requester) {
        if (!target)
            return editorPageGone();
        return target->part<ProfileEditSaving>().save(std::move(result), std::move(requester));
    });
    // The save action is already in place when the sheet appears. The result of show() is passed
    // on so that the page state can follow how long the sheet is open.
    pageState->whileSheetOpen(VelkaroBottomSheet::show(&page, modal), RoventoAccountPageState::SheetConvention::headerOnly);
    return modal;
}

// Builds a label, an input and an error line tied to one string in the state. `value` must point
// to a member of m_state, because the callback checks only that the state is alive before writing
// through it. `name` is also the key under which refresh() looks up the error, so it must match
// the key the state uses in fieldErrors().
QWidget *ProfileEditModal::_buildTextField(const QString &name, const QString &label, QString *value, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(editorText(label, 13, 500, 0.6, box));
    VelkaroTextField::Options options;
    // The text is handed over once, at creation. refresh() does not write into input fields, so a
    // later change to the string made elsewhere would not appear here.
    options.text = *value;
    options.hint = localizedText(u"enterLabel", u"Enter"_s) + u' ' + label;
    if (name == "phone"_L1)
        options.keyboardType = VelkaroTextField::KeyboardType::Phone;
    QPointer<ProfileEditModalState> state(m_state);
    // The string is stored before touch(), so whatever touch() sets off already reads the new
    // text.
    options.onChanged = [state, value](const QString &text) {
        if (!state)
            return;
        *value = text;
        state->touch();
    };
    auto *field = new VelkaroTextField(options, box);
    field->setObjectName(name + u"Field"_s);
    m_fields.insert(name, field);
    column->addWidget(field);
    VelkaroText *error = editorText(QString(), 12, 500, 1, box);
    error->setObjectName(name + u"Error"_s);
    error->setTextStyle([](const QWidget *context) {
        VelkaroTextStyle style = VelkaroText::inkStyle(12, 500)(context);
        style.color = AccentColors::systemRed;
        return style;
    });
    // Registering the label is enough to connect it: refresh() goes through m_errors, sets each
    // message and hides the labels that have none.
    m_errors.insert(name, error);
    column->addWidget(error);
    return box;
}

// Makes a field that opens a selector instead of taking typed text. The label is returned through
// `text` and starts empty, as refresh() writes the chosen value into it. The name yields two more
// object names: "country" gives "countryText" and "countryTap".
QWidget *ProfileEditModal::tapField(const QString &name, QWidget *parent, std::function<void()> onTap, VelkaroText **text)
{
    auto *content = new QWidget;
    content->setObjectName(name);
    content->setMinimumHeight(52);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(16, 12, 16, 12);
    *text = editorText(QString(), 16, 500, 1, content);
    (*text)->setObjectName(name + u"Text"_s);
    row->addWidget(*text, 1);
    row->addWidget(new VelkaroIconView(editorChevronDown, 20, content));
    auto *tap = new VelkaroTap(content, parent);
    tap->setObjectName(name + u"Tap"_s);
    tap->setOnTap(std::move(onTap));
    return tap;
}

QWidget *ProfileEditModal::_buildPersonalInfoStep()
{
    QVBoxLayout *column = nullptr;
    QWidget *step = editorStepPage(16, &column);
    column->addWidget(_buildTextField(u"firstName"_s, localizedText(u"firstName", u"First Name"_s), &m_state->firstName, step));
    column->addWidget(_buildTextField(u"lastName"_s, localizedText(u"lastName", u"Last Name"_s), &m_state->lastName, step));
    column->addWidget(_buildTextField(u"email"_s, localizedText(u"email", u"Email"_s), &m_state->email, step));

    column->addWidget(editorText(localizedText(u"phoneNumber", u"Phone Number"_s), 13, 500, 0.6, step));
    auto *phoneRow = new QHBoxLayout;
    phoneRow->setSpacing(12);
    phoneRow->addWidget(tapField(u"phonePrefix"_s, step, [this] { _showPhonePrefixSelector(); }, &m_prefixText));
    QWidget *number = _buildTextField(u"phone"_s, localizedText(u"enterPhoneNumber", u"Enter Phone Number"_s), &m_state->phoneNumber, step);
    // The number field alone has a stretch factor, so it takes the width left over by the prefix.
    phoneRow->addWidget(number, 1);
    column->addLayout(phoneRow);

    column->addWidget(tapField(u"dateOfBirth"_s, step, [this] { _selectDateIOS(); }, &m_dateText));
    VelkaroText *dateError = editorText(QString(), 12, 500, 1, step);
    dateError->setObjectName(u"dateOfBirthError"_s);
    // tapField() creates no error label, so the date gets one here. Under its own key it is filled
    // and hidden by the same loop in refresh() as the text fields' errors.
    m_errors.insert(u"dateOfBirth"_s, dateError);
    column->addWidget(dateError);
    column->addStretch();
    return step;
}

QWidget *ProfileEditModal::_buildAddressStep()
{
    QVBoxLayout *column = nullptr;
    QWidget *step = editorStepPage(16, &column);
    auto *streetRow = new QHBoxLayout;
    streetRow->setSpacing(12);
    // The stretch factors divide the row 3 to 1 between street and number; the row below gives the
    // city twice the share of the zip code.
    streetRow->addWidget(_buildTextField(u"street"_s, localizedText(u"street", u"Street"_s), &m_state->street, step), 3);
    streetRow->addWidget(_buildTextField(u"streetNumber"_s, u"No."_s, &m_state->streetNumber, step), 1);
    column->addLayout(streetRow);
    auto *cityRow = new QHBoxLayout;
    cityRow->setSpacing(12);
    cityRow->addWidget(_buildTextField(u"zipCode"_s, localizedText(u"zip", u"Zip"_s), &m_state->zipCode, step), 1);
    cityRow->addWidget(_buildTextField(u"city"_s, localizedText(u"city", u"City"_s), &m_state->city, step), 2);
    column->addLayout(cityRow);
    column->addWidget(tapField(u"country"_s, step, [this] { _showCountrySelector(); }, &m_countryText));
    column->addStretch();
    return step;
}

// `firstSide` is 0 for the ID and 2 for the licence, and the card covers that side and the next.
// Tiles are appended to m_tiles as they are built, and refresh() uses the list position as the
// side number, so the ID card has to be built before the licence card.
QWidget *ProfileEditModal::_buildDocumentCard(const QString &title, const QString &subtitle, int firstSide, QWidget *parent)
{
    auto *card = new QWidget(parent);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(new VelkaroIconView(firstSide == 0 ? DriverAccountIcons::personAdd : editorBadgeIcon, 22, card));
    auto *texts = new QVBoxLayout;
    texts->addWidget(editorText(title, 16, 700, 1, card));
    texts->addWidget(editorText(subtitle, 13, 400, 0.6, card));
    header->addLayout(texts, 1);
    column->addLayout(header);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    for (int side = firstSide; side < firstSide + 2; ++side) {
        // Even sides are fronts and odd sides are backs: the licence card, starting at 2, labels
        // side 2 "Front" and side 3 "Back".
        const QString label = side % 2 == 0 ? localizedText(u"front", u"Front"_s) : localizedText(u"back", u"Back"_s);
        auto *tile = new DocumentTile(label, nullptr);
        tile->setObjectName(documentTileName(side));
        auto *tap = new VelkaroTap(tile, card);
        tap->setOnTap([this, side] { chooseDocumentSource(side); });
        m_tiles.append(tile);
        tiles->addWidget(tap, 1);
    }
    column->addLayout(tiles);
    return card;
}

QWidget *ProfileEditModal::_buildDocumentsStep()
{
    QVBoxLayout *column = nullptr;
    QWidget *step = editorStepPage(20, &column);
    column->addWidget(_buildDocumentCard(localizedText(u"governmentId", u"Government Id"_s),
                                         localizedText(u"uploadFrontAndBackOfId", u"Upload front and back of your ID"_s), 0, step));
    column->addWidget(_buildDocumentCard(localizedText(u"driversLicense", u"Drivers License"_s),
                                         localizedText(u"uploadFrontAndBackOfLicense", u"Upload front and back of your license"_s),
                                         2, step));
    column->addStretch();
    return step;
}

// Copies the whole visible state into the widgets without tracking what changed. It can therefore
// run after any change, in any order, but it needs all three pages to have been built.
void ProfileEditModal::refresh()
{
    const int step = m_state->_currentStep;
    m_title->setText(m_state->_getStepTitle());
    m_subtitle->setText(m_state->_getStepSubtitle());
    static_cast<EditorStepMarks *>(m_marks)->setStep(step);
    // The stack counts from 0 and the steps from 1, and the clamp keeps the index between 0 and 2
    // whatever step the state holds.
    m_steps->setCurrentIndex(std::clamp(step, 1, 3) - 1);
    m_back->setVisible(step > 1);
    m_primary->setLabel(step == 3 ? localizedText(u"saveProfile", u"Save Profile"_s)
                                  : localizedText(u"continueAction", u"Continue Action"_s));
    m_primary->setLoading(m_state->isSaving());
    for (auto it = m_errors.cbegin(); it != m_errors.cend(); ++it) {
        // A key without an error gives an empty message. The label is then hidden, not just blank,
        // so the layout reserves no room for it.
        const QString message = m_state->fieldErrors().value(it.key());
        it.value()->setText(message);
        it.value()->setVisible(!message.isEmpty());
    }
    m_saveError->setText(m_state->saveError());
    m_saveError->setVisible(!m_state->saveError().isEmpty());
    m_prefixText->setText(m_state->_selectedPhonePrefix);
    // Without a date the field shows its own name at 40 % opacity as a placeholder; with one it
    // shows the date at full opacity. The style is set on each refresh because the field can pass
    // from one case to the other.
    const bool noDate = m_state->dateOfBirthText.isEmpty();
    m_dateText->setText(noDate ? localizedText(u"dateOfBirth", u"Date Of Birth"_s) : m_state->dateOfBirthText);
    m_dateText->setTextStyle(VelkaroText::inkStyle(16, 500, noDate ? 0.4 : 1));
    m_countryText->setText(ProfileEditModalState::_countryToFlag(m_state->_selectedCountry) + u"  "_s + m_state->_selectedCountry);
    // The list position is cast straight to a DocumentSide, so the enum's values must follow the
    // order in which the tiles were appended.
    for (int side = 0; side < m_tiles.size(); ++side)
        static_cast<DocumentTile *>(m_tiles.at(side))->display(m_state->pictureOf(Side(side)), m_state->imageUrlOf(Side(side)));
}

namespace {

// A selector sheet: a header, the rows, and "Cancel".
QWidget *selectorSheet(const QString &name, VelkaroIcon icon, const QString &title, QVBoxLayout **rows)
{
    // The sheet is returned without rows and not yet shown; the caller fills the layout it gets
    // through `rows` and then shows the sheet. Only the row area scrolls, so the header and the
    // cancel button stay in view.
    auto *sheet = new QWidget;
    sheet->setObjectName(name);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 0, 20, 20);
    column->addWidget(new DragHandle(sheet), 0, Qt::AlignHCenter);
    auto *header = new QHBoxLayout;
    header->addWidget(new VelkaroIconView(icon, 22, sheet));
    header->addWidget(editorText(title, 20, 700, 1, sheet), 1);
    column->addLayout(header);
    auto *area = new QScrollArea(sheet);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    *rows = new QVBoxLayout(list);
    (*rows)->setContentsMargins(0, 0, 0, 0);
    (*rows)->setSpacing(4);
    area->setWidget(list);
    area->setMinimumHeight(360);
    column->addWidget(area, 1);
    // Cancelling closes the sheet without calling the state, so the earlier choice stands.
    auto *cancel = new VelkaroButton(localizedText(u"cancel", u"Cancel"_s), [sheet] {
        Platform::haptics().lightImpact();
        VelkaroBottomSheet::close(sheet);
    }, sheet);
    cancel->setObjectName(u"cancelButton"_s);
    cancel->setSecondary(true);
    cancel->setButtonWidth(VelkaroButton::fullWidth);
    cancel->setButtonHeight(48);
    column->addWidget(cancel);
    return sheet;
}

QWidget *selectorRow(const QString &text, bool selected, QWidget *sheet, std::function<void()> onTap)
{
    auto *content = new QWidget;
    content->setMinimumHeight(44);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(editorText(text, 16, selected ? 700 : 400, 1, content), 1);
    // Bold text and the check mark are fixed when the row is built. That is enough because the
    // sheet is built anew each time it is opened and closes after a tap.
    if (selected)
        row->addWidget(new VelkaroIconView(VelkaroIcons::check, 20, content));
    auto *tap = new VelkaroTap(content, sheet);
    tap->setProperty("selected", selected);
    // The choice is handed over before the sheet is told to close, so the state is already up to
    // date when closing begins.
    tap->setOnTap([sheet, onTap = std::move(onTap)] {
        Platform::haptics().lightImpact();
        onTap();
        VelkaroBottomSheet::close(sheet);
    });
    return tap;
}

SheetOptions selectorOptions(const QWidget *context)
{
    SheetOptions options;
    // Limits the sheet to 70 % of the window's height, for example 700 in a window 1000 high. The
    // row area scrolls when the table is longer than that.
    options.maxHeight = context->window()->height() * 0.7;
    return options;
}

} // namespace

void ProfileEditModal::_showPhonePrefixSelector()
{
    QVBoxLayout *rows = nullptr;
    QWidget *sheet = selectorSheet(u"phonePrefixSelector"_s, DriverAccountIcons::phone,
                                   localizedText(u"phonePrefix", u"Phone Prefix"_s), &rows);
    QPointer<ProfileEditModalState> state(m_state);
    for (const ProfileEditorRules::CountryRow &entry : ProfileEditorRules::countryTable()) {
        // Each row's callback keeps its own copy of the prefix, since it runs long after this loop
        // has ended.
        const QString prefix(entry.prefix);
        const QString text = ProfileEditorRules::flagForCountry(QString(entry.country)) + u"  "_s + prefix + u' '
                           + QString(entry.prefixLabel);
        // Rows are compared by prefix alone, so countries that share one are all marked as
        // selected.
        rows->addWidget(selectorRow(text, prefix == m_state->_selectedPhonePrefix, sheet, [state, prefix] {
            if (state)
                state->choosePrefix(prefix);
        }));
    }
    VelkaroBottomSheet::show(this, sheet, selectorOptions(this));
}

void ProfileEditModal::_showCountrySelector()
{
    QVBoxLayout *rows = nullptr;
    QWidget *sheet = selectorSheet(u"countrySelector"_s, DriverAccountIcons::publicGlobe,
                                   localizedText(u"country", u"Country"_s), &rows);
    QPointer<ProfileEditModalState> state(m_state);
    for (const ProfileEditorRules::CountryRow &entry : ProfileEditorRules::countryTable()) {
        const QString country(entry.country);
        // The name from the table is used to find the flag, to mark the current row and as the
        // value given to the state, so the three cannot drift apart.
        rows->addWidget(selectorRow(ProfileEditorRules::flagForCountry(country) + u"  "_s + country,
                                    country == m_state->_selectedCountry, sheet, [state, country] {
                                        if (state)
                                            state->chooseCountry(country);
                                    }));
    }
    VelkaroBottomSheet::show(this, sheet, selectorOptions(this));
}

void ProfileEditModal::_selectDateIOS()
{
    // The date is read once and used both to work out the starting position and as the upper
    // limit, so the two agree even around midnight.
    const QDate today = Platform::clock().now().date();
    const QDate start = ProfileEditorRules::pickerStart(m_state->_dateOfBirth, today);
    QPointer<ProfileEditModalState> state(m_state);
    // The picker is limited to dates from earliestBirthdate() to today. Its callback gives haptic
    // feedback in any case but passes the date on only while the state still exists.
    QWidget *sheet = birthdatePickerSheet(start, ProfileEditorRules::earliestBirthdate(), today, [state](const QDate &date) {
        Platform::haptics().mediumImpact();
        if (state)
            state->chooseDate(date);
    });
    SheetOptions options;
    options.maxHeight = window()->height() * 0.52;
    VelkaroBottomSheet::show(this, sheet, options);
}

void ProfileEditModal::chooseDocumentSource(int side)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(u"chooseSourceSheet"_s);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 0, 20, 20);
    column->addWidget(new DragHandle(sheet), 0, Qt::AlignHCenter);
    auto *header = new QHBoxLayout;
    header->addWidget(new VelkaroIconView(DriverAccountIcons::cameraAlt, 22, sheet));
    header->addWidget(editorText(localizedText(u"chooseSource", u"Choose Source"_s), 20, 700, 1, sheet), 1);
    column->addLayout(header);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->addWidget(new VelkaroIconView(editorPhotoLibrary, 22, content));
    auto *texts = new QVBoxLayout;
    texts->addWidget(editorText(localizedText(u"gallery", u"Gallery"_s), 16, 600, 1, content));
    texts->addWidget(editorText(localizedText(u"chooseFromLibrary", u"Choose from library"_s), 13, 400, 0.6, content));
    row->addLayout(texts, 1);
    row->addWidget(new VelkaroIconView(VelkaroIcons::chevronRight, 18, content));
    auto *gallery = new VelkaroTap(content, sheet);
    gallery->setObjectName(u"galleryOption"_s);
    // The tap closes the sheet with the answer "gallery" and does not start the picker itself;
    // that is left to the continuation below.
    gallery->setOnTap([sheet] { VelkaroBottomSheet::close(sheet, u"gallery"_s); });
    column->addWidget(gallery);
    QPointer<ProfileEditModalState> state(m_state);
    // Runs once the sheet has given its answer. Any answer other than "gallery", such as the one
    // from a sheet that was just dismissed, leaves the pictures untouched.
    VelkaroBottomSheet::show(this, sheet).then(this, [state, side](const QVariant &answer) {
        if (!state || answer.toString() != "gallery"_L1)
            return;
        // Splits the side number into what the state expects: the remainder picks front or back,
        // and the range picks ID or licence. Side 3 gives "back" and goes to
        // _captureLicensePhoto(). These words are fixed keys, unlike the translated labels on the
        // tiles.
        const QString which = side % 2 == 0 ? u"front"_s : u"back"_s;
        if (side < 2)
            state->_captureIdPhoto(which);
        else
            state->_captureLicensePhoto(which);
    });
}
