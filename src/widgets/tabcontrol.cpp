#include "widgets/tabcontrol.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QStackedWidget>
#include <QTabBar>

namespace {

// Tabs of equal width that fill the control's width, all in one row, at a fixed height.
class RowTabBar : public QTabBar {
public:
    explicit RowTabBar(const TabControl* control) : control_(control) {
        setExpanding(true);
        setUsesScrollButtons(false);
        setElideMode(Qt::ElideNone);
        setDrawBase(false);
    }

protected:
    QSize tabSizeHint(int index) const override {
        const int n = count();
        const int total = control_->width();
        const int width = n > 0 ? total / n : total;
        // The last tab takes what the division leaves over.
        const int last = total - width * (n - 1);
        return {index == n - 1 ? last : width, control_->TabHeight()};
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

    // The style draws no focus mark on a tab; the selected tab's caption gets a dotted frame
    // while the strip has the keyboard focus.
    void paintEvent(QPaintEvent* event) override {
        QTabBar::paintEvent(event);
        if (!hasFocus() || currentIndex() < 0) return;
        QPainter painter(this);
        QPen pen(palette().color(QPalette::WindowText), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(tabRect(currentIndex()).adjusted(5, 5, -6, -6));
    }

private:
    const TabControl* control_;
};

}  // namespace

TabControl::TabControl(QWidget* parent) : QTabWidget(parent) {
    setTabBar(new RowTabBar(this));
    pages_ = findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    connect(this, &QTabWidget::currentChanged, this, &TabControl::MaskToCurrentPage);
    PlacePages();
}

QWidget* TabControl::AddTab(const QString& caption) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("%1_Tab%2").arg(objectName()).arg(count()));
    addTab(page, caption);
    return page;
}

QWidget* TabControl::Area(int index) const { return widget(index); }

void TabControl::SetTabHeight(int pixels) {
    tabHeight_ = pixels;
    tabBar()->updateGeometry();
}

// QTabWidget lays its pages out below the tab strip whenever it lays itself out; the pages are
// put back over the whole control, above the strip, after each of those moments.
bool TabControl::event(QEvent* event) {
    const bool handled = QTabWidget::event(event);
    if (event->type() == QEvent::LayoutRequest) PlacePages();
    return handled;
}

void TabControl::resizeEvent(QResizeEvent* event) {
    QTabWidget::resizeEvent(event);
    PlacePages();
}

void TabControl::showEvent(QShowEvent* event) {
    QTabWidget::showEvent(event);
    PlacePages();
}

void TabControl::changeEvent(QEvent* event) {
    QTabWidget::changeEvent(event);
    PlacePages();
}

void TabControl::tabInserted(int index) {
    QTabWidget::tabInserted(index);
    PlacePages();
}

bool TabControl::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Move || type == QEvent::Resize) && watched->parent() == currentWidget()) {
        MaskToCurrentPage();
    }
    return QTabWidget::eventFilter(watched, event);
}

void TabControl::PlacePages() {
    if (pages_ == nullptr) return;
    pages_->setGeometry(rect());
    // The stack sizes only the page shown; the others follow now, so that their controls can be
    // laid out for the size they will be shown at.
    for (int i = 0; i < count(); ++i) widget(i)->setGeometry(pages_->rect());
    pages_->raise();
    MaskToCurrentPage();
}

// The pages lie over the tab strip but paint nothing of their own: the mask covers only the
// current page's controls, so clicks elsewhere (on the strip) reach the tabs below.
void TabControl::MaskToCurrentPage() {
    if (pages_ == nullptr) return;
    QRegion region;
    if (QWidget* page = currentWidget()) {
        for (QObject* child : page->children()) {
            if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) {
                region += widget->geometry().translated(page->pos());
                // A control that moves or grows (the chart, with the window) takes the mask along.
                widget->installEventFilter(this);
            }
        }
    }
    if (region.isEmpty()) region = QRect(0, 0, 1, 1);
    pages_->setMask(region);
}
