#pragma once

#include <QObject>
#include <QString>

namespace orbel::ui {

// Gives a control its name, or the name of a control-array member: "txtMARKTimes(2)".
inline void Name(QObject* control, const char* name) { control->setObjectName(QString::fromLatin1(name)); }
inline void Name(QObject* control, const char* name, int index) {
  control->setObjectName(QString::fromLatin1(name) + QLatin1Char('(') + QString::number(index) + QLatin1Char(')'));
}

}  // namespace orbel::ui
