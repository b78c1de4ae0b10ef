/*
 * Puts the editor's frame together and keeps it in line with a state object that holds the
 * variants, the current step and the saving flag. The two navigation buttons only call the state;
 * its signals come back here to redraw the step, show a notice or a validation sheet, show the
 * progress sheet, or close the editor with a result. A redraw replaces the whole step view inside
 * the scroll area, so lasting data has to live in the state and not in the step's widgets. The
 * navigation panel lies outside the layout and is placed by hand on each resize.
 */
#include "modules/ravevidi/products/product_editor.h"

#include "modules/ravevidi/products/product_icons.h"
#include "modules/ravevidi/products/product_rules.h"
#include "modules/ravevidi/products/product_views.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/box_shadow.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/frosted_backdrop.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace ProductViews;

namespace {

// The bar under the step title: filled to step ÷ 6.
class ProgressBar final : public QWidget {
public:
    // Keeps a reference and not a copy, so each paint reads the current step. The bar listens to
    // no signal; redraw() has to call update() on it.
    explicit ProgressBar(const ProductEditorState &state) : m_state(state) { setFixedHeight(6); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const bool light = VelkaroTheme::isLight(this);
        painter.setBrush(light ? QColor(0, 0, 0, 26) : QColor(255, 255, 255, 31));
        VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), 3, 3);
        // The cast to double avoids an integer division, which would give 0 for each step before
        // the last. With six steps, step 2 gives 0.333, so a bar 300 pixels wide is filled for
        // 100. The bounds keep a step outside the range from painting a negative or overlong bar.
        const qreal share = qBound(0.0, m_state._currentStep / double(ProductRules::stepCount), 1.0);
        painter.setBrush(VelkaroTheme::ink(light));
        VelkaroPaint::drawRoundedRect(painter, QRectF(0, 0, width() * share, height()), 3, 3);
    }

private:
    const ProductEditorState &m_state;
};

// The floating navigation bar's panel: rounded, nearly opaque, with a shadow, over a frosted
// copy of the step behind it, so a field under the bar never shows through its buttons.
class FloatingPanel final : public QWidget {
public:
    // Room left on each side of the panel inside the widget. A widget can't paint beyond its own
    // rectangle, so the shadow needs this space, and the button insets have to include it.
    static constexpr int shadowSpace = 24;

    FloatingPanel(QScrollArea *behind, QWidget *parent) : QWidget(parent), m_behind(behind)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // The frost follows the step as it scrolls under the bar.
        connect(behind->verticalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    // Paints from back to front: shadow, frosted copy of the step, then the surface colour.
    // Another order would put the shadow or the frost over the panel.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool light = VelkaroTheme::isLight(this);
        const QRectF panel = QRectF(rect()).adjusted(shadowSpace, shadowSpace, -shadowSpace, -shadowSpace);
        paintBoxShadow(painter, panel, 20, QColor(0, 0, 0, light ? 26 : 77), QPointF(0, -4), 20);
        QPainterPath shape;
        shape.addRoundedRect(panel, 20, 20);
        // The clip keeps the frost inside the rounded corners. Saving and restoring the painter
        // ends the clip there, so it doesn't affect the fill that follows.
        painter.save();
        painter.setClipPath(shape);
        if (m_behind)
            paintFrostedBackdrop(painter, *this, panel, m_behind->viewport());
        painter.restore();
        painter.setPen(Qt::NoPen);
        // At 85 percent opacity the surface still lets a little of the frost through.
        painter.setBrush(VelkaroTheme::withAlpha(VelkaroTheme::surfaceColor(this), 0.85));
        painter.drawPath(shape);
    }

private:
    // Guarded because the panel does not own the scroll area; a paint without it leaves the frost
    // out.
    QPointer<QScrollArea> m_behind;
};

} // namespace

