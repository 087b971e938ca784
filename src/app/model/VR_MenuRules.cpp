#include "app/model/VR_MenuRules.h"

TMenuRules MenuRules(int Busy, int SelCount, bool ReaderSet) {
  const bool Idle = Busy == 0;
  const bool One = SelCount == 1;
  return TMenuRules{
      Idle && One,            // Open
      Idle && One,            // Save
      Idle && SelCount >= 1,  // Delete
      Idle && One,            // Print
      One,                    // Properties: also while busy
      Idle,                   // Check
      ReaderSet,              // Reader
      Idle,                   // Options
  };
}
