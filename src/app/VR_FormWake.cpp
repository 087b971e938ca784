// TVestrelForm: the check a few seconds after the computer woke from sleep,
// and after the network changed following a check that found no
// connection. VR_Wake holds the rule; here the window feeds it and runs its
// delay and its check.
#include "app/VR_Form.h"

void TVestrelForm::SystemResumed() {
  if (FOptions && FWakeRule.Resumed(FOptions->Checking)) WakeTimer.SetEnabled(true);
}

void TVestrelForm::NetworkChanged() {
  if (FOptions && FWakeRule.NetworkChanged(FOptions->Checking)) WakeTimer.SetEnabled(true);
}

void TVestrelForm::WakeTimerTimer(Platform::TTimer&) {
  WakeTimer.SetEnabled(false);
  if (!FOptions || !FWakeRule.DelayOver(FOptions->Checking)) return;
  // The schedule counts from this check.
  UpdateTimer();
  CheckMail(false);
}
