#pragma once

#include <QTabWidget>
#include <QVector>

// A tab control whose controls are placed from its own top-left corner, tab strip included:
// each tab has an area covering the whole control, shown only while that tab is selected.
// The tabs share one row across the full width, at a fixed height.
class TabControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TabControl(QWidget* parent = nullptr);

    // Adds a tab and returns its area, the parent for the controls placed on it.
    QWidget* AddTab(const QString& caption);
    QWidget* Area(int index) const;

    void SetTabHeight(int pixels);
    int TabHeight() const { return tabHeight_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowArea(int index);
    QVector<QWidget*> areas_;
    int tabHeight_ = 35;
};
