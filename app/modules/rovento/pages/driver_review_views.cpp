#include "modules/rovento/pages/driver_review_views.h"

#include "modules/ravevidi/account/account_rows.h"
#include "modules/rovento/account/account_rules.h"
#include "modules/rovento/pages/driver_account_icons.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "modules/rovento/records/driver_review_record.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

using AccentColors::amber500;

QColor reviewCardGround(const QWidget *context)
{
    return VelkaroTheme::inkAt(context, 0.04);
}

QWidget *reviewIconSquare(VelkaroIcon icon, qreal iconSize, int side, QWidget *parent)
{
    auto *square = new AccountRows::FilledBox([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.06); },
                                              12, parent);
    square->setIcon(icon, iconSize, [](const QWidget *context) { return VelkaroTheme::inkAt(context, 1); });
    square->setFixedSize(side, side);
    return square;
}

QString reviewerName(const QJsonObject &review)
{
    return DriverReviewRecord::customerName(review).value_or(localizedText(u"anonymousCustomer", u"Anonymous"_s));
}

int reviewFilledStars(double rating)
{
    int filled = 0;
    for (int i = 0; i < 5; ++i)
        filled += AccountRules::reviewStarFilled(i, rating) ? 1 : 0;
    return filled;
}

// A window-tall box for the sheets: the window of `context`, else the screen's.
int reviewWindowHeight(const QWidget *context)
{
    const QWidget *window = context ? context->window() : nullptr;
    return window && window->height() > 0 ? window->height() : 900;
}

} // namespace

DriverStarRow::DriverStarRow(int filled, qreal starSize, QWidget *parent)
    : QWidget(parent), m_filled(std::clamp(filled, 0, 5)), m_size(starSize)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DriverStarRow::setFilled(int filled)
{
    filled = std::clamp(filled, 0, 5);
    if (filled == m_filled)
        return;
    m_filled = filled;
    update();
}

QSize DriverStarRow::sizeHint() const
{
    return QSize(int(std::ceil(m_size * 5)), int(std::ceil(m_size)));
}

void DriverStarRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(VelkaroTheme::iconFont(m_size));
    painter.setPen(amber500);
    for (int i = 0; i < 5; ++i) {
        const VelkaroIcon glyph = i < m_filled ? VelkaroIcons::star : DriverAccountIcons::starBorder;
        painter.drawText(QRectF(i * m_size, 0, m_size, m_size), Qt::AlignCenter, glyph.text());
    }
}

namespace DriverReviewViews {

QWidget *reviewCard(const QJsonObject &review, QWidget *parent)
{
    auto *card = new AccountRows::FilledBox(reviewCardGround, VelkaroTheme::borderRadiusLarge, parent);
    card->setObjectName(u"driverReviewCard"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(reviewIconSquare(VelkaroIcons::person, 22, 44, card));
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    VelkaroText *name = AccountRows::text(reviewerName(review), 16, 700, 1, card);
    name->setObjectName(u"driverReviewName"_s);
    VelkaroText *date = AccountRows::text(
        AccountRules::reviewDateLabelOf(review, Platform::clock().now(), AppSettings::instance()), 13, 400, 0.5, card);
    date->setObjectName(u"driverReviewDate"_s);
    who->addWidget(name);
    who->addWidget(date);
    row->addLayout(who, 1);
    auto *stars = new DriverStarRow(reviewFilledStars(DriverReviewRecord::rating(review)), 20, card);
    stars->setObjectName(u"driverReviewStars"_s);
    row->addWidget(stars, 0, Qt::AlignVCenter);
    column->addLayout(row);
    const QString comment = DriverReviewRecord::comment(review);
    if (!comment.isEmpty()) {
        column->addSpacing(14);
        VelkaroText *text = AccountRows::text(comment, 15, 400, 0.8, card);
        text->setObjectName(u"driverReviewComment"_s);
        text->setWordWrap(true);
        column->addWidget(text);
    }
    return card;
}

QWidget *reviewsSheetContent(const QList<QJsonObject> &reviews, bool loading,
                             std::function<void(const QJsonObject &)> open)
{
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::sheetColumn(u"driverReviewsSheet"_s, &column);
    VelkaroText *title = new VelkaroText(localizedText(u"customerReviews", u"Customer Reviews"_s),
                                         VelkaroText::inkStyle(28, 700), content);
    title->setObjectName(u"driverReviewsTitle"_s);
    column->addWidget(title);
    if (loading) {
        column->addStretch();
        column->addWidget(new PenviraLoadingIndicator(80, content), 0, Qt::AlignCenter);
        column->addStretch();
        return content;
    }
    if (reviews.isEmpty()) {
        auto *empty = new QWidget(content);
        empty->setObjectName(u"driverReviewsEmpty"_s);
        auto *emptyColumn = new QVBoxLayout(empty);
        emptyColumn->setSpacing(8);
        auto *bubble = new VelkaroIconView(VelkaroIcons::chatBubble, 64, empty);
        bubble->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.3); });
        emptyColumn->addWidget(bubble, 0, Qt::AlignHCenter);
        VelkaroText *none = AccountRows::text(localizedText(u"noReviewsYet", u"No reviews yet"_s), 18, 600, 1, empty);
        VelkaroText *later = AccountRows::text(
            localizedText(u"customerReviewsWillAppearHere", u"Customer reviews will appear here"_s), 14, 400, 0.6, empty);
        for (VelkaroText *text : {none, later}) {
            text->setAlignment(Qt::AlignCenter);
            emptyColumn->addWidget(text);
        }
        column->addStretch();
        column->addWidget(empty);
        column->addStretch();
        return content;
    }
    auto *scroll = new QScrollArea(content);
    scroll->setObjectName(u"driverReviewsList"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(16);
    auto shared = std::make_shared<std::function<void(const QJsonObject &)>>(std::move(open));
    for (const QJsonObject &review : reviews) {
        auto *tap = new VelkaroTap(reviewCard(review), list);
        tap->setPressScale(0.97);
        tap->setOnTap([shared, review] {
            if (*shared)
                (*shared)(review);
        });
        listColumn->addWidget(tap);
    }
    listColumn->addStretch();
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    return content;
}

