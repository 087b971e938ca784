// VR_MenuRules: which message and mail commands are enabled, from the busy
// count, the number of selected messages and whether a mail reader is set.
#pragma once

// The enabling rules of the message and mail commands.
struct TMenuRules {
  bool Open, Save, Delete, Print, Properties;  // File menu and list menu
  bool Check, Reader, Options;                 // Mail menu (and tray menu)
};
TMenuRules MenuRules(int Busy, int SelCount, bool ReaderSet);
