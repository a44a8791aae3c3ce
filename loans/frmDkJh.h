#pragma once
// 编辑计划: the small dialog of the instalment plan buttons. It asks for the number of periods, the
// period unit and the first date; its OK hands them back (Chosen) and the registration builds the
// plan. A unit other than the loan's rate type changes the rate type, so it asks first. It opens on
// 起息日期 and the count of units the loan's term holds (set again for the other unit until the
// clerk chooses a count); a plan that starts elsewhere or ends elsewhere than 止息日期 is built only
// after a question.
#include <QDialog>

#include <optional>

#include "loans/LoanCalc.h"

class DateBox;
class QComboBox;
class QLabel;
class pbCommand;

class frmDkJh : public QDialog {
  Q_OBJECT
 public:
  explicit frmDkJh(QWidget* owner = nullptr);

  // Set by the opener before the modal show.
  qint16 PlanMethod = 0;  // 1 to 5
  qint16 UnitIndex = 0;   // the loan's rate type: 0 "日", 1 "月"; the unit starts there
  QDate StartDate;        // the loan's 起息日期
  QDate EndDate;          // the loan's 止息日期 as the form holds it
  bool BothEnds = false;  // 首尾计息: the form's 止息日期 is a day before the term's end

  // What OK chose; empty when the dialog was closed otherwise.
  std::optional<LoanCalc::Instalments> Chosen;

  QComboBox* Combo2 = nullptr;   // 分期数: "1" to "999"
  QComboBox* Combo1 = nullptr;   // 还贷周期: "日", "月"
  DateBox* DTPicker1 = nullptr;  // 首次归还日期
  pbCommand* pbCommand1 = nullptr;

  // Unit at the rate type, the term's count of units, the first date on 起息日期.
  void Form_Load();
  void pbCommand1_Click();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool loaded_ = false;
  bool countByHand_ = false;  // the clerk chose a count: it no longer follows the unit
  bool settingCount_ = false;
  void followUnit();
};
