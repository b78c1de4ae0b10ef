/*
 * Opens sheets either as tabs of the attached side panel or as routes pushed on a Navigator, and
 * closes or focuses them later from a widget inside their content. show() takes the first way
 * whenever the stack controller reports an attached panel; otherwise it wraps the content in a
 * DesktopSheetContent and pushes a route. Dismiss guards sit in one static table keyed by content
 * widget, filled by setDismissGuard and read by mayDismiss.
 */
#include "shared/widgets/velkaro_bottom_sheet.h"

#include "shared/navigation/navigator.h"
#include "shared/widgets/bouncing_sheet_route.h"
#include "shared/widgets/desktop_sheet_content.h"
#include "shared/widgets/desktop_sheet_navigator.h"
#include "shared/widgets/penvira_desktop_layout.h"
#include "shared/widgets/sheet_rules.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHash>
#include <QPainter>

namespace {

// Keys are bare addresses, so an entry has to go when its widget is destroyed; a later widget at
// the same address would otherwise inherit the guard.
QHash<const QObject *, std::function<bool()>> &dismissGuards()
{
    static QHash<const QObject *, std::function<bool()>> guards;
    return guards;
}

Navigator *nearestNavigator(const QWidget *context)
{
    if (auto *navigator = qobject_cast<const Navigator *>(context))
        return const_cast<Navigator *>(navigator);
    return Navigator::of(context);
}

// Climbs from navigator to navigator until Navigator::of finds none further out; the last one
// found is the result, or null when there was none to start from.
Navigator *outermostNavigator(const QWidget *context)
{
    Navigator *outermost = nearestNavigator(context);
    for (Navigator *n = outermost; n != nullptr; n = Navigator::of(n))
        outermost = n;
    return outermost;
}

// The side panel's box: exactly its width, black or white behind the tabs.
class DesktopPanelBox final : public QWidget {
public:
    DesktopPanelBox(bool isDark, int width, QWidget *parent)
        : QWidget(parent), m_host(new PenviraDesktopSheetPanelHost(isDark, this))
    {
        setObjectName(QStringLiteral("desktopSheetPanel"));
        setFixedWidth(width);
        connect(m_host, &PenviraDesktopSheetPanelHost::darkChanged, this, [this] { update(); });
    }

    void setLook(bool isDark, int width)
    {
        // Needs no update() for a new colour: the host's darkChanged, connected in the
        // constructor, brings the repaint.
        setFixedWidth(width);
        m_host->setDark(isDark);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), m_host->isDark() ? Qt::black : Qt::white);
    }
    // No layout manages the host, so it follows the box by hand.
    void resizeEvent(QResizeEvent *) override { m_host->setGeometry(rect()); }

private:
    PenviraDesktopSheetPanelHost *m_host;
};

} // namespace

// --- VelkaroBottomSheet -------------------------------------------------------------------

void VelkaroBottomSheet::setDismissGuard(QWidget *content, std::function<bool()> guard)
{
    if (content == nullptr)
        return;
    auto &guards = dismissGuards();
    // Replacing an existing guard adds no second connection. The lambda uses the pointer only as a
    // key, since the widget is already being destroyed when it runs.
    if (!guards.contains(content))
        QObject::connect(content, &QObject::destroyed, [content] { dismissGuards().remove(content); });
    // An empty function removes the entry instead of being stored, so mayDismiss never calls an
    // empty std::function, which would throw.
    if (guard)
        guards.insert(content, std::move(guard));
    else
        guards.remove(content);
}

// Looks up exactly this widget, not its parents or children, so pass the one given to
// setDismissGuard. Content without a guard may go.
bool VelkaroBottomSheet::mayDismiss(const QWidget *content)
{
    const auto it = dismissGuards().constFind(content);
    if (it == dismissGuards().constEnd())
        return true;
    // A copy: the guard may clear itself while it runs.
    const std::function<bool()> guard = it.value();
    return guard();
}

