#pragma once
// 编辑计划: the count, period and first payment date of an instalment plan. Choosing the period
// that is not the record's rate type asks first, since the rate is then read in the other unit.
// It opens on 起息日期 and the count of units the record's term holds (set again for the other unit
// until the clerk chooses a count); a plan that starts elsewhere or ends elsewhere than 止息日期 is
// built only after a question.
#include <QDialog>

#include <optional>

#include "financing/FinancingCalc.h"

class DateBox;
class QComboBox;
class pbCommand;

class frmrzZfjh : public QDialog {
  Q_OBJECT
 public:
  // `method`: the plan button; `rateKindIndex`: 0 "日", 1 "月" (the registration's rate type);
  // `start`, `end`, `bothEnds`: the record's 起息日期, 止息日期 and 首尾计息.
  frmrzZfjh(int method, int rateKindIndex, const QDate& start, const QDate& end, bool bothEnds, QWidget* owner = nullptr);

  int Method = 0;
  int RateKindIndex = 0;
  QDate StartDate, EndDate;
  bool BothEnds = false;
  // What the user chose; empty when the window was closed without building.
  std::optional<InstalmentOptions> Chosen;

  DateBox* DTPicker1 = nullptr;  // 首次支付日期
  QComboBox* Combo1 = nullptr;   // 支付周期: 日, 月
  QComboBox* Combo2 = nullptr;   // 分期数: 1 to 999
  pbCommand* pbCommand1 = nullptr;

  void pbCommand1_Click();

 private:
  bool countByHand_ = false;  // the clerk chose a count: it no longer follows the unit
  bool settingCount_ = false;
  void followUnit();
};
