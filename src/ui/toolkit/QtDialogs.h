/*
 * Implements the Dialogs interface with Qt's modal windows, opened over a parent widget that can
 * be replaced between dialogs.
 */
#pragma once

#include "Dialogs.h"

class QWidget;

namespace orbel::ui {

// The program's dialogs: QMessageBox, QInputDialog and QFileDialog.
class QtDialogs final : public Dialogs {
 public:
  explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  // The window the dialogs are centred on.
  void SetParent(QWidget* parent) { parent_ = parent; }

  void ShowMessage(const QString& text, MessageIcon icon) override;
  QString InputBox(const QString& prompt) override;
  QString ChooseFile(FileDialogForm form, const QString& startFolder) override;
  SaveChoice AskToSaveChanges(const QString& documentName) override;
  bool AskToRevert(const QString& documentName) override;
  bool AskToRestoreBackup(const QString& documentName, const QString& backupPath) override;
  bool AskToOverwriteChangedFile(const QString& documentName, bool deleted) override;

 private:
  // Not owned, so it must outlive its use here. Each dialog reads it on opening: SetParent takes
  // effect from the next one, and null opens windows without a parent.
  QWidget* parent_;
};

}  // namespace orbel::ui
