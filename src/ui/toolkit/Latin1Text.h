#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace orbel::ui {

// Texts of the document are bytes. On screen each byte is the character of the
// same code (Latin-1), so every byte value survives the way to the screen and
// back, and a name that is not edited is saved byte for byte. A character the
// user types beyond U+00FF has no byte and is stored as '?'.
QString ToScreenText(std::string_view bytes);
std::string FromScreenText(const QString& text);

}  // namespace orbel::ui
