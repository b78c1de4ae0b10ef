// The merchant window's page area: one page, or two tabs side by side with a divider. Only a
// shown page exists: a page that is left is disposed, one shown again is created anew.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

struct DesktopTabModel;
class SplitDivider;

class DesktopPageArea final : public QWidget {
    Q_OBJECT

public:
    using PageFactory = std::function<QWidget *(int index)>;
    explicit DesktopPageArea(PageFactory factory, QWidget *parent = nullptr);

    // Shows what the model says: the selected page alone, or the two split tabs' pages. A pane
    // keeps its page while it shows the same one.
    void sync(const DesktopTabModel &model, bool isLight);

    bool isSplit() const { return m_split; }
    QWidget *singlePage() const { return m_split ? nullptr : m_single.page; }
    QWidget *leftPage() const { return m_split ? m_left.page : nullptr; }
    QWidget *rightPage() const { return m_split ? m_right.page : nullptr; }

signals:
    // A drag on the divider by `dx`, in an area `width` wide.
    void dividerDragged(double dx, double width);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Slot {
        int index = -1;
        QPointer<QWidget> page;
    };
    void show(Slot &slot, int index);
    static void dispose(Slot &slot);
    void layoutPages();

    PageFactory m_factory;
    bool m_split = false;
    double m_ratio = 0.5;
    Slot m_single;
    Slot m_left;
    Slot m_right;
    SplitDivider *m_divider;
};
