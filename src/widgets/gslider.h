#pragma once

#include <QWidget>
#include <cstdint>

class QSlider;

// Vertical setpoint slider, scale -127..127. Changed fires while the user changes the value;
// Finished fires when the user has finished a change (knob released, or after a key or click
// step). Setting the value from code fires neither.
class GSlider : public QWidget {
    Q_OBJECT
public:
    explicit GSlider(QWidget* parent = nullptr);

    void SetValue(int16_t value);
    double Value() const;

    QSlider* slider() const { return slider_; }

signals:
    void Changed();
    void Finished();

private:
    QSlider* slider_ = nullptr;
};
