// The wallet's top-up sheet: current balance, the amount typed as cents or one of four fixed
// amounts, the saved methods as tiles, and "Pay now". A late answer closes this sheet only.
#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/orders/order_sections.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "modules/ravevidi/payments/payment_method_views.h"
#include "modules/ravevidi/payments/payment_sheet_widgets.h"
#include "modules/ravevidi/payments/wallet_top_up_state.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/single_flight_sheets.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

using namespace Qt::Literals::StringLiterals;

namespace {

using AccentColors::emerald;

// What a tile shows for a saved method, worked out once by lookOf() so that MethodTile can paint
// without knowing about cards, SEPA or banks.
struct TileLook {
    QString title;
    QString subtitle;
    QColor colour;
    VelkaroIcon icon;
};

TileLook lookOf(const PaymentMethodRecord &method)
{
    const QString dots = u"•••• "_s;
    if (method.isCard())
        return {(method.brand.isEmpty() ? u"Card"_s : method.brand).toUpper(),
                dots + (method.last4.isEmpty() ? u"****"_s : method.last4), QColor(0x63, 0x66, 0xF1), VelkaroIcons::creditCard};
    if (method.isSepa())
        return {u"SEPA"_s, method.last4.isEmpty() ? u"SEPA"_s : dots + method.last4, QColor(0x3B, 0x82, 0xF6),
                VelkaroIcons::accountBalance};
    QString title = method.bankName.isEmpty() ? u"Bank"_s : method.bankName;
    // Names of up to 12 characters stay whole; longer ones keep 10 and gain an ellipsis. "Deutsche
    // Bank" has 13 characters and becomes "Deutsche B…".
    if (title.size() > 12)
        title = title.left(10) + u'…';
    return {title, dots + (method.last4.isEmpty() ? u"****"_s : method.last4), QColor(0x8B, 0x5C, 0xF6),
            VelkaroIcons::accountBalance};
}

// One saved method, filled with its colour while selected.
class MethodTile final : public QAbstractButton {
public:
    // The button paints its own text and never calls setText(), so the accessible name is set by
    // hand; without it a screen reader would find no label.
    MethodTile(TileLook look, QWidget *parent) : QAbstractButton(parent), m_look(std::move(look))
    {
        setFixedSize(160, 100);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(m_look.title + u' ' + m_look.subtitle);
    }
    // A click does not change the look by itself. The sheet calls this for its tiles after the
    // state has changed, which keeps the highlight in line with the method that payNow() would
    // send.
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The box is pulled in by one pixel on each side so that the outline, which is centred on
        // the edge, is not cut off by the widget's bounds.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        const QColor ink = palette().color(QPalette::WindowText);
        if (m_selected) {
            QLinearGradient gradient(box.topLeft(), box.bottomRight());
            gradient.setColorAt(0, m_look.colour);
            gradient.setColorAt(1, m_look.colour.darker(125));
            painter.setBrush(gradient);
            painter.setPen(Qt::NoPen);
        } else {
            QColor border = ink;
            border.setAlphaF(0.12);
            painter.setBrush(palette().color(QPalette::Base));
            painter.setPen(QPen(border, 1));
        }
        VelkaroPaint::drawRoundedRect(painter, box, 16, 16);
        const QColor text = m_selected ? QColor(Qt::white) : ink;
        QFont font = this->font();
        paintIcon(painter, QRectF(12, 12, 24, 24), m_look.icon, 22, m_selected ? QColor(Qt::white) : m_look.colour);
        if (m_selected)
            paintIcon(painter, QRectF(width() - 32, 12, 20, 20), VelkaroIcons::checkCircle, 20, Qt::white);
        font.setBold(true);
        font.setPixelSize(15);   // fixed: drawn into the 160 × 100 tile, which does not grow
        painter.setFont(font);
        painter.setPen(text);
        // A title wider than the 136 pixels between the margins (160 - 24) is elided. This works
        // on top of the character limit in lookOf(), because brand names are not shortened there
        // and wide letters can overflow at any count.
        painter.drawText(QRectF(12, 48, width() - 24, 22), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(m_look.title, Qt::ElideRight, width() - 24));
        font.setBold(false);
        font.setPixelSize(13);   // fixed: drawn into the 160 × 100 tile, which does not grow
        painter.setFont(font);
        QColor faint = text;
        faint.setAlphaF(0.75);
        painter.setPen(faint);
        painter.drawText(QRectF(12, 70, width() - 24, 18), Qt::AlignLeft | Qt::AlignVCenter, m_look.subtitle);
    }

private:
    TileLook m_look;
    bool m_selected = false;
};

