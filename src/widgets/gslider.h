#pragma once

#include <QWidget>
#include <cstdint>

class QSlider;

// Vertical setpoint slider, scale -128..127: every whole degree a setpoint register can hold,
// so a setpoint of -128 shows as itself and a step starts from there. Changed fires while the user
// changes the value; Finished fires when the user has finished a change (knob released, or after a
// key or click step). Setting the value from code fires neither.
class GSlider : public QWidget {
    Q_OBJECT
public:
    explicit GSlider(QWidget* parent = nullptr);

    static constexpr int Min = -128;
    static constexpr int Max = 127;

    void SetValue(int16_t value);  // clamped to Min..Max
    double Value() const;

    QSlider* slider() const { return slider_; }

signals:
    void Changed();
    void Finished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSlider* slider_ = nullptr;
    bool settingValue_ = false;
};
