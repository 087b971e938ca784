// The rule of the checks after waking and after the network came back.
#include "app/VR_Wake.h"

bool TWakeRule::Wait(bool Checking) {
  if (!Checking || FWaiting) return false;
  FWaiting = true;
  return true;
}

bool TWakeRule::Resumed(bool Checking) { return Wait(Checking); }

bool TWakeRule::NetworkChanged(bool Checking) { return FOffline && Wait(Checking); }

bool TWakeRule::DelayOver(bool Checking) {
  if (!FWaiting) return false;
  FWaiting = false;
  // Checking may have been switched off meanwhile.
  return Checking;
}

void TWakeRule::CheckConnected(bool Reached) { FOffline = !Reached; }