// The view of one top-up. It keeps no amount or selection of its own: input goes into
// WalletTopUpState, and that object's changed() signal leads back to refresh().
class TopUpSheet final : public QWidget {
public:
    // The state is a child of the sheet and is destroyed with it, so the coroutines that outlive
    // the sheet have to check their guards after each wait. Creating the state already starts
    // loading the saved methods.
    explicit TopUpSheet(RavevidiAccountPage &page) : m_page(&page), m_state(new WalletTopUpState(*page.state(), this))
    {
        setObjectName(u"walletTopUpSheet"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(20, 4, 20, 24);
        column->setSpacing(14);

        auto *header = new QHBoxLayout;
        header->setSpacing(12);
        header->addWidget(OrderSections::iconBox(VelkaroIcons::creditCard, emerald, 44, 22, 14));
        auto *titles = new QVBoxLayout;
        titles->addWidget(OrderSections::text(localizedText(u"walletTopupTitle", u"Top up wallet"_s), 20, 800));
        VelkaroText *subtitle = OrderSections::text(
            localizedText(u"walletTopupSubtitle", u"Pay securely with Stripe — Card, Google Pay, or Apple Pay."_s), 13, 400,
            std::nullopt, 0.6);
        subtitle->setWordWrap(true);
        titles->addWidget(subtitle);
        header->addLayout(titles, 1);
        column->addLayout(header);

        auto *balanceRow = new QWidget;
        auto *balanceLayout = new QHBoxLayout(balanceRow);
        balanceLayout->addWidget(OrderSections::text(localizedText(u"walletCurrentBalanceLabel", u"Current balance"_s), 14, 500));
        balanceLayout->addStretch();
        m_balance = OrderSections::text(QString(), 16, 800, emerald);
        m_balance->setObjectName(u"topUpBalance"_s);
        balanceLayout->addWidget(m_balance);
        column->addWidget(OrderSections::tintedCard(balanceRow, emerald));

        VelkaroTextField::Options options;
        options.hint = u"0.00"_s;
        options.keyboardType = VelkaroTextField::KeyboardType::Decimal;
        options.inputFormatters = {m_state->amountFormatter()};
        options.textAlign = Qt::AlignCenter;
        options.suffixText = u"USD"_s;   // the wallet is charged in US dollars
        options.style = [](const QWidget *) {
            VelkaroTextStyle style;
            style.size = 28;
            style.weight = 800;
            return style;
        };
        m_amount = new VelkaroTextField(options);
        m_amount->setObjectName(u"topUpAmount"_s);
        column->addWidget(m_amount);

        auto *presets = new QHBoxLayout;
        presets->setSpacing(8);
        for (int amount : WalletTopUpState::presets) {
            auto *button = new VelkaroButton(WalletTopUpState::presetLabel(amount), [this, amount] {
                // The state has to learn the fixed amount before the field gets the text. The
                // formatter recognises that text by comparing it with the stored one and lets it
                // through; in the other order "50" would be taken for typed digits and count as 50
                // cents.
                m_state->choosePreset(amount);
                m_amount->setText(m_state->amountText);
            });
            button->setObjectName(u"topUpPreset"_s + QString::number(amount));
            button->setSecondary(true);
            button->setButtonHeight(40);
            button->setButtonWidth(VelkaroButton::fullWidth);
            presets->addWidget(button, 1);
        }
        column->addLayout(presets);

        column->addWidget(OrderSections::text(u"Pay with"_s, 14, 700));
        m_methods = new QWidget;
        m_methodsLayout = new QHBoxLayout(m_methods);
        m_methodsLayout->setContentsMargins(0, 0, 0, 0);
        m_methodsLayout->setSpacing(10);
        auto *scroll = new QScrollArea;
        scroll->setWidget(m_methods);
        // Lets the inner widget fill the visible width, so the spinner can sit in the middle and
        // the empty note can stretch, while a long row of tiles still scrolls sideways.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setFixedHeight(108);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column->addWidget(scroll);

        // The task returned by pay() is dropped here. The coroutine keeps running without it, so
        // nobody waits for it and pay() has to report its own outcome.
        m_pay = new VelkaroButton(localizedText(u"walletPayNowAction", u"Pay now"_s), [this] { pay(); });
        m_pay->setObjectName(u"topUpPayNow"_s);
        m_pay->setIcon(VelkaroIcons::lock);
        m_pay->setBackgroundColor(emerald);
        m_pay->setForegroundColor(Qt::white);
        m_pay->setButtonWidth(VelkaroButton::fullWidth);
        m_pay->setButtonHeight(48);
        column->addWidget(m_pay);
        VelkaroText *note = OrderSections::text(
            localizedText(u"walletStripeSecurityNote", u"🔒 Secure payment via Stripe · Visa · Mastercard · Apple Pay · Google Pay"_s),
            11, 400, std::nullopt, 0.5);
        note->setAlignment(Qt::AlignHCenter);
        note->setWordWrap(true);
        column->addWidget(note);

        connect(m_state, &WalletTopUpState::changed, this, &TopUpSheet::refresh);
        // The balance belongs to the page, not to this sheet, so a change made there has to reach
        // the label as well.
        connect(page.state(), &RavevidiAccountPageState::changed, this, &TopUpSheet::refresh);
        // The first drawing is done by hand, because a changed() sent before the two connections
        // above existed would have been missed.
        refresh();
    }

private:
    void refresh()
    {
        // The page is watched by a guarded pointer since this slot may run after it has gone; the
        // balance below is read through it.
        if (!m_page)
            return;
        m_balance->setText(PaymentSheetWidgets::formatCurrency(m_page->state()->_walletBalance));
        m_pay->setLoading(m_state->isLoading);
        drawMethods();
    }

    void drawMethods()
    {
        // Sums up what the row has to show: -1 while loading, otherwise the number of methods, so
        // 0 means the empty note. m_drawnFor starts at -2, which matches none of these and forces
        // the first build.
        const int shownFor = m_state->methodsLoaded ? int(m_state->savedMethods.size()) : -1;
        // Rebuilding just when that number changes is more than a saving. A tap runs
        // selectMethod(), changed() and refresh() while the tile is still emitting clicked, and
        // deleting the tile at that moment would crash. The count is enough because loadMethods()
        // fills the list once.
        if (shownFor != m_drawnFor) {
            m_drawnFor = shownFor;
            // The pointers are dropped before the widgets they point to are deleted. The trailing
            // stretch is a layout item without a widget, for which the delete below does nothing.
            m_tiles.clear();
            while (QLayoutItem *item = m_methodsLayout->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            if (!m_state->methodsLoaded) {
                m_methodsLayout->addWidget(new PenviraLoadingIndicator(20), 0, Qt::AlignCenter);
            } else if (m_state->savedMethods.isEmpty()) {
                auto *empty = OrderSections::noteRow(VelkaroIcons::error, QColor(0xFF, 0x98, 0x00), QString(),
                                                     u"No payment methods saved. Add one in Payment Settings first."_s);
                empty->setObjectName(u"topUpNoMethods"_s);
                m_methodsLayout->addWidget(empty, 1);
            } else {
                for (const PaymentMethodRecord &method : m_state->savedMethods) {
                    auto *tile = new MethodTile(lookOf(method), m_methods);
                    tile->setObjectName(u"topUpMethod_"_s + method.id);
                    // The id is copied into the handler, since the loop's reference must not be
                    // relied on once the loop is over.
                    connect(tile, &QAbstractButton::clicked, this, [this, id = method.id] { m_state->selectMethod(id); });
                    m_methodsLayout->addWidget(tile);
                    m_tiles.append({method.id, tile});
                }
                m_methodsLayout->addStretch();
            }
        }
        // Runs on every call, also without a rebuild, as this is how a tap moves the highlight.
        // With no method at all the optional is empty and equals no id.
        const std::optional<QString> selected = m_state->effectiveMethodId();
        for (const auto &[id, tile] : m_tiles)
            tile->setSelected(selected == id);
    }

    QCoro::Task<void> pay()
    {
        // A sheet that has topped up is on its way out: a press meanwhile is no second top-up.
        if (m_toppedUp)
            co_return;
        // The sheet or the page may be destroyed while the request runs. Both guards live in the
        // coroutine's own frame, so after the wait they can be read without touching members of a
        // sheet that is gone.
        QPointer<TopUpSheet> self(this);
        QPointer<RavevidiAccountPage> page = m_page;
        // The field's text has the last word. The formatter returns early, without storing, when
        // the new text equals the preset text, and a cleared field does so too once no preset is
        // in effect; without this line the earlier amount would still be paid.
        m_state->setAmountText(m_amount->text());
        const std::optional<WalletTopUpState::Result> result = co_await m_state->payNow();
        // No result means there is nothing to tell: a request was already running, or the sheet or
        // page went away at a point where payNow() gives up.
        if (!result)
            co_return;
        if (result->success) {
            if (self) {
                // Set before closing, so a press during the closing animation is turned away at
                // the top. It is never reset; another top-up gets a new sheet.
                m_toppedUp = true;
                VelkaroBottomSheet::close(self);
            }
            // Success is announced on the page, so the message appears even if the sheet was
            // closed by hand during the request. An error is shown on the sheet and is dropped
            // when that no longer exists.
            if (page)
                TopNotification::success(page, result->message);
        } else if (self) {
            TopNotification::error(self, result->message);
        }
    }

    QPointer<RavevidiAccountPage> m_page;
    WalletTopUpState *m_state;
    VelkaroText *m_balance;
    VelkaroTextField *m_amount;
    QWidget *m_methods;
    QHBoxLayout *m_methodsLayout;
    QList<std::pair<QString, MethodTile *>> m_tiles;
    // The value of shownFor at the last rebuild of the tile row.
    int m_drawnFor = -2;
    bool m_toppedUp = false;
    VelkaroButton *m_pay;
};

} // namespace

namespace PaymentMethodViews {

void showWalletTopUpSheet(RavevidiAccountPage &page)
{
    // One top-up sheet at a time: a second tap brings the open one forward.
    SingleFlight &money = page.state()->_moneyActions;
    // Asked before anything is built, because constructing a TopUpSheet already starts a load of
    // the saved methods.
    if (SingleFlightSheets::focusOpen(money, RavevidiAccountPageState::walletTopUpKey))
        return;
    SheetOptions options;
    options.useRootNavigator = true;
    SingleFlightSheets::show(money, RavevidiAccountPageState::walletTopUpKey, &page, new TopUpSheet(page), options);
}

} // namespace PaymentMethodViews
