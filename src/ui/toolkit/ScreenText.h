#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace orbel::ui {

// Texts of the document are bytes. On screen each byte is the character that
// Windows-1252, the 8-bit code page of Western systems, gives it: bytes below
// 0x80 and from 0xA0 up are the characters of the same code, and 0x80 to 0x9F
// are the code page's punctuation and letters (€ ‚ ƒ „ … † ‡ ˆ ‰ Š ‹ Œ Ž ‘ ’ “ ”
// • – — ˜ ™ š › œ ž Ÿ). The five bytes the code page leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) are shown as the control characters of the same code,
// so every byte survives the way to the screen and back, and a name that is not
// edited is saved byte for byte. A typed character with no byte is stored as '?'.
QString ToScreenText(std::string_view bytes);
std::string FromScreenText(const QString& text);

}  // namespace orbel::ui
