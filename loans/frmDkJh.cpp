/*
 * Dialog that collects an instalment plan's period count, unit and first date. On first show,
 * Form_Load takes the unit from UnitIndex and the date from StartDate, and followUnit sets the
 * count to the number of units PlanCalendar finds between StartDate and EndDate. Changing the unit
 * recomputes that count until the clerk picks a count by hand. The settingCount_ flag keeps the
 * dialog's own changes from counting as the clerk's. OK asks before switching the unit away from
 * the loan's, then has PlanCalendar confirm the span, and only then stores Chosen and accepts.
 */
#include "loans/frmDkJh.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/services/ErrorReport.h"
#include "app/services/PlanCalendar.h"
#include "control/pbCommand.h"
#include "platform/Buttons.h"
#include "platform/DateBox.h"
#include "platform/Dialogs.h"

frmDkJh::frmDkJh(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmDkJh"));
  setWindowTitle(QStringLiteral("编辑计划"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  Combo2 = new QComboBox(this);
  Combo2->setObjectName(QStringLiteral("Combo2"));
  Combo2->setMaxVisibleItems(20);
  // Entry i−1 holds the count i, so a count is always its index plus one.
  for (int i = 1; i <= 999; ++i) Combo2->addItem(QString::number(i));
  Combo1 = new QComboBox(this);
  Combo1->setObjectName(QStringLiteral("Combo1"));
  Combo1->addItems({LoanCalc::kDaily, LoanCalc::kMonthly});
  DTPicker1 = new DateBox(this);
  DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
  pbCommand1 = MakeButton(QStringLiteral("确定(&O)"), this);
  pbCommand1->setObjectName(QStringLiteral("pbCommand1"));
  pbCommand1->setMinimumSize(90, 30);
  MarkDefaultButton(pbCommand1);
  connect(pbCommand1, &pbCommand::Click, this, [this] { pbCommand1_Click(); });
  connect(Combo1, &QComboBox::currentIndexChanged, this, [this] { followUnit(); });
  // Any change made outside followUnit marks the count as chosen by hand, and from then on it
  // stays fixed when the unit changes.
  connect(Combo2, &QComboBox::currentIndexChanged, this, [this] {
    if (!settingCount_) countByHand_ = true;
  });

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("分期数："), Combo2);
  form->addRow(QStringLiteral("还贷周期："), Combo1);
  form->addRow(QStringLiteral("首次归还日期："), DTPicker1);
  auto* root = new QVBoxLayout(this);
  root->addLayout(form);
  root->addLayout(RightAlignedButtons({pbCommand1}));
  resize(300, 160);
}

void frmDkJh::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The base show runs first; loaded_ keeps the load to the first show only.
  if (!loaded_) Form_Load();
}

void frmDkJh::Form_Load() {
  loaded_ = true;
  countByHand_ = false;
  // Any UnitIndex other than 0 is treated as monthly.
  Combo1->setCurrentIndex(UnitIndex == 0 ? 0 : 1);
  DTPicker1->setDateValue(StartDate);
  followUnit();
}

void frmDkJh::followUnit() {
  if (countByHand_) return;
  settingCount_ = true;
  // Count n is selected as index n−1. For example, a term of 12 months selects index 11, shown as
  // "12".
  Combo2->setCurrentIndex(PlanCalendar::TermCount(StartDate, EndDate, Combo1->currentIndex() != 0, BothEnds) - 1);
  settingCount_ = false;
}

void frmDkJh::pbCommand1_Click() {
  Guarded(QString(), this, [this] {
    const int unit = Combo1->currentIndex() == 0 ? 0 : 1;
    // Both sides are normalised to 0 or 1, so only a real change of unit triggers the question.
    if (unit != (UnitIndex == 0 ? 0 : 1)) {
      // The rate stays as typed; only its type follows the unit, so say so before building.
      const QString type = unit == 0 ? LoanCalc::kDaily : LoanCalc::kMonthly;
      if (MsgBox(QStringLiteral("利率类别将改为") + type + QStringLiteral("，利率不变，是否继续？"), Mb::YesNo + Mb::Question) != Mb::Yes)
        return;
    }
    LoanCalc::Instalments inst;
    inst.count = Combo2->currentIndex() + 1;
    inst.monthly = unit == 1;
    inst.first = DTPicker1->date();
    // The plan's end is the first date advanced by count units. If the span is declined, the
    // dialog stays open and Chosen stays empty.
    if (!PlanCalendar::ConfirmSpan(QStringLiteral("首次归还日期"), QStringLiteral("还款计划"), inst.first, StartDate,
                         PlanCalendar::Add(inst.first, inst.monthly, inst.count), EndDate, BothEnds))
      return;
    Chosen = inst;
    accept();
  });
}
