#pragma once

#include <QTabWidget>

class QStackedWidget;

// A tab control whose controls are placed from its own top-left corner, tab strip included:
// each tab's page covers the whole control and is shown only while that tab is selected.
// The page owns its controls, so a screen reader entering a tab finds them there.
// The tabs share one row across the full width, at a fixed height.
class TabControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TabControl(QWidget* parent = nullptr);

    // Adds a tab and returns its page, the parent for the controls placed on it.
    QWidget* AddTab(const QString& caption);
    QWidget* Area(int index) const;

    void SetTabHeight(int pixels);
    int TabHeight() const { return tabHeight_; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void tabInserted(int index) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlacePages();
    void MaskToCurrentPage();
    QStackedWidget* pages_ = nullptr;
    int tabHeight_ = 35;
};
