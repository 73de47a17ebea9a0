#include "widgets/tabcontrol.h"

#include <QEvent>
#include <QRegion>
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

private:
    const TabControl* control_;
};

// The area carries the tab's controls but paints nothing; its mask covers only its children,
// so clicks elsewhere (on the tab strip) reach the control below.
class TabArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        QRegion region;
        for (QObject* child : children()) {
            if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) {
                region += widget->geometry();
            }
        }
        if (region.isEmpty()) region = QRect(0, 0, 1, 1);
        setMask(region);
    }
};

}  // namespace

TabControl::TabControl(QWidget* parent) : QTabWidget(parent) {
    setTabBar(new RowTabBar(this));
    connect(this, &QTabWidget::currentChanged, this, &TabControl::ShowArea);
}

QWidget* TabControl::AddTab(const QString& caption) {
    addTab(new QWidget, caption);
    auto* area = new TabArea(this);
    area->setObjectName(QStringLiteral("%1_Tab%2").arg(objectName()).arg(areas_.size()));
    area->setGeometry(rect());
    areas_.append(area);
    ShowArea(currentIndex());
    return area;
}

QWidget* TabControl::Area(int index) const { return areas_.value(index, nullptr); }

void TabControl::SetTabHeight(int pixels) {
    tabHeight_ = pixels;
    tabBar()->updateGeometry();
}

void TabControl::resizeEvent(QResizeEvent* event) {
    QTabWidget::resizeEvent(event);
    for (QWidget* area : areas_) area->setGeometry(rect());
}

void TabControl::ShowArea(int index) {
    for (qsizetype i = 0; i < areas_.size(); ++i) {
        areas_[i]->setVisible(i == index);
        if (i == index) areas_[i]->raise();
    }
}
