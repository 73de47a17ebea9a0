/*
 * Spinner made of two auto-repeating arrow buttons stacked inside a one-pixel rim. Clicks and the
 * Up/Down keys all go through SetValue, the one place where the value, the accessible description,
 * the buddy text box and the Changed signal are updated, in that order. The widget paints only a
 * focus frame, and only while it has focus.
 */
#include "widgets/updown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QToolButton>

namespace {

QToolButton* MakeArrow(QWidget* parent, Qt::ArrowType arrow, const QString& name) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    // Holding a button down repeats clicked, so each repeat is one more step through SetValue.
    button->setAutoRepeat(true);
    // The spinner itself takes the focus; the arrows are for the mouse.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAccessibleName(name);
    return button;
}

}  // namespace

UpDown::UpDown(QWidget* parent) : QWidget(parent) {
    up_ = MakeArrow(this, Qt::UpArrow, QStringLiteral("Up"));
    down_ = MakeArrow(this, Qt::DownArrow, QStringLiteral("Down"));
    connect(up_, &QToolButton::clicked, this, &UpDown::StepUp);
    connect(down_, &QToolButton::clicked, this, &UpDown::StepDown);
    setFocusPolicy(Qt::StrongFocus);
    // value_ starts at Min, so the description reads "100" before any step.
    setAccessibleDescription(QString::number(value_));
}

void UpDown::SetBuddy(QLineEdit* buddy) { buddy_ = buddy; }

int UpDown::Value() const { return value_; }

void UpDown::StepUp() { SetValue(value_ + Increment); }

void UpDown::StepDown() { SetValue(value_ - Increment); }

void UpDown::SetValue(int value) {
    // Rejects a value outside Min..Max or equal to the current one, so nothing is written or
    // emitted. For example, StepUp at 5000 asks for 5010 and is dropped.
    if (value < Min || value > Max || value == value_) return;
    value_ = value;
    setAccessibleDescription(QString::number(value_));
    if (buddy_) buddy_->setText(QString::number(value_));
    emit Changed(value_);
}

void UpDown::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A one-pixel rim stays free for the focus frame.
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    // The up button gets the extra pixel on odd heights. For example, a height of 21 leaves an
    // inner height of 19: up gets 10 and down gets 9.
    const int upHeight = (inner.height() + 1) / 2;
    up_->setGeometry(inner.x(), inner.y(), inner.width(), upHeight);
    down_->setGeometry(inner.x(), inner.y() + upHeight, inner.width(), inner.height() - upHeight);
}

void UpDown::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
            StepUp();
            break;
        case Qt::Key_Down:
            StepDown();
            break;
        default:
            QWidget::keyPressEvent(event);
    }
}

void UpDown::paintEvent(QPaintEvent*) {
    // Without focus nothing is drawn, because the two buttons cover the rest of the widget.
    if (!hasFocus()) return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect();
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}
