/*
 * Registers a new financing record or edits a stored one: the boxes are filled from preset lists,
 * from the investor and staff pickers, or from the stored row, and the payment plan is built on
 * demand from what they hold. The first show loads the record, fills the plan and attachment
 * grids, and snapshots the boxes so that leaving can tell what changed. A plan build copies its
 * rates, plan kind and prepaid interest into the window's fields and records basis_, the terms it
 * was built from. Saving checks the document, the boxes, the plan and basis_, then takes the
 * accounts from the picker and writes everything in one SaveFinancingDocument call. Attachments
 * are held as copies in Attachments until the save or the discard on leaving.
 */
#include "financing/frmRzdjB.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/data/DataAccess.h"
#include "app/services/DocumentClaim.h"
#include "app/services/ErrorReport.h"
#include "app/services/GridHelpers.h"
#include "app/services/Ledger.h"
#include "app/services/PlanCalendar.h"
#include "app/services/TextLimits.h"
#include "financing/AccountStep.h"
#include "financing/FinancingData.h"
#include "financing/FinancingGrids.h"
#include "financing/frmrzZfjh.h"
#include "loans/LoanPresets.h"
#include "loans/LoanStore.h"
#include "loans/PlanGrid.h"
#include "loans/frmXjyh.h"
#include "parties/frmTzr.h"
#include "parties/frmYg.h"
#include "platform/Buttons.h"
#include "platform/Clock.h"
#include "platform/DateBox.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/Money.h"

namespace {
// The position in this list drives the rate: comJkzl_Click case 0 gives the first ten entries (k =
// 0 to 9) a rate of (k + 1) × 0.1 and the rest k − 8, so reordering or inserting entries changes
// every rate after the change.
const char* const kRatePresets[] = {"一厘", "二厘", "三厘", "四厘", "五厘", "六厘", "七厘", "八厘", "九厘", "一分",
                                    "二分", "三分", "四分", "五分", "六分", "七分", "八分", "九分", "一角"};
const char* const kAmountPresets[] = {"五万", "六万", "七万", "八万", "九万", "十万", "十五万",
                                      "二十万", "三十万", "五十万", "一百万", "二百万", "五百万"};
// Parallel to kAmountPresets, one amount per caption at the same index (13 each); case 3 of
// comJkzl_Click reads kAmounts[k], so adding to one list without the other shifts the amounts or
// reads past the end.
const int kAmounts[] = {50000, 60000, 70000, 80000, 90000, 100000, 150000, 200000, 300000, 500000, 1000000, 2000000, 5000000};
const QString kPresetTip = QStringLiteral("仅作快捷辅助，以后面的实际数值为准。");

// Rates are shown with four decimals, both when a preset fills them and when a stored record is
// loaded.
QString rateText(double v) { return Money::format(v, QStringLiteral("0.0000")); }
}  // namespace

