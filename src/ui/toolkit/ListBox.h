#pragma once

#include <string>
#include <string_view>
#include <vector>

class QListWidget;

namespace orbel::ui {

// A plain list of texts: filled by the program, nothing to handle.
class ListBox {
 public:
  explicit ListBox(QListWidget* widget) : widget_(widget) {}

  void Clear();
  void AddItem(std::string_view text);
  void AddItems(const std::vector<std::string>& texts);
  int ListCount() const;
  std::string List(int position) const;

  QListWidget* Widget() const { return widget_; }

 private:
  QListWidget* widget_;
};

}  // namespace orbel::ui
