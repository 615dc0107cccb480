#pragma once

#include <string_view>

namespace orbel {

// Whether Windows takes the file name `name` (the last part of a path, UTF-8)
// for one of its devices rather than for a file: NUL, CON, PRN, AUX, COM1 to
// COM9 and LPT1 to LPT9 (also with the superscript digits 1, 2 and 3), in any
// letter case, alone or before an extension ("nul.MAD", "Com1.tar.gz"), and
// with spaces or dots after them ("NUL.", "nul .txt"). A save to such a name
// would write to the device and leave no file. Checked on every platform, so
// that it can be tested anywhere; only saves on Windows refuse these names.
bool IsWindowsDeviceName(std::string_view name);

}  // namespace orbel
