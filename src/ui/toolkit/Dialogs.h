#pragma once

#include <QString>

namespace orbel::ui {

enum class MessageIcon { None, Critical, Exclamation };
enum class FileDialogForm { Open, Save };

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
};

inline constexpr const char* kProgramTitle = "Orbel";

}  // namespace orbel::ui
