#pragma once

namespace orbel::ui {

// List work in batches. While a batch is open, the list controls change their
// entries and selection at once, as the handlers see them, but their widgets
// show the result only when the outermost batch closes: a list refilled entry
// by entry, or selected a thousand times over, costs the widgets one update.
// Every operation of a list control is a batch of its own, and so is every run
// of a click handler, so a whole cascade of handlers is one batch; a widget
// that is painted while a batch is open (a message box shown by a handler)
// shows its state of that moment first.
class ListBatch {
 public:
  ListBatch();
  ~ListBatch();
  ListBatch(const ListBatch&) = delete;
  ListBatch& operator=(const ListBatch&) = delete;

  // Brings every list's widget up to date now, also inside open batches:
  // before a modal window opens over the lists.
  static void ShowPendingLists();
};

// A list control whose widget may lag behind it while a batch is open.
class DeferredList {
 public:
  DeferredList() = default;
  DeferredList(const DeferredList&) = delete;
  DeferredList& operator=(const DeferredList&) = delete;

 protected:
  ~DeferredList();
  // The widget is to show the control's state when the batches close.
  void MarkPending();
  // Brings the widget up to date now, if it lags.
  void ShowNow();
  // Puts the control's entries and selection into its widget.
  virtual void ShowPending() = 0;

 private:
  friend class ListBatch;
  bool pending_ = false;
};

}  // namespace orbel::ui
