/*
 * Builds two bottom sheets for a page and hands them to VelkaroBottomSheet::show. Both start from
 * `sheet`, which returns the content widget and passes back the column to fill; the column is
 * completed before the sheet is shown. The answer to the deletion question travels back as the
 * result given to close, and a continuation runs the caller's callback when it is true. The
 * verification sheet passes no answer back, since its button switches the page itself. The buttons
 * hold QPointers, so a click that finds its widget destroyed does nothing with it.
 */
#include "modules/ravevidi/products/products_sheets.h"

#include "modules/ravevidi/pages/main_navigation.h"
#include "modules/ravevidi/products/product_icons.h"
#include "modules/ravevidi/products/product_views.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace ProductViews;

namespace ProductsSheets {

namespace {

// The sheet's English texts that the table holds no entries for: looked up as keys, so they
// show as written.
QString asKey(const QString &english)
{
    // The English wording is both key and fallback, so rewording a text here also changes the key
    // under which the table would be searched.
    return localizedText(english, english);
}

// The number keeps its natural width at the top of the row while the texts take the rest (stretch
// 1) and wrap. The row is returned without a parent; the layout it is added to takes ownership.
QWidget *requirementStep(const QString &number, const QString &title, const QString &detail)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(ProductViews::text(number, 13, 700, 0.4), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    VelkaroText *titleView = ProductViews::text(title, 13, 600);
    titleView->setWordWrap(true);
    VelkaroText *detailView = ProductViews::text(detail, 13, 400, 0.55);
    detailView->setWordWrap(true);
    texts->addWidget(titleView);
    texts->addWidget(detailView);
    layout->addLayout(texts, 1);
    return row;
}

// One card whose look hangs entirely on `met`: tile colour, state icon and the state icon's object
// name. The subtitle and state icon carry the same object names in both cards, so a search for
// them has to begin at the card, which is named by `objectName`.
QWidget *requirementItem(const QString &title, const QString &subtitle, VelkaroIcon icon, bool met,
                         const QString &objectName)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto *tile = new VelkaroIconView(icon, 22);
    // The colours are given as functions of a context widget because they depend on the theme. An
    // open requirement draws its icon in the surface colour on an ink tile, a met one in white on
    // green.
    tile->setColorRole([met](const QWidget *context) {
        return met ? QColor(Qt::white) : VelkaroTheme::surfaceColor(context);
    });
    tile->setBox(44, 12, [met](const QWidget *context) { return met ? systemGreen : VelkaroTheme::inkAt(context, 1); });
    row->addWidget(tile);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ProductViews::text(title, 16, 600));
    VelkaroText *subtitleView = ProductViews::text(subtitle, 13, 400, 0.5);
    subtitleView->setObjectName(u"requirementSubtitle"_s);
    texts->addWidget(subtitleView);
    row->addLayout(texts, 1);
    auto *state = new VelkaroIconView(met ? ProductIcons::checkCircle : ProductIcons::schedule, 24);
    state->setObjectName(met ? u"requirementMet"_s : u"requirementOpen"_s);
    if (met)
        state->setColor(systemGreen);
    else
        state->setColorRole([](const QWidget *context) {
            // The open state's ink is weaker on a light theme (0.54) than on a dark one (0.7).
            return VelkaroTheme::inkAt(context, VelkaroTheme::isLight(context) ? 0.54 : 0.7);
        });
    row->addWidget(state);
    VelkaroSurface *card = box(content, [](const QWidget *context) { return VelkaroTheme::surfaceColor(context); },
                               20, 16);
    card->setObjectName(objectName);
    return card;
}

} // namespace

// Returns as soon as the sheet is shown; the decision arrives later in the continuation. `count`
// is only displayed, so choosing what gets deleted is up to `onDelete`, which must hold a callable
// function because it is called without a test.
void showBulkDeleteConfirmation(QWidget *page, int count, std::function<void()> onDelete)
{
    // `sheet` fills in this pointer, so it must run before anything is added to the column.
    QVBoxLayout *column = nullptr;
    QWidget *content = sheet(u"bulkDeleteSheet"_s, ProductIcons::deleteOutline,
                             localizedText(u"deleteProduct", u"Delete Product?"_s), &column);
    VelkaroText *selected = ProductViews::text(QString::number(count) + u' ' + localizedText(u"selected", u"Selected"_s), 16, 600,
                                 0.7);
    selected->setObjectName(u"bulkDeleteCount"_s);
    column->addWidget(selected);
    VelkaroText *warning = ProductViews::text(localizedText(u"deleteProductWarning",
                                              u"This action cannot be undone. All product data, variants, and images will be permanently deleted."_s),
                                15, 400, 0.6);
    warning->setWordWrap(true);
    warning->setAlignment(Qt::AlignCenter);
    column->addWidget(warning);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // Becomes null once the content is destroyed, which lets both button handlers be called late
    // without touching a dead widget.
    QPointer<QWidget> guard(content);
    auto *cancel = new VelkaroButton(localizedText(u"cancel", u"Cancel"_s), [guard] {
        if (guard)
            VelkaroBottomSheet::close(guard);
    });
    cancel->setObjectName(u"bulkDeleteCancel"_s);
    cancel->setSecondary(true);
    cancel->setButtonWidth(VelkaroButton::fullWidth);
    // This is the one button that closes with true; Cancel closes without passing a result.
    auto *confirm = new VelkaroButton(localizedText(u"delete", u"Delete"_s), [guard] {
        if (guard)
            VelkaroBottomSheet::close(guard, true);
    });
    confirm->setObjectName(u"bulkDeleteConfirm"_s);
    confirm->setDestructive(true);
    confirm->setButtonWidth(VelkaroButton::fullWidth);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(confirm, 1);
    column->addLayout(buttons);

    NavigationVisibility::hide();
    // The continuation is bound to the NavigationVisibility instance and not to the page, so
    // losing the page does not by itself stop the navigation from coming back. For the same reason
    // `onDelete` has to cope with a page that is gone by then. The navigation is restored before
    // the answer is looked at, so declining brings it back too.
    VelkaroBottomSheet::show(page, content).then(&NavigationVisibility::instance(), [onDelete](const QVariant &result) {
        NavigationVisibility::show();
        // An invalid QVariant reads as false, so a sheet that ends without a result deletes
        // nothing.
        if (result.toBool())
            onDelete();
    });
}

