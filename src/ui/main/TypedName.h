#pragma once

#include <QString>
#include <string>

#include "ScreenText.h"

namespace orbel::ui {

// A name typed into a rename box, as the bytes the document keeps. A 0 byte
// ends a name in the file's string block, so a typed name keeps none; nothing
// else is changed or checked.
inline std::string TypedName(const QString& answer) {
  std::string name = FromScreenText(answer);
  std::erase(name, '\0');
  return name;
}

}  // namespace orbel::ui
