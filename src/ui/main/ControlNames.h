#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QSplitter>
#include <QString>
#include <QStyle>

namespace orbel::ui {

// Gives a control its name, or the name of a control-array member: "txtMARKTimes(2)".
inline void Name(QObject* control, const char* name) { control->setObjectName(QString::fromLatin1(name)); }
inline void Name(QObject* control, const char* name, int index) {
  control->setObjectName(QString::fromLatin1(name) + QLatin1Char('(') + QString::number(index) + QLatin1Char(')'));
}

// The controls of the tabs, made with their names.
inline QPushButton* NamedButton(const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromLatin1(caption));
  Name(button, name);
  return button;
}
// A drop-down list that takes the spare width of its row.
inline QComboBox* NamedList(const char* name) {
  auto* combo = new QComboBox;
  Name(combo, name);
  combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return combo;
}
// A member of an array of text boxes, showing "0" until it is filled.
inline QLineEdit* NamedBox(const char* name, int index) {
  auto* box = new QLineEdit(QStringLiteral("0"));
  Name(box, name, index);
  return box;
}

// The boxes of a tab above its view, split so that the user sets how much of
// the height each gets; neither goes below its least height, and the view
// takes the height the window gains.
inline QSplitter* NamedViewSplitter(const char* name, QWidget* boxes, QWidget* view) {
  auto* splitter = new QSplitter(Qt::Vertical);
  Name(splitter, name);
  splitter->addWidget(boxes);
  splitter->addWidget(view);
  splitter->setChildrenCollapsible(false);
  // The bar takes the room of the spacing between the rows of a tab.
  splitter->setHandleWidth(splitter->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing));
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  return splitter;
}

}  // namespace orbel::ui