// Creates the state as a child of the editor, so both go together, then builds the header, the
// scroll area and the navigation, connects the signals and draws the first step. The scroll area
// has no parent until the layout takes it in.
MultiStepProductModal::MultiStepProductModal(bool lightMode, VariantDrafts::Variants variants,
                                             std::optional<QString> publishStatus, std::optional<qint64> productId,
                                             QWidget *parent)
    : AppView(parent), lightMode(lightMode),
      m_state(new ProductEditorState(std::move(variants), std::move(publishStatus), productId, this)),
      m_scroll(new QScrollArea)
{
    setObjectName(u"MultiStepProductModal"_s);
    // Six steps of typing are not thrown away by a stray Esc or click beside the sheet.
    VelkaroBottomSheet::setDismissGuard(this, [this] {
        // Returning false keeps the sheet open. A save in progress can't be dismissed, an editor
        // without edits closes at once, and otherwise the question is shown.
        if (m_state->isSaving())
            return false;
        if (!m_state->hasEdits())
            return true;
        askBeforeDiscarding();
        // The answer arrives later, so this attempt is refused; askBeforeDiscarding() closes the
        // editor itself if the merchant agrees.
        return false;
    });
    // As tall as the sheet allows, whatever the step: the steps scroll inside, and the sheet
    // keeps one height while the merchant moves between them.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new DragHandle(this));

    auto *header = new QWidget;
    QVBoxLayout *headerColumn = column(header, 10);
    headerColumn->setContentsMargins(24, 8, 24, 12);
    m_title = ProductViews::text(QString(), 24, 700);
    m_title->setAlignment(Qt::AlignCenter);
    headerColumn->addWidget(m_title);
    auto *progressRow = new QHBoxLayout;
    m_stepTitle = ProductViews::text(QString(), 14, 500, 0.54);
    m_stepTitle->setObjectName(u"stepTitle"_s);
    m_percent = ProductViews::text(QString(), 14, 700);
    m_percent->setObjectName(u"stepPercent"_s);
    progressRow->addWidget(m_stepTitle, 1);
    progressRow->addWidget(m_percent);
    headerColumn->addLayout(progressRow);
    m_bar = new ProgressBar(*m_state);
    headerColumn->addWidget(m_bar);
    layout->addWidget(header);

    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);

    // A child of the editor but not part of its layout, so it floats over the scroll area instead
    // of taking height from it. placeNavigation() gives it its position.
    m_navigation = new FloatingPanel(m_scroll, this);
    m_navigation->setObjectName(u"floatingNavigation"_s);
    auto *buttons = new QHBoxLayout(m_navigation);
    // 24 pixels of shadow room plus 16 of padding: the buttons start 40 pixels from the widget's
    // edge, which is 16 inside the visible panel.
    const int inset = FloatingPanel::shadowSpace + 16;
    buttons->setContentsMargins(inset, inset, inset, inset);
    buttons->setSpacing(16);
    // Neither button touches the view. The state decides whether the step changes, and its
    // `changed` signal brings the redraw.
    m_previous = new VelkaroButton(QString(), [this] { m_state->previous(); });
    m_previous->setObjectName(u"previousStep"_s);
    m_previous->setSecondary(true);
    m_main = new VelkaroButton(QString(), [this] { m_state->advance(); });
    m_main->setObjectName(u"mainStepButton"_s);
    for (VelkaroButton *button : {m_previous, m_main}) {
        button->setButtonWidth(VelkaroButton::fullWidth);
        button->setButtonHeight(48);
        // Equal stretch gives both buttons half the row. When redraw() hides the previous button,
        // the main one takes the full width.
        buttons->addWidget(button, 1);
    }

    connect(m_state, &ProductEditorState::changed, this, &MultiStepProductModal::redraw);
    connect(m_state, &ProductEditorState::notice, this, [this](NotificationType type, const QString &message) {
        TopNotification::show(this, message, type);
    });
    connect(m_state, &ProductEditorState::validationRequested, this, [this](const QString &title, const QString &message) {
        _showValidationBottomSheet(title, message, ProductIcons::lock);
    });
    connect(m_state, &ProductEditorState::savingChanged, this, &MultiStepProductModal::showProgress);
    // Passes the status on as the sheet's result. The discard path closes without one, which lets
    // the opener tell the two apart.
    connect(m_state, &ProductEditorState::saved, this, [this](const QString &status) {
        VelkaroBottomSheet::close(this, status);
    });
    // Comes last because it writes to the labels and buttons made above and, through redraw(),
    // builds the first step.
    retranslate();
}

QString MultiStepProductModal::stepTitleText() const
{
    return m_stepTitle->text();
}

QString MultiStepProductModal::progressText() const
{
    return m_percent->text();
}

// Sets the two texts that don't depend on the step and leaves the rest to redraw(), which builds
// the step again with its texts in the new language.
void MultiStepProductModal::retranslate()
{
    m_title->setText(localizedText(u"addNewProduct", u"Add New Product"_s));
    m_previous->setLabel(localizedText(u"previous", u"Previous"_s));
    redraw();
}

void MultiStepProductModal::appearanceChanged()
{
    redraw();
}

