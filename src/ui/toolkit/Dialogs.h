#pragma once

#include <QString>

namespace orbel::ui {

enum class MessageIcon { None, Critical, Exclamation };
enum class FileDialogForm { Open, Save };
// The answers to the question whether to save changes before they are dropped.
enum class SaveChoice { Save, Discard, Cancel };

// The modal windows the handlers open. The program shows real ones; tests
// answer from a script, so no test ever waits on a modal window.
class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A message box titled "Orbel" with one OK button and the given icon.
  virtual void ShowMessage(const QString& text, MessageIcon icon) = 0;
  // An input box titled "Orbel" with an empty default; the empty text on Cancel.
  virtual QString InputBox(const QString& prompt) = 0;
  // The MAD file dialog, showing `startFolder` (the empty text: the platform's
  // choice) with an empty file name; the chosen path, or the empty text when
  // cancelled.
  virtual QString ChooseFile(FileDialogForm form, const QString& startFolder) = 0;
  // "Save changes to NAME before closing?" with Save, Discard and Cancel.
  virtual SaveChoice AskToSaveChanges(const QString& documentName) = 0;
  // Whether to drop the unsaved changes and read the file again from disk.
  virtual bool AskToRevert(const QString& documentName) = 0;
  // A save of the file did not finish and left the file as it was before it
  // in `backupPath`: whether to restore the file from it (Restore) or to open
  // the file as it is (Open As It Is).
  virtual bool AskToRestoreBackup(const QString& documentName, const QString& backupPath) = 0;
  // The file changed on disk (or was deleted) since it was opened or saved:
  // whether to save over it (Overwrite), or to make it again (Save).
  virtual bool AskToOverwriteChangedFile(const QString& documentName, bool deleted) = 0;
};

// Dialogs that first bring every list control's widget up to date (see
// ListBatch.h), so that what the window shows behind a modal window is the
// state of the moment, not the one before the handler that opened it.
class CurrentScreenDialogs final : public Dialogs {
 public:
  explicit CurrentScreenDialogs(Dialogs& inner) : inner_(inner) {}

  void ShowMessage(const QString& text, MessageIcon icon) override;
  QString InputBox(const QString& prompt) override;
  QString ChooseFile(FileDialogForm form, const QString& startFolder) override;
  SaveChoice AskToSaveChanges(const QString& documentName) override;
  bool AskToRevert(const QString& documentName) override;
  bool AskToRestoreBackup(const QString& documentName, const QString& backupPath) override;
  bool AskToOverwriteChangedFile(const QString& documentName, bool deleted) override;

 private:
  Dialogs& inner_;
};

inline constexpr const char* kProgramTitle = "Orbel";

}  // namespace orbel::ui
