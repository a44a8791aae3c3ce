/*
 * A modal dialog that asks for the first payment date, the payment period and the instalment
 * count, and returns them through Chosen. The count follows the period through followUnit until
 * the clerk picks a count. The OK button checks the rate type and the plan's span before it fills
 * Chosen and calls accept(); closing the window any other way leaves Chosen empty.
 */
#include "financing/frmrzZfjh.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/services/ErrorReport.h"
#include "app/services/PlanCalendar.h"
#include "platform/Buttons.h"
#include "platform/DateBox.h"
#include "platform/Dialogs.h"

frmrzZfjh::frmrzZfjh(int method, int rateKindIndex, const QDate& start, const QDate& end, bool bothEnds, QWidget* owner)
    : QDialog(owner), Method(method), RateKindIndex(rateKindIndex), StartDate(start), EndDate(end), BothEnds(bothEnds) {
  setObjectName(QStringLiteral("frmrzZfjh"));
  setWindowTitle(QStringLiteral("编辑计划"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  DTPicker1 = new DateBox(this);
  DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
  DTPicker1->setDateValue(start);
  Combo1 = new QComboBox(this);
  Combo1->setObjectName(QStringLiteral("Combo1"));
  Combo1->addItems({QStringLiteral("日"), QStringLiteral("月")});
  // Any rate kind other than 1 opens on 日 (index 0).
  Combo1->setCurrentIndex(rateKindIndex == 1 ? 1 : 0);
  Combo2 = new QComboBox(this);
  Combo2->setObjectName(QStringLiteral("Combo2"));
  // Index i-1 holds the count i, so the count is currentIndex()+1 and followUnit sets TermCount-1.
  // For example, a term of 3 units selects index 2, which shows "3".
  for (int i = 1; i <= 999; ++i) Combo2->addItem(QString::number(i));
  Combo2->setMaxVisibleItems(15);
  // This runs before the signals are connected, so the first count it sets is never taken for the
  // clerk's choice.
  followUnit();
  pbCommand1 = MakeButton(QStringLiteral("确定(&A)"), this);
  pbCommand1->setObjectName(QStringLiteral("pbCommand1"));
  MarkDefaultButton(pbCommand1);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("首次支付日期："), DTPicker1);
  form->addRow(QStringLiteral("支付周期："), Combo1);
  form->addRow(QStringLiteral("分期数："), Combo2);
  auto* root = new QVBoxLayout(this);
  root->addWidget(new QLabel(QStringLiteral("计划：") + PlanButtonCaption(method), this));
  root->addLayout(form);
  root->addLayout(RightAlignedButtons({pbCommand1}));
  resize(300, 170);
  connect(pbCommand1, &pbCommand::Click, this, [this] { pbCommand1_Click(); });
  connect(Combo1, &QComboBox::currentIndexChanged, this, [this] { followUnit(); });
  // settingCount_ tells followUnit's own change apart from the clerk's. Only the clerk's change
  // sets countByHand_, and after that a change of period no longer resets the count.
  connect(Combo2, &QComboBox::currentIndexChanged, this, [this] {
    if (!settingCount_) countByHand_ = true;
  });
}

void frmrzZfjh::followUnit() {
  if (countByHand_) return;
  settingCount_ = true;
  // Any period index other than 0 counts the term in months.
  Combo2->setCurrentIndex(PlanCalendar::TermCount(StartDate, EndDate, Combo1->currentIndex() != 0, BothEnds) - 1);
  settingCount_ = false;
}

void frmrzZfjh::pbCommand1_Click() {
  Guarded(QString(), this, [this] {
    const int unitIndex = Combo1->currentIndex();
    // The rate stays as typed: a daily rate must not silently become a monthly one.
    if (unitIndex != RateKindIndex) {
      const QString kind = unitIndex == 0 ? QStringLiteral("日") : QStringLiteral("月");
      if (MsgBox(QStringLiteral("利率类别将改为") + kind + QStringLiteral("，利率不变，是否继续？"), Mb::YesNo + Mb::Question) != Mb::Yes)
        return;
    }
    InstalmentOptions o;
    o.unit = unitIndex == 0 ? QLatin1Char('D') : QLatin1Char('M');
    o.分期数 = Combo2->currentIndex() + 1;
    o.首次支付日期 = DTPicker1->date();
    // The plan's end is the first date moved by the count in the chosen unit. ConfirmSpan compares
    // the first date with 起息日期 and that end with 止息日期. A false result returns without accept(), so
    // the window stays open and Chosen stays empty.
    if (!PlanCalendar::ConfirmSpan(QStringLiteral("首次支付日期"), QStringLiteral("支付计划"), o.首次支付日期, StartDate,
                                   PlanCalendar::Add(o.首次支付日期, unitIndex != 0, o.分期数), EndDate, BothEnds))
      return;
    // Chosen is set only here, just before accept(), so the opener can take an accepted dialog as
    // one with a plan.
    Chosen = o;
    accept();
  });
}