frmRzdjB::frmRzdjB(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmRzdjB"));
  setWindowTitle(QStringLiteral("拆借登记"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);

  // Box roles, as validateBoxes and terms() read them: 0 amount, 1 rate, 2 investor, 3 handler, 4
  // commission, 5 remark, 6 early-withdrawal rate. Typing clears the mark that a failed check left
  // on the box.
  for (int i = 0; i < 7; ++i) {
    txtDkdj[i] = new QLineEdit(this);
    txtDkdj[i]->setObjectName(QStringLiteral("txtDkdj_%1").arg(i));
    QLineEdit* box = txtDkdj[i];
    connect(box, &QLineEdit::textEdited, box, [box] { ClearInputMark(box); });
  }
  MakeMoneyBox(txtDkdj[0], QStringLiteral("拆借金额"));
  // The rate, commission and early rate boxes are numeric; the amount box gets its own caption for
  // its refusals.
  for (int i : {1, 4, 6}) MakeAmountBox(txtDkdj[i]);
  LimitTextBox(txtDkdj[5], QStringLiteral("PJ_Cjjl"), QStringLiteral("备注"), QStringLiteral("备注"));
  // Investor and handler come from their lists only, so the record always names a known party.
  for (int i : {2, 3}) {
    txtDkdj[i]->setReadOnly(true);
    txtDkdj[i]->setPlaceholderText(QStringLiteral("点击选择"));
    // A read-only box gives no other sign of a click, so presses reach txtDkdj_Click through
    // eventFilter.
    txtDkdj[i]->installEventFilter(this);
  }
  for (int i = 0; i < 5; ++i) {
    comJkzl[i] = new QComboBox(this);
    comJkzl[i]->setObjectName(QStringLiteral("comJkzl_%1").arg(i));
    // QComboBox::activated fires only on a user's choice and not on setCurrentIndex, which is why
    // 窗体载入 calls comJkzl_Click itself after setting an index.
    connect(comJkzl[i], &QComboBox::activated, this, [this, i] { comJkzl_Click(i); });
  }
  for (const char* p : kRatePresets) comJkzl[0]->addItem(QString::fromUtf8(p));
  comJkzl[1]->addItems({QStringLiteral("日"), QStringLiteral("月")});
  for (const char* p : kAmountPresets) comJkzl[3]->addItem(QString::fromUtf8(p));
  comJkzl[4]->addItems({QStringLiteral("外拆"), QStringLiteral("自有")});
  // Only the rate, term and amount preset lists carry the hint; the rate kind and category lists
  // hold real values.
  for (int i : {0, 2, 3}) comJkzl[i]->setToolTip(kPresetTip);
  for (int i = 0; i < 3; ++i) {
    dtpDjrq[i] = new DateBox(this);
    dtpDjrq[i]->setObjectName(QStringLiteral("dtpDjrq_%1").arg(i));
  }
  Check1 = new QCheckBox(QStringLiteral("首尾计息"), this);
  Check1->setObjectName(QStringLiteral("Check1"));
  Check1->setToolTip(QStringLiteral("选择该项，则今日借，明日还，将计算为2个计息日。"));
  // clicked, unlike toggled, is not emitted by setChecked, so loading a stored flag does not move
  // the end date a day.
  connect(Check1, &QCheckBox::clicked, this, [this] { Check1_Click(); });
  // 期限 follows the dates; showing it never moves them.
  for (int i : {1, 2}) connect(dtpDjrq[i], &QDateEdit::dateChanged, this, [this] { showTerm(); });

  lblJkdj0 = new QLabel(QStringLiteral("拆借单号："), this);
  lblJkdj0->setObjectName(QStringLiteral("lblJkdj_0"));
  lblJkdj0->setStyleSheet(QStringLiteral("font-weight: bold; color: #1F4E79;"));

  auto* info = new QGroupBox(QStringLiteral("拆借信息"), this);
  auto* g = new QGridLayout(info);
  auto label = [info](const QString& text) {
    auto* l = new QLabel(text, info);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
  };
  auto pair = [](QWidget* a, QWidget* b) {
    auto* h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(a, 3);
    h->addWidget(b, 2);
    return h;
  };
  g->addWidget(label(QStringLiteral("客户")), 0, 0);
  g->addWidget(txtDkdj[2], 0, 1);
  g->addWidget(label(QStringLiteral("经办人")), 0, 2);
  g->addWidget(txtDkdj[3], 0, 3);
  g->addWidget(label(QStringLiteral("拆借类别")), 0, 4);
  g->addWidget(comJkzl[4], 0, 5);
  g->addWidget(label(QStringLiteral("拆借金额")), 1, 0);
  // The two preset lists carry the label "闪填" between the box and the list they fill it from.
  auto flashPair = [&pair, info](QWidget* box, QComboBox* presets) {
    QHBoxLayout* h = pair(box, presets);
    h->insertWidget(1, new QLabel(QStringLiteral("闪填"), info));
    return h;
  };
  g->addLayout(flashPair(txtDkdj[0], comJkzl[3]), 1, 1);
  g->addWidget(label(QStringLiteral("利率(%)")), 1, 2);
  g->addLayout(flashPair(txtDkdj[1], comJkzl[0]), 1, 3);
  g->addWidget(label(QStringLiteral("利率类别")), 1, 4);
  g->addWidget(comJkzl[1], 1, 5);
  g->addWidget(label(QStringLiteral("登记日期")), 2, 0);
  g->addWidget(dtpDjrq[0], 2, 1);
  g->addWidget(label(QStringLiteral("起 息 日")), 2, 2);
  g->addWidget(dtpDjrq[1], 2, 3);
  g->addWidget(label(QStringLiteral("止 息 日")), 2, 4);
  g->addLayout(pair(dtpDjrq[2], comJkzl[2]), 2, 5);
  g->addWidget(label(QStringLiteral("提前支取利率(%)")), 3, 0);
  g->addWidget(txtDkdj[6], 3, 1);
  g->addWidget(label(QStringLiteral("提成比例(%)")), 3, 2);
  g->addWidget(txtDkdj[4], 3, 3);
  g->addWidget(Check1, 3, 5);
  g->addWidget(label(QStringLiteral("备注")), 4, 0);
  g->addWidget(txtDkdj[5], 4, 1, 1, 5);
  for (int c : {1, 3, 5}) g->setColumnStretch(c, 1);

  auto* planBox = new QGroupBox(QStringLiteral("支付计划"), this);
  auto* pv = new QVBoxLayout(planBox);
  pbCDkdj = new ButtonArray(this);
  auto* planButtons = new QHBoxLayout;
  // The button index is passed to pbCDkdj_Click as the plan kind; IsInstalmentButton decides which
  // indexes open the instalment dialog.
  for (int i = 0; i < kFinancingPlanButtons; ++i) {
    pbCommand* b = pbCDkdj->add(i, PlanButtonCaption(i), planBox);
    b->setObjectName(QStringLiteral("pbCDkdj_%1").arg(i));
    b->setMinimumHeight(28);
    planButtons->addWidget(b);
  }
  Fg = new Grid(planBox);
  Fg->setObjectName(QStringLiteral("Fg"));
  ApplyGridLook(Fg);
  pv->addLayout(planButtons);
  pv->addWidget(Fg, 1);

  auto* attachBox = new QGroupBox(QStringLiteral("相关附件"), this);
  auto* av = new QHBoxLayout(attachBox);
  Fg1 = new Grid(attachBox);
  Fg1->setObjectName(QStringLiteral("Fg1"));
  ApplyGridLook(Fg1);
  pbCJkzl = new ButtonArray(this);
  auto* ab = new QVBoxLayout;
  const QStringList attachCaptions = {QStringLiteral("新增文档"), QStringLiteral("查    看"), QStringLiteral("删    除")};
  for (int i = 0; i < 3; ++i) {
    pbCommand* b = pbCJkzl->add(i, attachCaptions[i], attachBox);
    b->setObjectName(QStringLiteral("pbCJkzl_%1").arg(i));
    ab->addWidget(b);
  }
  ab->addStretch(1);
  av->addWidget(Fg1, 1);
  av->addLayout(ab);
  Fg1->setMaximumHeight(90);

  pbCDkgh = new ButtonArray(this);
  pbCommand* save = pbCDkgh->add(0, QStringLiteral("保存(&A)"), this);
  save->setObjectName(QStringLiteral("pbCDkgh_0"));
  pbCommand* close = pbCDkgh->add(1, QStringLiteral("关闭(&E)"), this);
  close->setObjectName(QStringLiteral("pbCDkgh_1"));
  for (pbCommand* b : {save, close}) b->setMinimumSize(90, 30);

  auto* root = new QVBoxLayout(this);
  root->addWidget(lblJkdj0);
  root->addWidget(info);
  root->addWidget(planBox, 1);
  root->addWidget(attachBox);
  root->addLayout(RightAlignedButtons({save, close}));
  resize(1000, 700);

  connect(pbCDkdj, &ButtonArray::clicked, this, [this](int i) { pbCDkdj_Click(i); });
  connect(pbCDkgh, &ButtonArray::clicked, this, [this](int i) { pbCDkgh_Click(i); });
  connect(pbCJkzl, &ButtonArray::clicked, this, [this](int i) { pbCJkzl_Click(i); });
}

// Runs on every show, but loaded_ makes the load happen once.
void frmRzdjB::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  Form_Load();
}

