#include <QtGlobal>

#include "board/usbstuff.h"
#include "common/appstate.h"
#include "config/config.h"
#include "form/frmmain.h"
#include "sensor/sensor.h"
#include "widgets/gslider.h"

namespace {

// Whole degrees from the register's high byte; setting a value from here raises no
// notification, so a reload never writes.
void LoadSlider(GSlider* slider, int32_t reg) {
    const int degrees = SignedHighByte(ReadRegisterByte(App().DeviceAddress, reg));
    slider->SetValue(static_cast<int16_t>(degrees));
}

void WriteSetpoint(const GSlider* slider, int32_t reg) {
    if (FatalErrorStarted()) return;
    int32_t word = 0;
    // The slider's range, -128..127, cannot produce a word that does not fit.
    if (!SetpointWord(slider->Value(), &word)) qFatal("setpoint slider value out of range");
    WriteRegisterWord(App().DeviceAddress, reg, word);
}

}  // namespace

void RefreshSetpointSliders() {
    frmMain& f = *frmMain::Instance();
    LoadSlider(f.sldTHYST, RegTHYST);
    LoadSlider(f.sldTOS, RegTOS);
}

void sldTHYST_Changed() { WriteSetpoint(frmMain::Instance()->sldTHYST, RegTHYST); }

void sldTOS_Changed() { WriteSetpoint(frmMain::Instance()->sldTOS, RegTOS); }

void sldTHYST_Finished() {
    if (FatalErrorStarted()) return;
    RefreshSetpointSliders();
}

void sldTOS_Finished() {
    if (FatalErrorStarted()) return;
    RefreshSetpointSliders();
}