// Brings the header, the buttons and the step view in line with the state. It runs on each
// `changed` signal and after a change of language or appearance, so it may be called from a
// handler inside the very view it replaces.
void MultiStepProductModal::redraw()
{
    const int step = m_state->_currentStep;
    m_stepTitle->setText(ProductRules::stepTitle(step));
    m_percent->setText(QString::number(ProductRules::progressPercent(step)) + u'%');
    m_bar->update();
    m_previous->setVisible(step >= 2);
    m_main->setLabel(step == ProductRules::stepCount ? localizedText(u"saveProduct", u"Save Product"_s)
                                                     : localizedText(u"continueAction", u"Continue Action"_s));

    // The step is drawn anew; the old view may be the one whose tap asked for this.
    const bool sameStep = m_step && m_step->property("step").toInt() == step;
    // Read before the old view is taken out, since the scroll range depends on that view. A
    // different step starts at the top.
    const int scrolled = sameStep ? m_scroll->verticalScrollBar()->value() : 0;
    // takeWidget() hands the old view over to this code, which has to dispose of it. Hiding takes
    // it off the screen at once, while deleteLater() keeps it alive until the event loop runs
    // again, so a handler in it can still return.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    using namespace ProductEditorSteps;
    // The order is the order of the steps, counted from 0: step 5 uses entry 4. A new step needs
    // its builder here and a matching ProductRules::stepCount.
    QWidget *(*const builders[])(MultiStepProductModal &) = {_buildStep1Content, _buildStep2Content,
                                                             _buildStep3Content, _buildStep4Content,
                                                             _buildStep5Content, _buildStep6Content};
    // A step number outside the range gives an empty widget instead of a read past the table.
    m_step = step >= 1 && step <= ProductRules::stepCount ? builders[step - 1](*this) : new QWidget;
    // The next redraw compares this number with the current step to decide whether to keep the
    // scroll position.
    m_step->setProperty("step", step);
    m_step->setObjectName(u"stepContent"_s);
    m_scroll->setWidget(m_step);
    // The new view has not been laid out yet, and a scroll bar cuts a value down to its present
    // range. Setting the position on the next turn of the event loop gives the range time to grow.
    if (scrolled > 0) {
        QPointer<QScrollArea> scroll(m_scroll);
        QTimer::singleShot(0, m_scroll, [scroll, scrolled] {
            if (scroll)
                scroll->verticalScrollBar()->setValue(scrolled);
        });
    }
    m_navigation->raise();
}

void MultiStepProductModal::resizeEvent(QResizeEvent *event)
{
    AppView::resizeEvent(event);
    placeNavigation();
}

// Pins the panel to the bottom edge across the full width. With 48 pixel buttons and insets of 40
// above and below, the height comes to 128 pixels, well within the 350 that stepColumn() leaves
// free by default.
void MultiStepProductModal::placeNavigation()
{
    const int height = m_navigation->sizeHint().height();
    m_navigation->setGeometry(0, this->height() - height, width(), height);
    m_navigation->raise();
}

// Opens the progress sheet when saving starts and closes it when saving ends. The guarded pointer
// is the link between the two calls; if the sheet is already gone, the end of saving has nothing
// to close.
void MultiStepProductModal::showProgress(bool saving)
{
    if (!saving) {
        if (m_progressSheet)
            VelkaroBottomSheet::close(m_progressSheet);
        return;
    }
    auto *content = new QWidget;
    content->setObjectName(u"savingProductSheet"_s);
    QVBoxLayout *layout = column(content, 16);
    layout->setContentsMargins(24, 8, 24, 32);
    layout->addWidget(new DragHandle(content));
    layout->addWidget(new PenviraLoadingIndicator(80), 0, Qt::AlignHCenter);
    VelkaroText *label = ProductViews::text(localizedText(u"savingProduct", u"Saving Product..."_s), 16, 600);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    m_progressSheet = content;
    SheetOptions options;
    // The merchant can't dismiss this sheet; it stays until the state reports that saving is over.
    options.isDismissible = false;
    VelkaroBottomSheet::show(this, content, options);
}

void MultiStepProductModal::_showValidationBottomSheet(const QString &title, const QString &message, VelkaroIcon icon)
{
    QVBoxLayout *layout = nullptr;
    // sheet() returns the content and hands back, through the last argument, the layout that takes
    // the rows below the heading.
    QWidget *content = sheet(u"validationSheet"_s, icon, title, &layout);
    VelkaroText *body = ProductViews::text(message, 16, 400, lightMode ? 0.54 : 0.7);
    body->setObjectName(u"validationMessage"_s);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignCenter);
    layout->addWidget(body);
    // The button sits inside the sheet it closes, so it holds a guarded pointer: a tap that comes
    // after the sheet is gone does nothing.
    QPointer<QWidget> guard(content);
    auto *ok = new VelkaroButton(localizedText(u"ok", u"OK"_s), [guard] {
        if (guard)
            VelkaroBottomSheet::close(guard);
    });
    ok->setObjectName(u"validationOk"_s);
    ok->setBackgroundColor(systemRed);
    ok->setForegroundColor(Qt::white);
    ok->setButtonWidth(VelkaroButton::fullWidth);
    ok->setButtonHeight(48);
    layout->addWidget(ok);
    VelkaroBottomSheet::show(this, content);
}