// The snapshot is taken last, after the load and both grids, so an untouched window compares equal
// to it in reject().
void frmRzdjB::Form_Load() {
  if (loaded_) return;
  loaded_ = true;
  窗体载入();
  刷新约定();
  刷新附件();
  loadedState_ = editedState();
}

// The base filter's answer is returned, so the press is not swallowed and the box still takes
// focus.
bool frmRzdjB::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress) {
    for (int i : {2, 3})
      if (watched == txtDkdj[i]) txtDkdj_Click(i);
  }
  return QDialog::eventFilter(watched, e);
}

// Filling the term list here does not emit activated, so the end date stays until a term is
// chosen.
void frmRzdjB::setRateKind(int index) {
  comJkzl[1]->setCurrentIndex(index);
  FillTermPresets(comJkzl[2], index == 0);
}

bool frmRzdjB::termToDayAfter() const {
  // An instalment plan, built here or kept, has set 止息日期 to its last due date; a one-time plan
  // leaves the form's 止息日期, a day short of the term with both ends counted.
  const bool planSetEnd = (NewPlan || !EditDocNo.isEmpty()) && IsInstalmentButton(PlanButtonOfName(PlanKind));
  // True only with 首尾计息 checked and an end date the plan did not set; TermEnd and HeldTerm use it
  // to count both ends of the term.
  return Check1->isChecked() && !planSetEnd;
}

