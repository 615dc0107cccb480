#pragma once

#include <QString>
#include <deque>
#include <vector>

#include "Dialogs.h"

namespace orbel::ui {

// Dialogs for tests: messages are recorded, input boxes and file dialogs take
// their answers from queues. A dialog that comes up with no answer queued is
// recorded as unexpected and answered as cancelled.
class ScriptedDialogs final : public Dialogs {
 public:
  struct Message {
    QString text;
    MessageIcon icon;
  };

  void ShowMessage(const QString& text, MessageIcon icon) override { messages.push_back({text, icon}); }

  QString InputBox(const QString& prompt) override {
    prompts.push_back(prompt);
    return Take(inputAnswers, "input box: " + prompt);
  }

  QString ChooseFile(FileDialogForm form, const QString& startFolder) override {
    fileForms.push_back(form);
    fileFolders.push_back(startFolder);
    return Take(fileAnswers, form == FileDialogForm::Save ? "save dialog" : "open dialog");
  }

  std::deque<QString> inputAnswers;
  std::deque<QString> fileAnswers;
  std::vector<Message> messages;
  std::vector<QString> prompts;
  std::vector<FileDialogForm> fileForms;
  std::vector<QString> fileFolders;  // the start folder of each file dialog
  std::vector<QString> unexpected;

 private:
  QString Take(std::deque<QString>& answers, const QString& what) {
    if (answers.empty()) {
      unexpected.push_back(what);
      return QString();
    }
    QString answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace orbel::ui