// `status` is read while the sheet is built and not kept, so a change in verification shows only
// when the sheet is opened again.
void showVerificationRequired(QWidget *page, const RavevidiVerification::Status &status)
{
    QVBoxLayout *column = nullptr;
    QWidget *content = sheet(u"verificationSheet"_s, ProductIcons::verifiedUser,
                             localizedText(u"ravevidiVerificationCenter", u"Ravevidi Verification Center"_s), &column);
    // Fixes the sheet at 90% of the window height, for example 720 of 800 pixels. The scroll area
    // below then gets whatever the heading leaves and scrolls the remainder.
    if (const QWidget *window = page->window())
        content->setFixedHeight(qRound(window->height() * 0.9));

    auto *body = new QWidget;
    QVBoxLayout *items = ProductViews::column(body, 12);
    auto *explanation = new QWidget;
    QVBoxLayout *explained = ProductViews::column(explanation, 10);
    explained->addWidget(ProductViews::text(asKey(u"What is Ravevidi Verification?"_s), 16, 700));
    VelkaroText *about = ProductViews::text(asKey(u"Verification confirms your business on Penvira. Fully verified accounts receive a Verified badge, more trust from customers, and access to all features including product creation."_s),
                              13, 400, 0.6);
    about->setWordWrap(true);
    explained->addWidget(about);
    explained->addWidget(ProductViews::text(asKey(u"What is required:"_s), 14, 700));
    explained->addWidget(requirementStep(u"1."_s, asKey(u"Complete Ravevidi Profile"_s),
                                         asKey(u"Ravevidi name, email, phone and address must be filled in."_s)));
    explained->addWidget(requirementStep(u"2."_s, asKey(u"Bank Account / Payment Method"_s),
                                         asKey(u"Connect a bank account or payment method in Payment Settings."_s)));
    items->addWidget(box(explanation, ink(0.05), 16, 16));
    VelkaroText *score = ProductViews::text(QString::number(status.score()) + u"% "_s + localizedText(u"verified", u"Verified"_s),
                              15, 600, 0.5);
    score->setObjectName(u"verificationScore"_s);
    items->addWidget(score);
    // Each card follows its own flag, which picks both the subtitle and the met or open look, so
    // one can be green while the other is still open.
    items->addWidget(requirementItem(asKey(u"Ravevidi Profile"_s),
                                     status.profileComplete ? asKey(u"Verified"_s)
                                                            : asKey(u"Fill in name, email, phone & address"_s),
                                     ProductIcons::person, status.profileComplete, u"profileRequirement"_s));
    items->addWidget(requirementItem(localizedText(u"bankAccount", u"Bank Account"_s),
                                     status.paymentConnected ? asKey(u"Connected"_s)
                                                             : asKey(u"Connect via Payment Settings"_s),
                                     ProductIcons::creditCard, status.paymentConnected, u"paymentRequirement"_s));
    VelkaroText *notice = ProductViews::text(asKey(u"Complete the requirements above to unlock product creation."_s), 13, 600, 1,
                               systemOrange);
    notice->setWordWrap(true);
    items->addWidget(box(notice, tint(systemOrange, 0.08), 14, 14));
    QPointer<QWidget> guard(content);
    QPointer<QWidget> opener(page);
    auto *go = new VelkaroButton(localizedText(u"goToRavevidiAccount", u"Go to Ravevidi Account"_s), [guard, opener] {
        Platform::haptics().lightImpact();
        // The window is found from the page while it lives, else from the sheet itself.
        const QWidget *context = opener ? opener.data() : guard.data();
        // The page switch comes before the close because the context may be the sheet's own
        // content, which closing could take away.
        if (context)
            MainNavigationPage::showPage(context, 4);
        if (guard)
            VelkaroBottomSheet::close(guard);
    });
    go->setObjectName(u"goToAccount"_s);
    go->setBackgroundColor(systemBlue);
    go->setForegroundColor(Qt::white);
    go->setButtonWidth(VelkaroButton::fullWidth);
    go->setButtonHeight(48);
    items->addWidget(go);
    // Takes up the spare height when the items are shorter than the viewport; without it the
    // resizable body would spread them apart.
    items->addStretch();

    auto *scroll = new QScrollArea;
    // The scroll area takes ownership of the body here. With the widget resizable, the body
    // follows the viewport's width, so the long texts wrap and no horizontal bar is needed.
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    // Unlike the deletion sheet, nothing here depends on how the sheet ended, so its future goes
    // straight to the navigation helper.
    NavigationVisibility::whileOpen(VelkaroBottomSheet::show(page, content));
}

} // namespace ProductsSheets
