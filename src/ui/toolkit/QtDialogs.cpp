/*
 * Shows the program's modal windows with Qt and turns the user's choice into the caller's answer.
 * Each QtDialogs method opens a new window over parent_ and returns once it is closed, so no
 * window state carries over from one call to the next. The CurrentScreenDialogs methods at the end
 * show nothing themselves: they bring the lagging list widgets up to date and then hand the call
 * to the wrapped Dialogs.
 */
#include "QtDialogs.h"

#include "ListBatch.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <limits>

namespace orbel::ui {

namespace {
// Qt splits the filters at ";;".
const QString kFilter = QStringLiteral("Skyfold MAD Files ( .MAD) (*.MAD);;All files (*.*) (*)");
}

void QtDialogs::ShowMessage(const QString& text, MessageIcon icon) {
  QMessageBox box(parent_);
  box.setWindowTitle(QString::fromLatin1(kProgramTitle));
  // Messages hold paths and names: shown as they are, never read as markup.
  box.setTextFormat(Qt::PlainText);
  // Messages break their lines with CR LF; Qt wants a plain line feed.
  box.setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  box.setIcon(icon == MessageIcon::Critical      ? QMessageBox::Critical
              : icon == MessageIcon::Exclamation ? QMessageBox::Warning
                                                 : QMessageBox::NoIcon);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

// Cancel and an accepted empty text both come back empty, so a caller cannot tell them apart by
// content.
QString QtDialogs::InputBox(const QString& prompt) {
  QInputDialog dialog(parent_);
  dialog.setWindowTitle(QString::fromLatin1(kProgramTitle));
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setLabelText(prompt);
  dialog.setTextValue(QString());
  // A QLabel left to its default guesses the format and may take "<b>" in a prompt for markup.
  // This comes after setLabelText, when the dialog has its label.
  if (auto* label = dialog.findChild<QLabel*>()) label->setTextFormat(Qt::PlainText);
  // A name may be longer than Qt's default limit of 32767 characters.
  if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setMaxLength(std::numeric_limits<int>::max());
  return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

// The three buttons are standard ones, so exec() returns the code of the button pressed and the
// switch can work on that.
SaveChoice QtDialogs::AskToSaveChanges(const QString& documentName) {
  QMessageBox box(parent_);
  box.setWindowTitle(QString::fromLatin1(kProgramTitle));
  box.setTextFormat(Qt::PlainText);
  box.setIcon(QMessageBox::Warning);
  box.setText(QStringLiteral("Save changes to %1 before closing?").arg(documentName));
  box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Save:
      return SaveChoice::Save;
    case QMessageBox::Discard:
      return SaveChoice::Discard;
    // Cancel, Escape and closing the window all end here, so changes are dropped only on an
    // explicit Discard.
    default:
      return SaveChoice::Cancel;
  }
}

// Revert is a custom button, for which the result of exec() is no standard button code, so the
// answer comes from comparing clickedButton() with the pointer kept here. Escape and closing the
// window count as Cancel and give false.
bool QtDialogs::AskToRevert(const QString& documentName) {
  QMessageBox box(parent_);
  box.setWindowTitle(QString::fromLatin1(kProgramTitle));
  box.setTextFormat(Qt::PlainText);
  box.setIcon(QMessageBox::Warning);
  box.setText(QStringLiteral("Revert %1 to the file on disk?").arg(documentName));
  box.setInformativeText(QStringLiteral("The unsaved changes will be lost."));
  QPushButton* revert = box.addButton(QStringLiteral("&Revert"), QMessageBox::DestructiveRole);
  box.addButton(QMessageBox::Cancel);
  // Pressing Enter at once keeps the unsaved changes.
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  box.exec();
  return box.clickedButton() == revert;
}

// There is no third way out: Escape or closing the window counts as Open As It Is and gives false,
// so the caller goes on with the file either way.
bool QtDialogs::AskToRestoreBackup(const QString& documentName, const QString& backupPath) {
  QMessageBox box(parent_);
  box.setWindowTitle(QString::fromLatin1(kProgramTitle));
  box.setTextFormat(Qt::PlainText);
  box.setIcon(QMessageBox::Warning);
  // One arg call fills in both values together. Chained calls would also search the inserted name,
  // and a document called "a%2.mad" would get the backup path in its middle.
  box.setText(QStringLiteral("A save of %1 did not finish. The file as it was before that save is kept in:\n%2\n\n"
                             "Restore %1 from it?")
                  .arg(documentName, backupPath));
  QPushButton* restore = box.addButton(QStringLiteral("&Restore"), QMessageBox::AcceptRole);
  QPushButton* asItIs = box.addButton(QStringLiteral("&Open As It Is"), QMessageBox::RejectRole);
  box.setDefaultButton(restore);
  box.setEscapeButton(asItIs);
  box.exec();
  return box.clickedButton() == restore;
}

// The flag `deleted` changes just the question and the button's label; in both cases true means to
// go ahead with the save.
bool QtDialogs::AskToOverwriteChangedFile(const QString& documentName, bool deleted) {
  QMessageBox box(parent_);
  box.setWindowTitle(QString::fromLatin1(kProgramTitle));
  box.setTextFormat(Qt::PlainText);
  box.setIcon(QMessageBox::Warning);
  box.setText(
      deleted
          ? QStringLiteral("%1 has been deleted from the disk since it was opened. Save it again?").arg(documentName)
          : QStringLiteral("%1 has been changed on disk since it was opened. Overwrite it with this document?")
                .arg(documentName));
  QPushButton* go =
      box.addButton(deleted ? QStringLiteral("&Save") : QStringLiteral("&Overwrite"), QMessageBox::DestructiveRole);
  box.addButton(QMessageBox::Cancel);
  // Enter, like Escape, leaves the disk as it is.
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  box.exec();
  return box.clickedButton() == go;
}

// The empty caption leaves the window title to Qt. Cancelling gives a null QString, which counts
// as empty. The save form asks by itself before it accepts the name of an existing file.
QString QtDialogs::ChooseFile(FileDialogForm form, const QString& startFolder) {
  // A folder as the start directory opens the dialog there with no file name filled in.
  if (form == FileDialogForm::Save) return QFileDialog::getSaveFileName(parent_, QString(), startFolder, kFilter);
  return QFileDialog::getOpenFileName(parent_, QString(), startFolder, kFilter);
}

}  // namespace orbel::ui

namespace orbel::ui {

// The lists come first because the inner call may not return until its window is closed. Lists
// changed by a handler whose batch is still open would otherwise look outdated behind it all that
// time.
void CurrentScreenDialogs::ShowMessage(const QString& text, MessageIcon icon) {
  ListBatch::ShowPendingLists();
  inner_.ShowMessage(text, icon);
}

QString CurrentScreenDialogs::InputBox(const QString& prompt) {
  ListBatch::ShowPendingLists();
  return inner_.InputBox(prompt);
}

QString CurrentScreenDialogs::ChooseFile(FileDialogForm form, const QString& startFolder) {
  ListBatch::ShowPendingLists();
  return inner_.ChooseFile(form, startFolder);
}

SaveChoice CurrentScreenDialogs::AskToSaveChanges(const QString& documentName) {
  ListBatch::ShowPendingLists();
  return inner_.AskToSaveChanges(documentName);
}

bool CurrentScreenDialogs::AskToRevert(const QString& documentName) {
  ListBatch::ShowPendingLists();
  return inner_.AskToRevert(documentName);
}

bool CurrentScreenDialogs::AskToRestoreBackup(const QString& documentName, const QString& backupPath) {
  ListBatch::ShowPendingLists();
  return inner_.AskToRestoreBackup(documentName, backupPath);
}

// A method added to Dialogs needs the same two steps here, in this order, or its window would open
// over lists that lag.
bool CurrentScreenDialogs::AskToOverwriteChangedFile(const QString& documentName, bool deleted) {
  ListBatch::ShowPendingLists();
  return inner_.AskToOverwriteChangedFile(documentName, deleted);
}

}  // namespace orbel::ui
