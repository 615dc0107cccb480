/*
 * Converts document bytes to and from Qt strings by explicit length, so zero bytes inside a text
 * come through.
 */
#include "Latin1Text.h"

#include <QByteArray>

namespace orbel::ui {

QString ToScreenText(std::string_view bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string FromScreenText(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace orbel::ui