void frmRzdjB::showTerm() {
  const bool monthly = comJkzl[1]->currentIndex() != 0;
  // Any rate kind other than the first (日) is treated as monthly.
  ShowTerm(comJkzl[2], PlanCalendar::HeldTerm(dtpDjrq[1]->date(), dtpDjrq[2]->date(), monthly, termToDayAfter()), !monthly);
}

// Resets the window to its defaults through the same handlers a user's choice would run, then
// overlays the stored record when EditDocNo is set.
void frmRzdjB::窗体载入() {
  Guarded(QString(), this, [this] {
    for (int i = 0; i < 3; ++i) dtpDjrq[i]->setDateValue(Clock::today());
    comJkzl[0]->setCurrentIndex(0);
    comJkzl_Click(0);
    setRateKind(0);
    comJkzl[3]->setCurrentIndex(0);
    comJkzl_Click(3);
    comJkzl[4]->setCurrentIndex(0);
    Plan = {};
    NewPlan = false;
    Attachments.clear();
    if (!EditDocNo.isEmpty()) {
      DocNo = EditDocNo;
      lblJkdj0->setText(QStringLiteral("拆借单号：") + DocNo);
      const QueryResult r = Db().query(QStringLiteral("select * from PJ_Cjjl where 单号=?"), {DocNo});
      // A record that no longer exists stops the load with an AppError before any of its boxes are
      // filled.
      if (r.rows.empty()) throw AppError(Err::ObjectNotSet, QStringLiteral("拆借记录%1已不存在。").arg(DocNo));
      auto v = [&r](const char* column) { return r.rows.front().value(r.columns.indexOf(QString::fromUtf8(column))); };
      auto t = [&v](const char* column) { return VariantText(v(column)); };
      dtpDjrq[0]->setDateText(t("登记日期"));
      txtDkdj[2]->setText(t("客户名称"));
      dtpDjrq[1]->setDateText(t("起息日期"));
      dtpDjrq[2]->setDateText(t("止息日期"));
      txtDkdj[0]->setText(t("本金"));
      const QString kind = t("利率类别");
      // Any stored kind other than "日" is taken as monthly, and the term list is refilled for that
      // kind before the stored text is selected.
      setRateKind(kind == QStringLiteral("日") ? 0 : 1);
      SelectComboItemByText(comJkzl[1], kind);
      // Only a stored 1 checks the box; setChecked emits no clicked, so the stored end date is
      // kept as it is.
      Check1->setChecked(VariantNumber(v("首尾计息")) == 1);
      txtDkdj[1]->setText(rateText(VariantNumber(v("利率"))));
      txtDkdj[3]->setText(t("业务经办"));
      txtDkdj[4]->setText(t("提成比例"));
      txtDkdj[5]->setText(t("备注"));
      txtDkdj[6]->setText(rateText(VariantNumber(v("提前支取利率"))));
      SelectComboItemByText(comJkzl[4], t("拆借类别"));
      InvestorId = static_cast<qint32>(VariantNumber(v("客户ID")));
      HandlerDept = t("部门");
      // The stored plan stands until a new one is built.
      PlanKind = t("支付计划");
      DailyRate = VariantNumber(v("日利率"));
      RateFactor = static_cast<int>(VariantNumber(v("利率系数")));
      EarlyDailyRate = VariantNumber(v("提前支取日利率"));
      PrepaidInterest = VariantNumber(v("已付利息"));
      // Taken from the boxes just loaded, so an edit that leaves the terms alone passes the basis
      // check on save without a new plan.
      basis_ = planBasis();
      // The 版本 of the row shown: an edit saved elsewhere after this read makes this window's save stale.
      Version = static_cast<qint64>(VariantNumber(v("版本")));
      Attachments = LoanStore::StoredAttachments(DocNo);
      // The loaded amount and prepaid interest, rounded to cents, let the save tell whether the
      // movements' amounts changed.
      loadedAmount_ = Money::round(terms().本金, 2);
      loadedPrepaid_ = Money::round(PrepaidInterest, 2);
    } else {
      txtDkdj[4]->setText(QStringLiteral("0"));
      // A new record's number is taken now; the save may return another one, which the success
      // message then shows.
      DocNo = NewFinancingNumber();
      lblJkdj0->setText(QStringLiteral("拆借单号：") + DocNo);
    }
    // Runs after the stored dates and rate kind are set, so the term shown matches them.
    showTerm();
  });
}

