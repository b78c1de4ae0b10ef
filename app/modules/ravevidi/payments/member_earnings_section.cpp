// The payment settings sheet's "Group Member Earnings", for the admin of a business group:
// one card per member with the initial, the name, the deliveries and the earnings, asked for
// anew on each redraw of the sheet.
#include "core/json/json_fields.h"
#include "modules/ravevidi/orders/order_sections.h"
#include "modules/ravevidi/payments/earnings_records.h"
#include "modules/ravevidi/payments/payment_icons.h"
#include "modules/ravevidi/payments/payment_settings_sheet.h"
#include "modules/ravevidi/payments/payment_settings_state.h"
#include "modules/ravevidi/payments/payment_sheet_widgets.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using OrderSections::text;

namespace {

// The member's initial in a circle.
class InitialBadge final : public QWidget {
public:
    // Draws the text as given, so the caller cuts it to one letter. Colours are read while
    // painting, not stored, so a repaint after a theme change picks up the new ones.
    explicit InitialBadge(QString initial, QWidget *parent = nullptr)
        : QWidget(parent), m_initial(std::move(initial))
    {
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without a pen the disc has no outline. The pen is set again below, since the text is
        // drawn with it.
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelkaroTheme::inkAt(this, 0.08));
        painter.drawEllipse(rect());
        painter.setPen(VelkaroTheme::inkAt(this, 1));
        painter.setFont(VelkaroTheme::font(18, 700));
        painter.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
};

// A card in white, or black on a dark sheet.
VelkaroCard *memberCard(QWidget *content)
{
    auto *card = new VelkaroCard(content);
    // A function instead of a fixed colour, so the choice is made for the widget it is asked about
    // and can change with the theme.
    card->setBackground([](const QWidget *context) { return VelkaroTheme::isLight(context) ? Qt::white : Qt::black; });
    card->setPadding(QMarginsF(14, 12, 14, 12));
    return card;
}

// Draws `memberEarnings` of the settings state and loads nothing itself. The value has three
// forms: not set shows a spinner, an empty list a short note, and a filled list one card per
// member. Heading and cards are guarded separately, so a language change rebuilds the heading
// without needing new figures, and new figures leave the heading alone.
class MemberEarningsSection final : public PaymentSheetSectionView {
public:
    explicit MemberEarningsSection(PaymentSettingsSheet &sheet)
        : PaymentSheetSectionView(sheet)
    {
        setObjectName(u"memberEarningsSection"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        m_heading = new QVBoxLayout;
        column->addLayout(m_heading);
        m_list = new QVBoxLayout;
        m_list->setSpacing(10);
        column->addLayout(m_list);
        refresh();
    }

    // The first key present decides, even if its value has no text form; the name is then empty
    // and the badge falls back to "?". "Unknown" is used only when neither key is there.
    static QString displayName(const QJsonObject &member)
    {
        for (QStringView key : {u"name", u"username"}) {
            if (const std::optional<QJsonValue> value = Json::value(member, {key}))
                return Json::asText(*value).value_or(QString());
        }
        return localizedText(u"unknown", u"Unknown"_s);
    }

private:
    void refresh() override
    {
        if (!state())
            return;
        // The translated heading itself serves as the sign of a language change: when it differs
        // from the one last drawn, the heading is rebuilt. The first run always does so, as
        // `m_headingText` starts empty.
        const QString language = localizedText(u"groupMemberEarnings", u"Group Member Earnings"_s);
        if (language != m_headingText) {
            m_headingText = language;
            // `takeAt` hands over the layout item only, so the widget and its item are deleted one
            // by one, the widget first because it is reached through the item.
            while (QLayoutItem *item = m_heading->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            m_heading->addWidget(PaymentSheetWidgets::sectionHeading(
                PaymentIcons::groups, language,
                localizedText(u"seeHowMuchEachMemberEarned", u"See how much each member earned"_s)));
        }
        const std::optional<QList<QJsonObject>> &members = state()->memberEarnings;
        // `m_drawn` is needed because an unset list equals the initial, equally unset `m_shown`;
        // without it the first refresh would return here and the spinner would never appear.
        if (m_drawn && members == m_shown)
            return;
        m_drawn = true;
        m_shown = members;
        // Cleared before any of the three forms is drawn, so the spinner or the note cannot remain
        // above the member cards.
        while (QLayoutItem *item = m_list->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // An unset value means the answer is still awaited. An empty list is a finished answer and
        // is handled below.
        if (!members) {
            auto *box = new QWidget;
            (new QHBoxLayout(box))->addWidget(new PenviraLoadingIndicator(20, box), 0, Qt::AlignCenter);
            VelkaroCard *card = memberCard(box);
            card->setObjectName(u"memberEarningsLoading"_s);
            m_list->addWidget(card);
            return;
        }
        if (members->isEmpty()) {
            VelkaroText *none = text(localizedText(u"noMemberEarningsYet", u"No member earnings yet"_s), 14, 500,
                                     std::nullopt, 0.5);
            none->setAlignment(Qt::AlignCenter);
            VelkaroCard *card = memberCard(none);
            card->setObjectName(u"noMemberEarnings"_s);
            m_list->addWidget(card);
            return;
        }
        for (const QJsonObject &member : *members)
            m_list->addWidget(memberRow(member));
    }

    QWidget *memberRow(const QJsonObject &member)
    {
        const QString name = displayName(member);
        auto *box = new QWidget;
        auto *line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        // For "ana" the badge shows "A"; an empty name shows "?".
        line->addWidget(new InitialBadge(name.isEmpty() ? u"?"_s : name.left(1).toUpper(), box));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(text(name, 15, 700));
        // The count is shown as text in whatever form it arrived, with "0" when it is missing or
        // has no text form.
        const QString deliveries = Json::asText(member.value("deliveries"_L1)).value_or(u"0"_s);
        texts->addWidget(text(deliveries + u" "_s + localizedText(u"deliveriesWord", u"deliveries"_s), 13, 400,
                              std::nullopt, 0.5));
        line->addLayout(texts, 1);
        // A missing or unreadable figure counts as 0, so the member still gets a card with an
        // amount.
        VelkaroText *earned = text(
            PaymentSheetWidgets::formatCurrency(EarningsRecords::decimalOf(member.value("totalEarnings"_L1))), 16, 700,
            PaymentSheetWidgets::green);
        earned->setWordWrap(false);
        line->addWidget(earned);
        VelkaroCard *card = memberCard(box);
        card->setObjectName(u"memberEarning"_s);
        return card;
    }

    QVBoxLayout *m_heading;
    QVBoxLayout *m_list;
    QString m_headingText;
    bool m_drawn = false;
    // A copy of what the cards show, compared with the state on the next refresh.
    std::optional<QList<QJsonObject>> m_shown;
};

QWidget *buildMemberEarnings(PaymentSettingsSheet &sheet)
{
    return new MemberEarningsSection(sheet);
}

// Constructed at program start, it ties the builder to the group member section of the sheet.
const PaymentSheetSectionRegistration memberEarnings(PaymentSheetSection::groupMemberEarnings, buildMemberEarnings);

} // namespace
