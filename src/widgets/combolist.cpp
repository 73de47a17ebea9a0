#include "widgets/combolist.h"

#include <QWheelEvent>

ComboList::ComboList(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    // Clicks and keys give the focus, the wheel does not.
    setFocusPolicy(Qt::StrongFocus);
    // activated comes only from the user (mouse, keys, wheel), never from code.
    connect(this, &QComboBox::activated, this, [this] { emit Click(); });
}

void ComboList::SetItems(const QStringList& items) {
    clear();
    addItems(items);
    // QComboBox selects the first item it gets; the list starts with nothing selected.
    setCurrentIndex(-1);
}

QString ComboList::Text() const { return currentIndex() < 0 ? QString() : currentText(); }

void ComboList::SetText(const QString& text) {
    const int index = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) return;
    setCurrentIndex(index);
    emit Click();
}

QString ComboList::Item(int index) const { return itemText(index); }

void ComboList::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}
