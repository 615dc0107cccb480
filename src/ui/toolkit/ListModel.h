#pragma once

#include <QAbstractListModel>
#include <string_view>

#include "TextList.h"

namespace orbel::ui {

// The entries of a list control. A list of the numbers 1 to n, in order (the
// channel numbers of a joint map), is kept as its count alone; any other
// content as its texts. Appending the next number to such a list keeps it a
// count, so the caller need not know.
class ListEntries {
 public:
  int Count() const { return numbered_ ? numbers_ : texts_.Size(); }
  // The screen text of entry `position` (0 to Count() - 1).
  QString ScreenText(int position) const;

  void Clear();
  void Append(std::string_view text);
  void Append(const TextList& texts);
  void Remove(int position);
  void Replace(int position, std::string_view text);

 private:
  // From a count to texts, before a change that breaks the numbering.
  void WriteOutNumbers();

  bool numbered_ = true;  // an empty list is the numbers 1 to 0
  int numbers_ = 0;
  TextList texts_;
};

// The Qt model a list widget shows: one column of the entries' texts. Only
// the rows a view draws are turned into screen texts.
class ListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  const ListEntries& Entries() const { return entries_; }
  // For changes the caller tells the views about, between the begin and the
  // end of a reset.
  ListEntries& EditEntries() { return entries_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  using QAbstractListModel::beginInsertRows;
  using QAbstractListModel::beginRemoveRows;
  using QAbstractListModel::beginResetModel;
  using QAbstractListModel::endInsertRows;
  using QAbstractListModel::endRemoveRows;
  using QAbstractListModel::endResetModel;
  // Tells the views that the text of row `row` changed.
  void RowChanged(int row);

 private:
  ListEntries entries_;
};

}  // namespace orbel::ui
