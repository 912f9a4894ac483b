#pragma once
// The "RINEX header" dialog on Qt: a field per line of the form, OK and Cancel. What the fields
// are, what they show and whether OK may be taken is the form's (uRinexForm); the dialog shows
// them, and on a value that cannot stand keeps the texts, says why and puts the focus there.

#include <QDialog>

#include <array>
#include <cstddef>

#include "uRinexForm.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;

class TRinexHeaderDialog : public QDialog {
  Q_OBJECT
public:
  // Form's texts are shown, and hold what was typed once the dialog is accepted.
  TRinexHeaderDialog(TRinexHeaderForm& Form, QWidget* Parent = nullptr);

  QLineEdit* Field(std::size_t Index) const { return Fields_.at(Index); }
  // Why the last OK was not taken; hidden until then.
  QLabel* Message() const { return Message_; }
  QDialogButtonBox* Buttons() const { return Buttons_; }

  void accept() override;

private:
  TRinexHeaderForm& Form_;
  std::array<QLineEdit*, RinexFormFieldCount> Fields_{};
  QLabel* Message_ = nullptr;
  QDialogButtonBox* Buttons_ = nullptr;
};
