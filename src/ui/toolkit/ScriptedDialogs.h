#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "Dialogs.h"

namespace orbel::ui {

// Dialogs for tests: messages are recorded, input boxes, file dialogs and
// questions take their answers from queues. A dialog that comes up with no
// answer queued is recorded as unexpected and answered as cancelled.
class ScriptedDialogs final : public Dialogs {
 public:
  struct Message {
    QString text;
    MessageIcon icon;
  };

  void ShowMessage(const QString& text, MessageIcon icon) override {
    Opening();
    messages.push_back({text, icon});
  }

  QString InputBox(const QString& prompt) override {
    Opening();
    prompts.push_back(prompt);
    return Take(inputAnswers, "input box: " + prompt, QString());
  }

  QString ChooseFile(FileDialogForm form, const QString& startFolder) override {
    Opening();
    fileForms.push_back(form);
    fileFolders.push_back(startFolder);
    return Take(fileAnswers, form == FileDialogForm::Save ? "save dialog" : "open dialog", QString());
  }

  SaveChoice AskToSaveChanges(const QString& documentName) override {
    Opening();
    saveQuestions.push_back(documentName);
    return Take(saveAnswers, "save question: " + documentName, SaveChoice::Cancel);
  }

  bool AskToRevert(const QString& documentName) override {
    Opening();
    revertQuestions.push_back(documentName);
    return Take(revertAnswers, "revert question: " + documentName, false);
  }

  bool AskToRestoreBackup(const QString& documentName, const QString& backupPath) override {
    Opening();
    restoreQuestions.push_back(documentName + QLatin1Char('\n') + backupPath);
    return Take(restoreAnswers, "restore question: " + documentName, false);
  }

  bool AskToOverwriteChangedFile(const QString& documentName, bool deleted) override {
    Opening();
    overwriteQuestions.push_back((deleted ? QStringLiteral("deleted: ") : QStringLiteral("changed: ")) + documentName);
    return Take(overwriteAnswers, "overwrite question: " + documentName, false);
  }

  std::deque<QString> inputAnswers;
  std::deque<QString> fileAnswers;
  std::deque<SaveChoice> saveAnswers;
  std::deque<bool> revertAnswers;
  std::deque<bool> restoreAnswers;
  std::deque<bool> overwriteAnswers;
  // Runs as each dialog comes up, before it is answered: a test looks at the
  // window behind it there.
  std::function<void()> whenOpening;
  std::vector<Message> messages;
  std::vector<QString> prompts;
  std::vector<FileDialogForm> fileForms;
  std::vector<QString> fileFolders;         // the start folder of each file dialog
  std::vector<QString> saveQuestions;       // the document named by each
  std::vector<QString> revertQuestions;     // the document named by each
  std::vector<QString> restoreQuestions;    // the document and the backup, a line each
  std::vector<QString> overwriteQuestions;  // "changed: " or "deleted: " and the document
  std::vector<QString> unexpected;

 private:
  void Opening() {
    if (whenOpening) whenOpening();
  }
  template <typename Answer>
  Answer Take(std::deque<Answer>& answers, const QString& what, Answer cancelled) {
    if (answers.empty()) {
      unexpected.push_back(what);
      return cancelled;
    }
    Answer answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace orbel::ui
