#include "widgets/gslider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSlider>
#include <QWheelEvent>
#include <functional>

namespace {

// A QSlider that reports the end of each user gesture: after a key or wheel step that moved
// the value, and when the mouse button comes up after a press that moved it (a drag, or
// clicks on the groove, which repeat while the button is held).
class GestureSlider : public QSlider {
public:
    GestureSlider(QWidget* parent, std::function<void()> done)
        : QSlider(Qt::Vertical, parent), done_(std::move(done)) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int before = value();
        QSlider::keyPressEvent(event);
        if (value() != before) done_();
    }
    // Without the focus the wheel passes on, so scrolling past a slider never writes.
    void wheelEvent(QWheelEvent* event) override {
        if (!hasFocus()) {
            event->ignore();
            return;
        }
        const int before = value();
        QSlider::wheelEvent(event);
        if (value() != before) done_();
    }
    void mousePressEvent(QMouseEvent* event) override {
        valueAtPress_ = value();
        QSlider::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QSlider::mouseReleaseEvent(event);
        if (event->buttons() == Qt::NoButton && value() != valueAtPress_) done_();
    }

private:
    std::function<void()> done_;
    int valueAtPress_ = 0;
};

// The knob: a dark blue bar that shades to white along its middle. With the keyboard focus the
// groove turns blue and the knob gets a blue edge, so the focus shows without moving anything.
const char* const kStyle =
    "QSlider::groove:vertical { width: 4px; background: #c0c0c0;"
    " border: 1px solid #808080; border-radius: 2px; }"
    "QSlider::groove:vertical:focus { background: #3875d7; border: 1px solid #0a246a; }"
    "QSlider::handle:vertical { height: 10px; margin: 0 -14px;"
    " border: 1px solid #000040; border-radius: 2px;"
    " background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,"
    " stop: 0 #000070, stop: 0.5 #ffffff, stop: 1 #000070); }"
    "QSlider::handle:vertical:focus { border: 2px solid #3875d7; }";

}  // namespace

GSlider::GSlider(QWidget* parent) : QWidget(parent) {
    slider_ = new GestureSlider(this, [this] { emit Finished(); });
    slider_->setRange(Min, Max);
    slider_->setSingleStep(1);
    slider_->setPageStep(10);
    slider_->setTickPosition(QSlider::NoTicks);
    slider_->setStyleSheet(QString::fromLatin1(kStyle));
    slider_->setFocusPolicy(Qt::StrongFocus);  // not the wheel
    slider_->setGeometry(rect());
    setFocusPolicy(slider_->focusPolicy());
    setFocusProxy(slider_);

    connect(slider_, &QSlider::valueChanged, this, [this] {
        if (!settingValue_) emit Changed();
    });
}

void GSlider::SetValue(int16_t value) {
    settingValue_ = true;
    slider_->setValue(value);
    settingValue_ = false;
}

double GSlider::Value() const { return slider_->value(); }

void GSlider::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    slider_->setGeometry(rect());
}
