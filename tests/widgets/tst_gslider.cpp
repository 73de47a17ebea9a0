/*
 * Exercises GSlider through the inner QSlider that slider() returns. Setting the value from code
 * must stay silent and clamp to -128..127. Keys, drags and groove clicks must raise Changed for
 * each value step and one Finished when the gesture ends. Each test builds its Recorder only after
 * its setup SetValue calls, so the list holds just the simulated user actions. The mouse tests
 * show the widget and wait until it is exposed, so the style has laid out the handle before events
 * are aimed at it.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include "widgets/gslider.h"

namespace {

// Records the slider's notifications in order, each with the value it reads at that moment.
struct Recorder {
    // The lambdas refer to this recorder's list and to the slider, so both must stay alive while
    // the slider can emit; reading Value() inside them shows whether the new value is already in
    // place when each signal fires.
    explicit Recorder(GSlider& slider) {
        QObject::connect(&slider, &GSlider::Changed,
                         [&] { events << QStringLiteral("Changed %1").arg(slider.Value()); });
        QObject::connect(&slider, &GSlider::Finished,
                         [&] { events << QStringLiteral("Finished %1").arg(slider.Value()); });
    }
    QStringList events;
};

// Press and release name the left button as the one that changed, while a move names none;
// `buttons` is the state held after the event, so a release passes Qt::NoButton.
void SendMouse(QWidget* widget, QEvent::Type type, const QPoint& pos, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Rebuilds the style option that QSlider fills for itself, since its own initStyleOption is
// protected; upsideDown follows QSlider's default for a vertical slider that is not inverted,
// which puts the maximum at the top, so the rectangle matches where the handle is drawn.
QRect HandleRect(QSlider* slider) {
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.upsideDown = slider->orientation() == Qt::Vertical;
    option.subControls = QStyle::SC_All;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle,
                                           slider);
}

}  // namespace

class GSliderTest : public QObject {
    Q_OBJECT
private slots:
    void setValueFromCodeRaisesNothing();
    void keys_data();
    void keys();
    void dragRaisesChangedThenFinishedOnRelease();
    void clickOnGrooveSteps();
    void topIsTheHighEnd();
};

// Out-of-range values clamp to the ends, 300 to 127 and -300 to -128, and none of the four calls
// may reach the recorder.
void GSliderTest::setValueFromCodeRaisesNothing() {
    GSlider slider;
    Recorder recorder(slider);
    slider.SetValue(75);
    QCOMPARE(slider.Value(), 75.0);
    slider.SetValue(-11);
    QCOMPARE(slider.Value(), -11.0);
    slider.SetValue(300);
    QCOMPARE(slider.Value(), 127.0);
    slider.SetValue(-300);
    QCOMPARE(slider.Value(), -128.0);
    QCOMPARE(recorder.events, QStringList());
}

// Each row gives a start value, one key and the expected notifications: PageUp from 20 expects 30,
// a page step of 10, while a step past an end or a key the slider ignores expects nothing.
void GSliderTest::keys_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("up") << 20 << int(Qt::Key_Up) << QStringList{"Changed 21", "Finished 21"};
    QTest::newRow("down") << 20 << int(Qt::Key_Down) << QStringList{"Changed 19", "Finished 19"};
    QTest::newRow("page up") << 20 << int(Qt::Key_PageUp)
                             << QStringList{"Changed 30", "Finished 30"};
    QTest::newRow("end") << 20 << int(Qt::Key_End) << QStringList{"Changed 127", "Finished 127"};
    QTest::newRow("home") << 20 << int(Qt::Key_Home)
                          << QStringList{"Changed -128", "Finished -128"};
    QTest::newRow("up at the top") << 127 << int(Qt::Key_Up) << QStringList{};
    QTest::newRow("down at the bottom") << -128 << int(Qt::Key_Down) << QStringList{};
    QTest::newRow("up from the bottom")
        << -128 << int(Qt::Key_Up) << QStringList{"Changed -127", "Finished -127"};
    QTest::newRow("other key") << 20 << int(Qt::Key_A) << QStringList{};
}

void GSliderTest::keys() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(QStringList, events);

    GSlider slider;
    slider.resize(41, 273);
    slider.SetValue(start);
    Recorder recorder(slider);
    // The key goes straight to the inner QSlider, which does the keyboard handling.
    QTest::keyClick(slider.slider(), Qt::Key(key));
    QCOMPARE(recorder.events, events);
}

void GSliderTest::dragRaisesChangedThenFinishedOnRelease() {
    GSlider slider;
    slider.resize(41, 273);
    slider.show();
    QVERIFY(QTest::qWaitForWindowExposed(&slider));
    slider.SetValue(0);
    Recorder recorder(slider);

    QSlider* inner = slider.slider();
    const QPoint grip = HandleRect(inner).center();
    // Pressing at the handle's centre grabs it, so the press itself adds no entry.
    SendMouse(inner, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    // Each 20-pixel move upwards raises its own Changed, and no Finished may appear while the
    // button is still held.
    SendMouse(inner, QEvent::MouseMove, grip - QPoint(0, 20), Qt::LeftButton);
    SendMouse(inner, QEvent::MouseMove, grip - QPoint(0, 40), Qt::LeftButton);
    QVERIFY(!recorder.events.isEmpty());
    QVERIFY(!recorder.events.join(' ').contains(QStringLiteral("Finished")));
    QVERIFY(slider.Value() > 0);  // dragged upwards, towards the high end
    SendMouse(inner, QEvent::MouseButtonRelease, grip - QPoint(0, 40), Qt::NoButton);

    // Three entries: one Changed per move, none from the press, then a single Finished on release
    // carrying the final value.
    QCOMPARE(recorder.events.size(), 3);
    QVERIFY(recorder.events[0].startsWith(QStringLiteral("Changed")));
    QVERIFY(recorder.events[1].startsWith(QStringLiteral("Changed")));
    QCOMPARE(recorder.events[2], QStringLiteral("Finished %1").arg(slider.Value()));
}

void GSliderTest::clickOnGrooveSteps() {
    GSlider slider;
    slider.resize(41, 273);
    slider.show();
    QVERIFY(QTest::qWaitForWindowExposed(&slider));
    slider.SetValue(0);
    Recorder recorder(slider);

    QSlider* inner = slider.slider();
    // Five pixels above the bottom edge is groove below a handle that sits at 0, mid-range, so the
    // press must lower the value without any drag, giving exactly one Changed and one Finished.
    const QPoint below(inner->width() / 2, inner->height() - 5);
    SendMouse(inner, QEvent::MouseButtonPress, below, Qt::LeftButton);
    SendMouse(inner, QEvent::MouseButtonRelease, below, Qt::NoButton);

    QVERIFY(slider.Value() < 0);
    QCOMPARE(recorder.events.size(), 2);
    QCOMPARE(recorder.events[0], QStringLiteral("Changed %1").arg(slider.Value()));
    QCOMPARE(recorder.events[1], QStringLiteral("Finished %1").arg(slider.Value()));

    // A press and release on the knob without moving it is no change.
    recorder.events.clear();
    const QPoint grip = HandleRect(inner).center();
    SendMouse(inner, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    SendMouse(inner, QEvent::MouseButtonRelease, grip, Qt::NoButton);
    QCOMPARE(recorder.events, QStringList());
}

void GSliderTest::topIsTheHighEnd() {
    GSlider slider;
    slider.resize(41, 273);
    slider.show();
    QVERIFY(QTest::qWaitForWindowExposed(&slider));
    slider.SetValue(127);
    // Handle centres are measured at both ends; a smaller y at 127 than at -128 shows the high end
    // is on top, and QVERIFY2 prints both values if it is not.
    const int top = HandleRect(slider.slider()).center().y();
    slider.SetValue(-128);
    const int bottom = HandleRect(slider.slider()).center().y();
    QVERIFY2(top < bottom, qPrintable(QStringLiteral("%1 %2").arg(top).arg(bottom)));
    QCOMPARE(slider.slider()->orientation(), Qt::Vertical);
    QCOMPARE(slider.slider()->minimum(), -128);
    QCOMPARE(slider.slider()->maximum(), 127);
}

// Runs this suite with the command-line options passed through to QTest and returns non-zero if
// any test failed, so a shared main can call several suites.
int RunGSliderTests(int argc, char** argv) {
    GSliderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gslider.moc"