RouteFuture VelkaroBottomSheet::show(const QWidget *context, QWidget *child, const SheetOptions &options)
{
    if (child == nullptr)
        return RouteFuture::failed(QStringLiteral("No sheet content"));
    auto &stack = PenviraDesktopSheetStackController::instance();
    // The side panel wins before any navigator is looked for, so useRootNavigator has no effect on
    // this path.
    if (stack.panelAttached()) {
        return stack.pushSheet(context, child, sheetTabCaption(stack.count()), options.backgroundColor,
                               options.isDismissible, options.maxHeight);
    }
    Navigator *navigator = options.useRootNavigator ? outermostNavigator(context) : nearestNavigator(context);
    if (navigator == nullptr) {
        // The child was handed over and no route will own it, so it is deleted here; the caller
        // must not touch it after this failure.
        delete child;
        return RouteFuture::failed(QStringLiteral("No navigator to show the sheet on"));
    }
    const bool dark = !VelkaroTheme::isLight(navigator);
    DesktopSheetContent::Config config;
    config.embedded = false;
    config.maxHeight = sheetHeightLimit(options.maxHeight, navigator->height());
    config.isDismissible = options.isDismissible;
    config.backgroundColor = options.backgroundColor.value_or(defaultSheetPanelColor(dark));
    config.cornerRadius = 20;
    config.contentPadding = QMargins(20, 6, 20, 20);
    // The height limit above is measured on the navigator, the width on the whole window; context
    // must not be null here.
    config.viewportWidth = context->window()->width();
    auto *panel = new DesktopSheetContent(child, config, dark);
    return navigator->push(makeBouncingBottomSheetRoute(panel, options.maxHeight, options.backgroundColor));
}

// A null panel or a widget of another class is left alone. The box has no Q_OBJECT, hence
// dynamic_cast rather than qobject_cast.
void VelkaroBottomSheet::updateDesktopPanelHost(QWidget *panel, bool isDark, int width)
{
    if (auto *box = dynamic_cast<DesktopPanelBox *>(panel))
        box->setLook(isDark, width);
}

bool VelkaroBottomSheet::close(const QWidget *content, const QVariant &result)
{
    Navigator *navigator = Navigator::of(content);
    return navigator != nullptr && navigator->pop(result);
}

bool VelkaroBottomSheet::focus(const QWidget *content)
{
    if (content == nullptr)
        return false;
    auto &stack = PenviraDesktopSheetStackController::instance();
    // A copy of the list, so selecting a tab cannot disturb the loop. The tab is chosen first, so
    // that the content is on view when it gets the focus below.
    const std::vector<PenviraDesktopSheetStackController::Entry> entries = stack.entries();
    for (int i = 0; i < int(entries.size()); ++i) {
        const QWidget *child = entries[size_t(i)]->child;
        if (child != nullptr && (child == content || child->isAncestorOf(content))) {
            stack.select(i);
            break;
        }
    }
    if (Navigator::of(content) == nullptr)
        return false;
    auto *target = const_cast<QWidget *>(content);
    target->activateWindow();
    target->setFocus(Qt::OtherFocusReason);
    return true;
}

QWidget *VelkaroBottomSheet::buildDesktopPanelHost(bool isDark, int width, QWidget *parent)
{
    return new DesktopPanelBox(isDark, width, parent);
}

// --- VelkaroBottomSheetScope --------------------------------------------------------------

VelkaroBottomSheetScope::VelkaroBottomSheetScope(bool isDark, QWidget *parent) : QWidget(parent), m_dark(isDark) {}

void VelkaroBottomSheetScope::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    // Stored before the signal, so a slot that calls isDark() sees the new value; setting the same
    // value again emits nothing.
    m_dark = dark;
    update();
    emit darkChanged(dark);
}

// The walk starts at context itself, so a scope asked about itself is its own answer.
const VelkaroBottomSheetScope *VelkaroBottomSheetScope::of(const QWidget *context)
{
    for (const QWidget *w = context; w != nullptr; w = w->parentWidget()) {
        if (auto *scope = qobject_cast<const VelkaroBottomSheetScope *>(w))
            return scope;
    }
    return nullptr;
}
