// VR_Wake: when the main window checks beside its schedule, because the
// computer woke from sleep or its network changed after a check that found
// no connection. Portable: the window reports what happened, runs the short
// delay it is told to start, and checks when the delay is over and the rule
// says so. While the computer stays awake and online nothing happens.
#pragma once

// The delay between the event and the check, so that the network is up
// again (milliseconds).
inline constexpr unsigned WakeDelay = 5000;

class TWakeRule {
 public:
  // The computer resumed from sleep. True: start the delay.
  bool Resumed(bool Checking);
  // The system reported a change of its network. True: start the delay;
  // only after a check that found no connection.
  bool NetworkChanged(bool Checking);
  // The delay is over. True: check now, the countdown of the schedule
  // starting again from this check.
  bool DelayOver(bool Checking);
  // A check tried to connect; Reached false: no connection ("Нет связи").
  void CheckConnected(bool Reached);

  bool Waiting() const { return FWaiting; }
  bool Offline() const { return FOffline; }

 private:
  bool Wait(bool Checking);

  // A delay runs: further events until it is over ask for no other check.
  bool FWaiting = false;
  // The last check found no connection.
  bool FOffline = false;
};