void frmRzdjB::comJkzl_Click(int index) {
  Guarded(QString(), this, [this, index] {
    const int k = comJkzl[index]->currentIndex();
    // −1 means nothing is selected, for example after an empty list was refilled.
    if (k < 0) return;
    switch (index) {
      case 0: {
        // Worked values: k = 0 gives 0.1 with early 0.075, k = 9 gives 1.0 with early 0.75, and k
        // = 10 gives 2 with early 2, since past the tenth entry both rates are k − 8.
        const double rate = k <= 9 ? (k + 1) * 0.1 : k - 8;
        const double early = k <= 9 ? (k + 1) * 0.075 : k - 8;
        txtDkdj[1]->setText(rateText(rate));
        txtDkdj[6]->setText(rateText(early));
        break;
      }
      case 1:
        // The term list starts again at its first term, and the end date follows it.
        setRateKind(k);
        // Calling case 2 directly sets the end date from the refilled list's first term, as if the
        // user had chosen it.
        comJkzl_Click(2);
        break;
      case 2: {
        const int n = ChosenTerm(comJkzl[2]);
        // A chosen term of n days or months is counted from 起息日; a non-positive n leaves the end
        // date as typed.
        if (n > 0) dtpDjrq[2]->setDateValue(PlanCalendar::TermEnd(dtpDjrq[1]->date(), n, comJkzl[1]->currentIndex() != 0, termToDayAfter()));
        showTerm();
        break;
      }
      case 3:
        // Only the amount box changes; the preset list keeps showing the chosen entry.
        txtDkdj[0]->setText(QString::number(kAmounts[k]));
        break;
      default:
        break;
    }
  });
}

// Checking and then unchecking moves the end date back to where it was.
void frmRzdjB::Check1_Click() {
  // The number of interest days stays: counting both ends, the end moves a day earlier.
  dtpDjrq[2]->setDateValue(dtpDjrq[2]->date().addDays(Check1->isChecked() ? -1 : 1));
}

void frmRzdjB::txtDkdj_Click(int index) {
  Guarded(QString(), this, [this, index] {
    if (index == 2) {
      // The investor changes only when the list is accepted with a positive id; closing it keeps
      // the previous investor and name.
      frmTzr list(this);
      list.PickMode = frmTzr::PickFinancing;
      if (RunModal(&list) == QDialog::Accepted && list.Picked.id > 0) {
        InvestorId = list.Picked.id;
        txtDkdj[2]->setText(list.Picked.name);
        ClearInputMark(txtDkdj[2]);
      }
    } else if (index == 3) {
      if (const auto staff = frmYg::PickStaff(this, 4)) {
        // The department is kept for the document's 部门 and is never shown in a box.
        HandlerDept = staff->Dept;
        txtDkdj[3]->setText(staff->Name);
        ClearInputMark(txtDkdj[3]);
      }
    }
  });
}

// Checks run in a fixed order and the first failing one ends with false, leaving the later boxes
// unchecked.
bool frmRzdjB::validateBoxes() {
  if (!CheckTextLimits(this)) return false;
  if (!ValidateTextInput(txtDkdj[2], QStringLiteral("客户名称"), 0)) return false;
  if (!ValidateTextInput(txtDkdj[0], QStringLiteral("借款金额"), kMoneyInput)) return false;
  if (!ValidateTextInput(txtDkdj[1], QStringLiteral("利率"), kRateInput)) return false;
  if (!ValidateTextInput(txtDkdj[4], QStringLiteral("提成比例"), 1)) return false;
  if (!ValidateTextInput(txtDkdj[3], QStringLiteral("业务经办"), 0)) return false;
  // The early-withdrawal rate may be empty (no deduction) but not anything else.
  if (!txtDkdj[6]->text().isEmpty() && !ValidateTextInput(txtDkdj[6], QStringLiteral("提前支取利率"), kRateInput)) return false;
  // A name in the box is not enough: InvestorId is set only by the picker or the load, and a new
  // record starts at 0.
  if (InvestorId <= 0) {
    MsgBox(QStringLiteral("请先选择投资人！"), Mb::Critical);
    MarkInputInvalid(txtDkdj[2]);
    return false;
  }
  return true;
}

