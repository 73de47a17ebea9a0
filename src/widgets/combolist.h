#pragma once

#include <QComboBox>

// A drop-down list whose Click fires when the user picks an item and whenever code sets its
// text to one of its items, even the one already selected. Setting a text that is no item
// changes nothing and fires nothing.
class ComboList : public QComboBox {
    Q_OBJECT
public:
    explicit ComboList(QWidget* parent = nullptr);

    // Replaces the items and leaves none selected.
    void SetItems(const QStringList& items);

    QString Text() const;  // the selected item, empty before one is selected
    void SetText(const QString& text);
    QString Item(int index) const;

signals:
    void Click();

protected:
    // A wheel turned over a list without the focus passes it on: a notch while scrolling past
    // must not write to the sensor.
    void wheelEvent(QWheelEvent* event) override;
};