QWidget *reviewDetailContent(const QJsonObject &review)
{
    QVBoxLayout *outer = nullptr;
    QWidget *content = AccountRows::sheetColumn(u"driverReviewDetail"_s, &outer);
    auto *scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 0, 24, 32);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(reviewIconSquare(VelkaroIcons::chatBubble, 32, 56, body));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(AccountRows::text(localizedText(u"customerReview", u"Customer Review"_s), 20, 700, 1, body));
    if (const std::optional<QDateTime> created = DriverReviewRecord::createdAt(review)) {
        VelkaroText *date = AccountRows::text(AppSettings::instance().formatDate(*created), 14, 400, 0.6, body);
        date->setObjectName(u"driverReviewDetailDate"_s);
        titles->addWidget(date);
    }
    header->addLayout(titles, 1);
    column->addLayout(header);
    column->addSpacing(32);

    VelkaroText *rating = AccountRows::text(DriverReviewRecord::ratingText(review), 48, 700, 1, body);
    rating->setObjectName(u"driverReviewDetailRating"_s);
    rating->setAlignment(Qt::AlignCenter);
    column->addWidget(rating);
    auto *stars = new DriverStarRow(reviewFilledStars(DriverReviewRecord::rating(review)), 32, body);
    stars->setObjectName(u"driverReviewDetailStars"_s);
    column->addWidget(stars, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    auto *who = new QHBoxLayout;
    who->setSpacing(8);
    who->addWidget(new VelkaroIconView(VelkaroIcons::person, 20, body));
    VelkaroText *name = AccountRows::text(reviewerName(review), 16, 600, 1, body);
    name->setObjectName(u"driverReviewDetailName"_s);
    who->addWidget(name, 1);
    column->addLayout(who);

    const QString comment = DriverReviewRecord::comment(review);
    if (!comment.isEmpty()) {
        column->addSpacing(24);
        auto *block = new AccountRows::FilledBox(reviewCardGround, 16, body);
        auto *blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(16, 16, 16, 16);
        blockColumn->setSpacing(0);
        auto *label = new QHBoxLayout;
        label->setSpacing(6);
        label->addWidget(new VelkaroIconView(DriverAccountIcons::formatQuote, 18, block));
        label->addWidget(new VelkaroText(localizedText(u"review", u"Review"_s), [](const QWidget *context) {
            return VelkaroTextStyle{13, 600, 0.5, VelkaroTheme::inkAt(context, 0.6)};
        }, block), 1);
        blockColumn->addLayout(label);
        blockColumn->addSpacing(12);
        VelkaroText *text = AccountRows::text(comment, 15, 400, 1, block);
        text->setObjectName(u"driverReviewDetailComment"_s);
        text->setWordWrap(true);
        blockColumn->addWidget(text);
        column->addWidget(block);
    }
    column->addStretch();
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    return content;
}

void showReviewsSheet(RoventoAccountPage &page)
{
    RoventoAccountPageState *state = page.state();
    QPointer<RoventoAccountPage> target(&page);
    // The sheet shows the reviews as they are now; a later answer shows at the next opening.
    QWidget *content = reviewsSheetContent(state->_reviews, state->_isLoadingReviews, [target](const QJsonObject &review) {
        if (target)
            showReviewDetail(target, review);
    });
    SheetOptions options;
    options.maxHeight = reviewWindowHeight(&page);
    content->setMinimumHeight(int(reviewWindowHeight(&page) * 0.8));
    state->whileSheetOpen(VelkaroBottomSheet::show(&page, content, options), RoventoAccountPageState::SheetConvention::large);
}

void showReviewDetail(const QWidget *context, const QJsonObject &review)
{
    QWidget *content = reviewDetailContent(review);
    SheetOptions options;
    options.maxHeight = reviewWindowHeight(context) * 0.7;
    content->setMinimumHeight(int(reviewWindowHeight(context) * 0.6));
    VelkaroBottomSheet::show(context, content, options);
}

} // namespace DriverReviewViews