// Reads the boxes afresh on every call, so every caller sees what is typed now; names are trimmed.
FinancingTerms frmRzdjB::terms() const {
  FinancingTerms t;
  // The amount as it will be stored, so the checks judge what the save writes.
  t.本金 = Money::round(Money::valueOf(txtDkdj[0]->text()));
  t.利率 = Money::valueOf(txtDkdj[1]->text());
  t.利率类别 = comJkzl[1]->currentText();
  t.提前支取利率 = Money::valueOf(txtDkdj[6]->text());
  t.提成比例 = Money::valueOf(txtDkdj[4]->text());
  t.首尾计息 = Check1->isChecked();
  t.登记日期 = dtpDjrq[0]->date();
  t.起息日期 = dtpDjrq[1]->date();
  t.止息日期 = dtpDjrq[2]->date();
  t.客户名称 = txtDkdj[2]->text().trimmed();
  t.业务经办 = txtDkdj[3]->text().trimmed();
  return t;
}

// Only the terms a plan depends on are joined, rates to six decimals; the remark, category,
// commission and names are left out, so changing them never asks for a new plan.
QString frmRzdjB::planBasis() const {
  const FinancingTerms t = terms();
  return QStringList{Money::format(t.本金), Money::format(t.利率, QStringLiteral("0.000000")), t.利率类别,
                     Money::format(t.提前支取利率, QStringLiteral("0.000000")), QString::number(t.首尾计息), DateText(t.登记日期),
                     DateText(t.起息日期), DateText(t.止息日期)}
      .join(QLatin1Char('|'));
}

// Boxes are checked before any dialog opens; for an instalment plan, frmrzZfjh receives the rate
// kind, both dates and the 首尾计息 flag.
void frmRzdjB::pbCDkdj_Click(int index) {
  Guarded(QString(), this, [this, index] {
    if (!validateBoxes()) return;
    InstalmentOptions options;
    if (IsInstalmentButton(index)) {
      frmrzZfjh dialog(index, comJkzl[1]->currentIndex(), dtpDjrq[1]->date(), dtpDjrq[2]->date(), Check1->isChecked(), this);
      if (RunModal(&dialog) != QDialog::Accepted || !dialog.Chosen) return;  // closed: the old plan stays
      options = *dialog.Chosen;
    }
    FinancingPlan plan;
    try {
      plan = BuildFinancingPlan(terms(), index, &options);
      // Built before this check, so an input error in the terms is reported even for a record that
      // already has payments; with payments, the stored plan stays.
      if (!EditDocNo.isEmpty() && HasFinancingPayments(DocNo)) {
        MsgBox(QStringLiteral("该单据已有支付记录，不能重新生成计划！"), Mb::Critical);
        return;
      }
    } catch (const FinancingInputError& e) {
      MsgBox(e.message(), Mb::Critical);
      return;
    } catch (const AppError& e) {
      // A failure of the plan build itself carries the build's own hint, without a window.
      ReportRuntimeError(QStringLiteral("请查看您电脑时间短日期是否带有星期参数！"), nullptr, e);
      return;
    }
    // An instalment plan may change the rate kind and the end date; setting the date emits
    // dateChanged, which shows the term again.
    if (IsInstalmentButton(index)) {
      setRateKind(plan.利率类别 == QStringLiteral("日") ? 0 : 1);
      dtpDjrq[2]->setDateValue(plan.止息日期);
    }
    // These fields, not the plan, are what document() writes into the record.
    PlanKind = plan.支付计划;
    PrepaidInterest = plan.已付利息;
    DailyRate = plan.日利率;
    RateFactor = plan.利率系数;
    EarlyDailyRate = plan.提前支取日利率;
    Plan = plan;
    NewPlan = true;
    // Taken after the end date was moved, so the basis matches the boxes shown and the save's
    // basis check passes.
    basis_ = planBasis();
    showTerm();
    刷新约定();
  });
}

