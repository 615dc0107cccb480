#include "ListBatch.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace orbel::ui {

namespace {

// Everything runs on the user-interface thread.
int openBatches = 0;
std::vector<DeferredList*> pendingLists;

}  // namespace

ListBatch::ListBatch() { ++openBatches; }

ListBatch::~ListBatch() {
  if (openBatches > 1) {
    --openBatches;
    return;
  }
  ShowPendingLists();
  --openBatches;
}

void ListBatch::ShowPendingLists() {
  // Showing the lists raises nothing, so no list becomes pending meanwhile;
  // the loop is only a guard.
  while (!pendingLists.empty()) {
    std::vector<DeferredList*> lists;
    lists.swap(pendingLists);
    for (DeferredList* list : lists) list->ShowNow();
  }
}

DeferredList::~DeferredList() { std::erase(pendingLists, this); }

void DeferredList::MarkPending() {
  if (pending_) return;
  pending_ = true;
  pendingLists.push_back(this);
}

void DeferredList::ShowNow() {
  if (!pending_) return;
  pending_ = false;
  ShowPending();
}

}  // namespace orbel::ui