// The saved plan is read from the database while editing without a new plan; otherwise the built
// rows are shown, with id 0 and empty payment date and remark because nothing of them is saved
// yet.
void frmRzdjB::刷新约定() {
  Guarded(QString(), this, [this] {
    if (!NewPlan && !EditDocNo.isEmpty()) {
      LoadFinancingPlanGrid(Fg, DocNo);  // the saved plan
      return;
    }
    std::vector<QVariantList> rows;
    for (const FinancingPlanRow& r : Plan.rows)
      rows.push_back({0, r.支付期次, DateText(r.约定支付日期), r.计息天数, r.拆借本金, r.应付本金, r.应付利息, r.已付利息, r.结算状态,
                      QVariant(), QVariant()});
    // Columns 4 to 7 are the money columns.
    LoadPlanGridRows(Fg,
                     {QStringLiteral("编号"), QStringLiteral("期次"), QStringLiteral("约定支付日期"), QStringLiteral("间隔天数"),
                      QStringLiteral("拆借本金"), QStringLiteral("应付本金"), QStringLiteral("应付利息"), QStringLiteral("已付金额"),
                      QStringLiteral("结算状态"), QStringLiteral("支付日期"), QStringLiteral("备注")},
                     rows, QStringLiteral("应付"), {4, 5, 6, 7});
  });
}

void frmRzdjB::刷新附件() {
  Guarded(QString(), this, [this] {
    std::vector<QVariantList> rows;
    // An attachment not yet saved has id 0 and shows "新" in the hidden first column.
    for (const LoanStore::Attachment& a : Attachments) rows.push_back({a.id ? QVariant(a.id) : QVariant(QStringLiteral("新")), a.name, a.type});
    LoadGridFromRows(Fg1, {QStringLiteral("编号"), QStringLiteral("附件名称"), QStringLiteral("文件类型")}, rows, false, QString());
    Fg1->setColHidden(0, true);
  });
}

// Order of the save: outdated document, boxes, plan present, basis unchanged, accounts; any
// refusal returns before the account picker opens.
void frmRzdjB::pbCDkgh_Click(int index) {
  Guarded(QString(), this, [this, index] {
    if (index != 0) {
      reject();
      return;
    }
    // The confirm is the save: a held file met by its reads before the transaction says nothing was saved.
    const DbStepScope writes(DbFailure::Step::Writes);
    // What the boxes cannot mend is said before anything about them, and before the account picker.
    if (const QString outdated = OutdatedFinancingRefusal(document()); !outdated.isEmpty()) {
      MsgBox(outdated, Mb::Critical);
      return;
    }
    if (!validateBoxes()) return;
    // Only a new record needs a built plan; an edit keeps its stored plan.
    if (EditDocNo.isEmpty() && Plan.rows.empty()) {
      MsgBox(QStringLiteral("还没有添加拆借计划！"), Mb::Critical);
      return;
    }
    // The basis is taken at load and at each build, so changing the amount, a rate, 首尾计息 or a date
    // afterwards means the plan no longer fits.
    if (planBasis() != basis_) {
      MsgBox(QStringLiteral("拆借金额、利率或日期已改变，请重新生成支付计划！"), Mb::Critical);
      return;
    }
    // The counterparty of the money coming in is the investor; our side is chosen or left empty.
    LoadInvestorBankInfoById(InvestorId);
    // An edit keeps its movements' accounts unless the user changes them in the picker.
    const bool amountsMoved = Money::round(terms().本金, 2) != loadedAmount_ || Money::round(PrepaidInterest, 2) != loadedPrepaid_;
    const auto chosen =
        frmXjyh::RegistrationAccounts(this, kAccountCallerRegistration, EditDocNo, QStringLiteral("拆借本金收入"), amountsMoved);
    // A closed picker saves nothing and keeps the window open.
    if (!chosen) return;
    accountsChosen_ = *chosen;
    保存单据();
  });
}

// Everything the save writes: the record from the boxes and the fields set by the load or the
// build, the 版本 read at load (0 for a new record), and the plan and attachments.
FinancingDocument frmRzdjB::document() const {
  FinancingDocument doc;
  FinancingRecordInput& in = doc.record;
  in.docNo = EditDocNo;
  in.editing = !EditDocNo.isEmpty();
  in.setTerms(terms());
  in.备注 = txtDkdj[5]->text();
  in.拆借类别 = comJkzl[4]->currentText();
  in.部门 = HandlerDept;
  in.支付计划 = PlanKind;
  in.日利率 = DailyRate;
  in.提前支取日利率 = EarlyDailyRate;
  in.利率系数 = RateFactor;
  in.客户ID = InvestorId;
  doc.version = Version;
  doc.newPlan = NewPlan;
  doc.plan = Plan;
  doc.attachments = Attachments;
  return doc;
}

// Unit separator 0x1f between the parts, so texts holding ordinary separators cannot make two
// different states join the same; the preset lists are left out since they only fill other boxes.
QString frmRzdjB::editedState() const {
  QStringList parts;
  for (const QLineEdit* t : txtDkdj) parts << t->text();
  for (const DateBox* d : dtpDjrq) parts << DateText(d->date());
  parts << comJkzl[1]->currentText() << comJkzl[4]->currentText() << QString::number(Check1->isChecked())
        << QString::number(InvestorId) << QString::number(NewPlan);
  for (const LoanStore::Attachment& a : Attachments) parts << a.path;
  return parts.join(QChar(0x1f));
}

// Only the boxes were checked before the account picker; SaveFinancingDocument may still refuse,
// and a changed document is reported without closing.
void frmRzdjB::保存单据() {
  Guarded(QString(), this, [this] {
    FinancingDocument doc = document();
    doc.accountsChosen = accountsChosen_;
    QString number;
    try {
      number = SaveFinancingDocument(doc);
    } catch (const FinancingInputError& e) {
      MsgBox(e.message(), Mb::Critical);
      return;
    } catch (const AppError& e) {
      // A failure of the plan build itself carries the build's own hint, without a window.
      ReportRuntimeError(QStringLiteral("请查看您电脑时间短日期是否带有星期参数！"), nullptr, e);
      return;
    } catch (const DocumentChanged& e) {
      MsgBox(e.message, Mb::Critical);
      return;
    }
    MsgBox(number == DocNo ? QStringLiteral("保存成功！") : QStringLiteral("保存成功！单号：") + number, Mb::Information);
    DocNo = number;
    lblJkdj0->setText(QStringLiteral("拆借单号：") + DocNo);
    // The window now counts as an edit of the saved number; accept() closes it before the opener
    // refreshes.
    EditDocNo = DocNo;
    accept();
    if (onSaved) onSaved();
  });
}

// A new record without a built plan leaves without a question; a saved one closes through
// accept(), so this path never runs after a save.
void frmRzdjB::reject() {
  // Nothing is written before the save: leaving asks only about what would be lost.
  QString question;
  if (EditDocNo.isEmpty() && NewPlan)
    question = QStringLiteral("有未保存还款计划，是否删除并退出？");
  // A date typed and refused on the way out is lost too.
  else if (!EditDocNo.isEmpty() && (editedState() != loadedState_ || DroppedTypedDate(this)))
    question = QStringLiteral("单据已修改，是否放弃修改并退出？");
  // No is the default: Enter keeps the window and what was typed.
  if (!question.isEmpty() && MsgBox(question, Mb::YesNo + Mb::Question + Mb::DefaultButton2) != Mb::Yes) return;
  // Runs only when the user confirmed leaving or no question was asked.
  LoanStore::DiscardCopies(Attachments);
  QDialog::reject();
}

// An empty path means the file chooser was cancelled; the grid is refreshed even after a failed
// copy.
void frmRzdjB::添加附件(const QString& path) {
  Guarded(QString(), this, [this, &path] {
    if (path.isEmpty()) return;
    QString details;
    if (const QString failure = LoanStore::AddAttachmentCopy(path, &Attachments, &details); !failure.isEmpty())
      MsgBox(failure, Mb::Critical, QString(), details);
    刷新附件();
  });
}

// Index 0 adds, 1 opens, 2 deletes; the grid row is turned into a list index by subtracting the
// fixed rows and checked against Attachments before use.
void frmRzdjB::pbCJkzl_Click(int index) {
  if (index == 0) {
    添加附件(ChooseOpenFile(this, QStringLiteral("选择附件"), QString()));
    return;
  }
  // Opening and deleting an attachment ignore errors, as the record view does.
  try {
    if (!IsGridDataRow(Fg1)) return;
    const int i = Fg1->row() - Fg1->fixedRows();
    if (i < 0 || i >= Attachments.size()) return;
    if (index == 1) {
      OpenWithDesktop(Attachments[i].path);
    } else if (index == 2) {
      // A copy no save recorded goes now; a stored one goes with the save.
      LoanStore::DiscardCopies({Attachments[i]});
      Attachments.removeAt(i);
      刷新附件();
    }
  } catch (const AppError&) {
  }
}
