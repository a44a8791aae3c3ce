/*
 * A modal loan-registration dialog. It gathers the borrower, personal and company guarantors,
 * attachments and the loan's terms, builds a repayment plan and saves all of it as one document.
 * Form_Load fills the boxes either from a stored PJ_Dkjl row (when EditDocNo is set) or with a new
 * number and today's dates, and then records editedState so that leaving can tell what changed.
 * Plan buttons check the input and refuse a rebuild once repayments exist. They then either build
 * a plan at once or first open the instalment dialog, and applyPlan records the terms the plan was
 * built from. Saving checks staleness, the fields and that the terms still match the plan, then
 * asks for accounts and hands a LoanDocument to LoanStore. done() asks before unsaved work is lost
 * and discards attachment copies when the window leaves without a save.
 */
#include "loans/frmDkdjB.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/data/DataAccess.h"
#include "app/services/DocumentClaim.h"
#include "app/services/ErrorReport.h"
#include "app/services/GridHelpers.h"
#include "app/services/Ledger.h"
#include "app/services/PlanCalendar.h"
#include "app/services/SettingsList.h"
#include "app/services/TextLimits.h"
#include "control/pbCommand.h"
#include "loans/LoanPresets.h"
#include "loans/LoanStore.h"
#include "loans/PlanGrid.h"
#include "loans/frmDkJh.h"
#include "loans/frmXjyh.h"
#include "parties/frmKhgr.h"
#include "parties/frmKhgs.h"
#include "parties/frmYg.h"
#include "platform/Buttons.h"
#include "platform/Clock.h"
#include "platform/DateBox.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/Money.h"
#include "platform/TextStart.h"

using namespace LoanCalc;

namespace {
// The first customer kind. Code below treats cmbJkkh[0] index 0 as a person by testing the index,
// not this text.
const QString kPerson = QStringLiteral("个人");
// Tooltip for the rate, term and amount preset combos; picking a preset only fills the boxes, and
// those boxes are what the checks and the save read.
const QString kPresetHint = QStringLiteral("仅作快捷辅助，以后面的实际数值为准。");

// Fills the occupation combo in this order; loading a borrower selects among these items by text.
const char* const kOccupations[] = {"管理人员", "技术人员", "职员", "农民", "军人", "无业人员", "学生", "个体户", "其他"};

// Inverse of ButtonOfMethod over methods 1 to 5: if ButtonOfMethod(3) equals button, this returns
// 3; if no method maps to the button it returns 0.
int methodOfButton(int button) {
  for (int m = 1; m <= 5; ++m)
    if (ButtonOfMethod(m) == button) return m;
  return 0;
}

// 检查输入 without the checks of a plan's dates and periods.
constexpr int kFieldsOnly = -1;

// Formats a rate with the pattern 0.0000, so a rate of 0.1 is shown with four decimals.
QString rateText(double v) { return Money::format(v, QStringLiteral("0.0000")); }
}  // namespace

// An empty document number is what sends 窗体载入 down the new-registration path.
bool frmDkdjB::OpenNew(QWidget* owner, const SavedCallback& afterSave) { return OpenExisting(owner, QString(), afterSave); }

// The dialog lives on the stack for the modal run. Form_Load runs before RunModal, so showEvent
// finds loaded_ set and does not load a second time. The return value is Saved, which 窗体载入 clears
// and 保存单据 sets only after a successful save.
bool frmDkdjB::OpenExisting(QWidget* owner, const QString& docNo, const SavedCallback& afterSave) {
  frmDkdjB w(owner);
  w.EditDocNo = docNo;
  w.AfterSave = afterSave;
  w.Form_Load();
  RunModal(&w);
  return w.Saved;
}

// Builds the widgets, layouts and connections only; no data is read until Form_Load.
frmDkdjB::frmDkdjB(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmDkdjB"));
  setWindowTitle(QStringLiteral("贷款登记"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);

  lblJkdj = new QLabel(QStringLiteral("借贷单号："), this);
  lblJkdj->setObjectName(QStringLiteral("lblJkdj_0"));
  QFont big = lblJkdj->font();
  big.setBold(true);
  // Bold, at 1.2 times the default point size.
  big.setPointSizeF(big.pointSizeF() * 1.2);
  lblJkdj->setFont(big);

  // ---- the borrower and the parties around the loan
  SSTab1 = new QTabWidget(this);
  SSTab1->setObjectName(QStringLiteral("SSTab1"));
  // One button array serves the borrower picker (index 5) and the buttons of the three grid pages
  // (0, 2, 6, 7 for parties and 1, 3, 4 for attachments); pbCJkzl_Click dispatches on these
  // indices.
  pbCJkzl = new ButtonArray(this);

  auto* borrower = new QWidget;
  auto* bl = new QGridLayout(borrower);
  for (int i = 0; i < 2; ++i) {
    cmbJkkh[i] = new QComboBox(borrower);
    cmbJkkh[i]->setObjectName(QStringLiteral("cmbJkkh_%1").arg(i));
  }
  // Index 0 means a person and index 1 a company; the customer table, the picker mode and the
  // freeze check are all chosen by this index.
  cmbJkkh[0]->addItems({kPerson, QStringLiteral("企业")});
  for (const char* o : kOccupations) cmbJkkh[1]->addItem(QString::fromUtf8(o));
  const QStringList partyCaptions = {QStringLiteral("名称"), QStringLiteral("证件号码"), QStringLiteral("手机"),
                                     QStringLiteral("联系地址"), QStringLiteral("银行账号")};
  for (int i = 0; i < 5; ++i) {
    txtJkkh[i] = new QLineEdit(borrower);
    txtJkkh[i]->setObjectName(QStringLiteral("txtJkkh_%1").arg(i));
    // Read-only because the borrower's data come only from 取客户资料 after a pick, so the text always
    // belongs to CustomerId.
    txtJkkh[i]->setReadOnly(true);
    ShowTextStart(txtJkkh[i]);
  }
  FitIdentityNumber(txtJkkh[1]);
  // With the event filter, a left click on the name box opens the borrower picker just as button 5
  // does.
  txtJkkh[0]->installEventFilter(this);
  txtJkkh[0]->setPlaceholderText(QStringLiteral("点击选择借款客户"));
  pbCommand* pick = pbCJkzl->add(5, QStringLiteral("..."), borrower);
  pick->setObjectName(QStringLiteral("pbCJkzl_5"));
  pick->setToolTip(QStringLiteral("选择借款客户"));
  pick->setFixedWidth(36);
  bl->addWidget(new QLabel(QStringLiteral("客户类别")), 0, 0);
  bl->addWidget(cmbJkkh[0], 0, 1);
  bl->addWidget(new QLabel(QStringLiteral("职业")), 0, 2);
  bl->addWidget(cmbJkkh[1], 0, 3, 1, 2);
  bl->addWidget(new QLabel(partyCaptions[0]), 1, 0);
  bl->addWidget(txtJkkh[0], 1, 1, 1, 3);
  bl->addWidget(pick, 1, 4);
  bl->addWidget(new QLabel(partyCaptions[1]), 2, 0);
  bl->addWidget(txtJkkh[1], 2, 1);
  bl->addWidget(new QLabel(partyCaptions[2]), 2, 2);
  bl->addWidget(txtJkkh[2], 2, 3, 1, 2);
  bl->addWidget(new QLabel(partyCaptions[3]), 3, 0);
  bl->addWidget(txtJkkh[3], 3, 1, 1, 4);
  bl->addWidget(new QLabel(partyCaptions[4]), 4, 0);
  bl->addWidget(txtJkkh[4], 4, 1, 1, 4);
  bl->setColumnStretch(1, 1);
  bl->setColumnStretch(3, 1);
  bl->setRowStretch(5, 1);
  SSTab1->addTab(borrower, QStringLiteral("贷款人"));

  // Builds a page holding a grid and a column of buttons registered in pbCJkzl under the given
  // indices. The grid is assigned through the reference, so Fg2, Fg3 and Fg1 are set by these
  // calls.
  auto gridPage = [this](Grid*& grid, const QString& name, std::initializer_list<std::pair<int, const char*>> buttons) {
    auto* page = new QWidget;
    auto* l = new QHBoxLayout(page);
    grid = new Grid(page);
    grid->setObjectName(name);
    ApplyGridLook(grid);
    l->addWidget(grid, 1);
    auto* col = new QVBoxLayout;
    for (const auto& [index, caption] : buttons) {
      pbCommand* b = pbCJkzl->add(index, QString::fromUtf8(caption), page);
      b->setObjectName(QStringLiteral("pbCJkzl_%1").arg(index));
      b->setMinimumSize(90, 28);
      col->addWidget(b);
    }
    col->addStretch(1);
    l->addLayout(col);
    return page;
  };
  // Buttons 0 and 2 add and delete personal guarantors, 6 and 7 do the same for companies (154),
  // and 1, 3 and 4 add, open and delete attachments (155).
  SSTab1->addTab(gridPage(Fg2, QStringLiteral("Fg2"), {{0, "增加"}, {2, "删除"}}), QStringLiteral("个人担保"));
  SSTab1->addTab(gridPage(Fg3, QStringLiteral("Fg3"), {{6, "增加"}, {7, "删除"}}), QStringLiteral("企业担保"));
  SSTab1->addTab(gridPage(Fg1, QStringLiteral("Fg1"), {{1, "新增文档"}, {3, "查    看"}, {4, "删    除"}}), QStringLiteral("相关附件"));

  // ---- the loan's terms
  auto* terms = new QGroupBox(QStringLiteral("借款信息"), this);
  terms->setObjectName(QStringLiteral("FrameTerms"));
  auto* tl = new QGridLayout(terms);
  const QStringList dateCaptions = {QStringLiteral("登记日期"), QStringLiteral("起 息 日"), QStringLiteral("止 息 日")};
  for (int i = 0; i < 3; ++i) {
    dtpDjrq[i] = new DateBox(terms);
    dtpDjrq[i]->setObjectName(QStringLiteral("dtpDjrq_%1").arg(i));
  }
  for (int i = 0; i < 4; ++i) {
    comJkzl[i] = new QComboBox(terms);
    comJkzl[i]->setObjectName(QStringLiteral("comJkzl_%1").arg(i));
  }
  FillRatePresets(comJkzl[0]);
  // Index 0 is the daily rate type; fillTermList, showTerm and the plan dialog all read the index,
  // not the text.
  comJkzl[1]->addItems({kDaily, kMonthly});
  FillAmountPresets(comJkzl[3]);
  for (int i : {0, 2, 3}) comJkzl[i]->setToolTip(kPresetHint);
  const QStringList fieldCaptions = {QStringLiteral("借款金额"), QStringLiteral("利率"),     QStringLiteral("逾期利率"),
                                     QStringLiteral("贷款用途"), QStringLiteral("所属行业"), QStringLiteral("抵押资产"),
                                     QStringLiteral("业务经办"), QStringLiteral("备注")};
  for (int i = 0; i < 8; ++i) {
    txtDkdj[i] = new QLineEdit(terms);
    txtDkdj[i]->setObjectName(QStringLiteral("txtDkdj_%1").arg(i));
    QLineEdit* box = txtDkdj[i];
    // Typing into a box clears the invalid mark that markBox may have set on it during a failed
    // check.
    connect(box, &QLineEdit::textEdited, box, [box] { ClearInputMark(box); });
  }
  MakeMoneyBox(txtDkdj[0], QStringLiteral("借款金额"));
  for (int i = 1; i < 3; ++i) MakeAmountBox(txtDkdj[i]);
  // Boxes 3 to 7 are limited by LimitTextBox against the PJ_Dkjl table, using their captions.
  for (int i = 3; i < 8; ++i) LimitTextBox(txtDkdj[i], QStringLiteral("PJ_Dkjl"), fieldCaptions[i], fieldCaptions[i]);
  // A left click on 业务经办 opens the staff picker, which also sets BusinessDept.
  txtDkdj[6]->installEventFilter(this);
  txtDkdj[6]->setPlaceholderText(QStringLiteral("点击选择员工"));
  Check1 = new QCheckBox(QStringLiteral("首尾计息"), terms);
  Check1->setObjectName(QStringLiteral("Check1"));
  // Toggling this box moves 止息日期 by a day in Check1_Click.
  Check1->setToolTip(QStringLiteral("选择该项，则今日借，明日还，将计算为2个计息日。"));

  auto label = [terms](const QString& text) {
    auto* l = new QLabel(text, terms);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
  };
  tl->addWidget(label(dateCaptions[0]), 0, 0);
  tl->addWidget(dtpDjrq[0], 0, 1);
  tl->addWidget(label(fieldCaptions[0]), 0, 2);
  tl->addWidget(txtDkdj[0], 0, 3);
  tl->addWidget(comJkzl[3], 0, 4);
  tl->addWidget(label(dateCaptions[1]), 1, 0);
  tl->addWidget(dtpDjrq[1], 1, 1);
  tl->addWidget(label(fieldCaptions[1]), 1, 2);
  tl->addWidget(txtDkdj[1], 1, 3);
  tl->addWidget(comJkzl[0], 1, 4);
  tl->addWidget(label(dateCaptions[2]), 2, 0);
  tl->addWidget(dtpDjrq[2], 2, 1);
  tl->addWidget(label(fieldCaptions[2]), 2, 2);
  tl->addWidget(txtDkdj[2], 2, 3);
  tl->addWidget(Check1, 2, 4);
  tl->addWidget(label(QStringLiteral("期限")), 3, 0);
  tl->addWidget(comJkzl[2], 3, 1);
  tl->addWidget(label(QStringLiteral("利率类别")), 3, 2);
  tl->addWidget(comJkzl[1], 3, 3);
  for (int i = 3; i <= 6; ++i) {
    // For i = 3 to 6 this gives (row 4, col 0), (4, 2), (5, 0) and (5, 2); a box placed in column
    // 3 spans two columns so it reaches the right edge.
    const int row = 4 + (i - 3) / 2, col = ((i - 3) % 2) * 2;
    tl->addWidget(label(fieldCaptions[i]), row, col);
    tl->addWidget(txtDkdj[i], row, col + 1, 1, col == 2 ? 2 : 1);
  }
  tl->addWidget(label(fieldCaptions[7]), 6, 0);
  tl->addWidget(txtDkdj[7], 6, 1, 1, 4);
  tl->setColumnStretch(1, 1);
  tl->setColumnStretch(3, 1);

  // ---- the plan
  auto* planButtons = new QGroupBox(QStringLiteral("设置还款计划"), this);
  planButtons->setObjectName(QStringLiteral("FramePlanButtons"));
  auto* pbl = new QGridLayout(planButtons);
  pbCDkdj = new ButtonArray(this);
  // Eight plan buttons in two rows of four; a button's index is the button number that
  // pbCDkdj_Click, IsInstalment and BuildPlan receive.
  for (int i = 0; i < 8; ++i) {
    pbCommand* b = pbCDkdj->add(i, ButtonCaption(i), planButtons);
    b->setObjectName(QStringLiteral("pbCDkdj_%1").arg(i));
    b->setMinimumSize(110, 30);
    pbl->addWidget(b, i / 4, i % 4);
  }
  auto* planFrame = new QGroupBox(QStringLiteral("还款计划"), this);
  planFrame->setObjectName(QStringLiteral("FramePlan"));
  auto* pfl = new QVBoxLayout(planFrame);
  Fg = new Grid(planFrame);
  Fg->setObjectName(QStringLiteral("Fg"));
  ApplyGridLook(Fg);
  pfl->addWidget(Fg);

  pbCDkgh = new ButtonArray(this);
  // Index 0 saves and index 1 closes, as pbCDkgh_Click expects.
  pbCommand* save = pbCDkgh->add(0, QStringLiteral("保存(&A)"), this);
  save->setObjectName(QStringLiteral("pbCDkgh_0"));
  pbCommand* close = pbCDkgh->add(1, QStringLiteral("关闭(&E)"), this);
  close->setObjectName(QStringLiteral("pbCDkgh_1"));
  for (pbCommand* b : {save, close}) b->setMinimumSize(100, 32);

  auto* left = new QVBoxLayout;
  left->addWidget(SSTab1, 1);
  left->addWidget(terms);
  auto* right = new QVBoxLayout;
  right->addWidget(planButtons);
  right->addWidget(planFrame, 1);
  auto* body = new QHBoxLayout;
  body->addLayout(left, 5);
  body->addLayout(right, 6);
  auto* root = new QVBoxLayout(this);
  root->addWidget(lblJkdj);
  root->addLayout(body, 1);
  root->addLayout(RightAlignedButtons({save, close}));
  root->setContentsMargins(10, 8, 10, 10);
  resize(1180, 680);

  // QComboBox::activated fires only on a user's choice, so setting the indexes in code during a
  // load does not run these handlers.
  for (int i = 0; i < 4; ++i) connect(comJkzl[i], &QComboBox::activated, this, [this, i] { comJkzl_Click(i); });
  connect(cmbJkkh[0], &QComboBox::activated, this, [this] { cmbJkkh_Click(0); });
  connect(Check1, &QCheckBox::clicked, this, [this] { Check1_Click(); });
  // 期限 follows the dates; showing it never moves them.
  for (int i : {1, 2}) connect(dtpDjrq[i], &QDateEdit::dateChanged, this, [this] { showTerm(); });
  connect(pbCJkzl, &ButtonArray::clicked, this, [this](int i) { pbCJkzl_Click(i); });
  connect(pbCDkdj, &ButtonArray::clicked, this, [this](int i) { pbCDkdj_Click(i); });
  connect(pbCDkgh, &ButtonArray::clicked, this, [this](int i) { pbCDkgh_Click(i); });
}

// ---- loading

void frmDkdjB::showEvent(QShowEvent* e) {
  // The load runs only once; OpenExisting has usually done it before the dialog is shown.
  QDialog::showEvent(e);
  if (!loaded_) Form_Load();
}

void frmDkdjB::Form_Load() {
  // Set before the body, so a load that fails inside Guarded is not retried on the next show.
  loaded_ = true;
  Guarded(QString(), this, [this] {
    窗体载入();
    // Runs after 窗体载入 because it reads NewPlan, EditDocNo and 单号, which 窗体载入 sets; the state
    // snapshot comes last, so it holds the values every load step has written.
    刷新约定();
    刷新附件();
    loadedState_ = editedState();
  });
}

void frmDkdjB::fillTermList() {
  // The term presets are filled for the daily rate type when comJkzl[1] is at index 0.
  FillTermPresets(comJkzl[2], comJkzl[1]->currentIndex() == 0);
}

void frmDkdjB::setRateTypeIndex(int index) {
  // Changes the rate type and refills the terms without the combo's signals. Unlike
  // comJkzl_Click(1), this leaves 止息日期 where it is.
  QSignalBlocker block(comJkzl[1]);
  comJkzl[1]->setCurrentIndex(index);
  fillTermList();
}

// Resets the plan state and then fills the form either from the stored row or as a blank new
// document. Both paths restore the combos' and Check1's signals, including the path that throws.
void frmDkdjB::窗体载入() {
  Saved = false;
  for (QComboBox* c : comJkzl) c->blockSignals(true);
  Check1->blockSignals(true);
  comJkzl[0]->setCurrentIndex(0);
  comJkzl[3]->setCurrentIndex(0);
  // An empty Plan and a false NewPlan make 刷新约定 show the stored plan for an edit.
  Plan = {};
  NewPlan = false;
  if (!EditDocNo.isEmpty()) {
    单号 = EditDocNo;
    lblJkdj->setText(QStringLiteral("借贷单号：") + 单号);
    OpenMainQuery(QStringLiteral("select * from PJ_Dkjl where 单号=?"), {单号});
    // A missing row unblocks the signals before throwing, so the window is not left with muted
    // combos.
    if (gMainRecordset.isNothing() || gMainRecordset.Eof()) {
      CloseRecordset(gMainRecordset);
      for (QComboBox* c : comJkzl) c->blockSignals(false);
      Check1->blockSignals(false);
      throw AppError(Err::NoCurrentRecord, QStringLiteral("借贷单据") + 单号 + QStringLiteral("已不存在。"));
    }
    Recordset& rs = gMainRecordset;
    dtpDjrq[0]->setDateText(rs.text(QStringLiteral("登记日期")));
    SelectComboItemByText(cmbJkkh[0], rs.text(QStringLiteral("客户性质")));
    txtJkkh[0]->setText(rs.text(QStringLiteral("客户名称")));
    dtpDjrq[1]->setDateText(rs.text(QStringLiteral("起息日期")));
    txtDkdj[0]->setText(Money::format(rs.number(QStringLiteral("本金")), QStringLiteral("0.00")));
    // The rate type comes first because fillTermList reads its index.
    SelectComboItemByText(comJkzl[1], rs.text(QStringLiteral("利率类别")));
    fillTermList();
    Check1->setChecked(rs.integer(QStringLiteral("首尾计息")) == 1);
    // The stored end date, after the boxes whose clicks would move it.
    dtpDjrq[2]->setDateText(rs.text(QStringLiteral("止息日期")));
    txtDkdj[1]->setText(rateText(rs.number(QStringLiteral("利率"))));
    txtDkdj[2]->setText(rateText(rs.number(QStringLiteral("逾期利率"))));
    const QStringList cols = {QStringLiteral("贷款用途"), QStringLiteral("所属行业"), QStringLiteral("抵押资产"), QStringLiteral("业务经办"),
                              QStringLiteral("备注")};
    for (int i = 0; i < cols.size(); ++i) txtDkdj[3 + i]->setText(rs.text(cols[i]));
    CustomerId = static_cast<qint32>(rs.integer(QStringLiteral("客户ID")));
    // These id lists drive the guarantor grids that 保证人 and 企业担保 load at the end.
    GuarantorIds = LoanStore::ParseIdList(rs.text(QStringLiteral("保证人")));
    CompanyIds = LoanStore::ParseIdList(rs.text(QStringLiteral("担保企业")));
    BusinessDept = rs.text(QStringLiteral("部门"));
    // What an edit saves again unless a plan button builds anew.
    还款计划 = rs.text(QStringLiteral("还款计划"));
    // Values worked out when the plan was built; document() writes them back unchanged, except the
    // overdue daily rate, which it derives again.
    Working.dailyRate = rs.number(QStringLiteral("日利率"));
    Working.factor = static_cast<int>(rs.integer(QStringLiteral("利率系数")));
    Working.overdueDailyRate = rs.number(QStringLiteral("逾期日利率"));
    Working.days = static_cast<int>(rs.integer(QStringLiteral("计息天数")));
    Working.interest = rs.number(QStringLiteral("利息"));
    // The 版本 of the row shown: an edit saved elsewhere after this read makes this window's save stale.
    Version = rs.integer(QStringLiteral("版本"));
    CloseRecordset(gMainRecordset);
    // The interest the kept plan took at registration, as its rows hold it.
    PrepaidInterest = LoanStore::StoredPrepaid(单号);
    Attachments = LoanStore::StoredAttachments(单号);
    // Refreshes the borrower boxes from the customer table without the freeze check; if the
    // customer row exists, its name replaces the one read from the loan row.
    取客户资料(false);
    // The kept plan counts as built from the stored terms, so termsMatchPlan can notice a later
    // edit of those terms.
    planTerms_ = Terms();
    // Kept at two decimals for the save, which tells the account picker whether the amount or
    // prepaid interest moved.
    loadedAmount_ = Money::round(Terms().amount, 2);
    loadedPrepaid_ = Money::round(PrepaidInterest, 2);
  } else {
    单号 = LoanStore::NewLoanNumber();
    lblJkdj->setText(QStringLiteral("借贷单号：") + 单号);
    GuarantorIds.clear();
    CompanyIds.clear();
    PickedPartyId = 0;
    CustomerId = 0;
    还款计划.clear();
    PrepaidInterest = 0;
    Working = {};
    // Without recorded terms, termsMatchPlan returns true and leaves it to the save to object to a
    // missing plan.
    planTerms_.reset();
    Attachments.clear();
    for (int i = 0; i <= 6; ++i) txtDkdj[i]->clear();
    for (QLineEdit* t : txtJkkh) t->clear();
    const QDate today = Clock::today();
    // A new document starts with the registration, start and end dates all set to today.
    for (DateBox* d : dtpDjrq) d->setDateValue(today);
    comJkzl[1]->setCurrentIndex(0);
    fillTermList();
    cmbJkkh[0]->setCurrentIndex(0);
    cmbJkkh[1]->setCurrentIndex(0);
    Check1->setChecked(false);
    // The presets' first items: 一厘 and 五万.
    comJkzl_Click(0);
    comJkzl_Click(3);
  }
  // Signals come back only after every box holds its loaded value, so no handler sees a
  // half-filled form.
  for (QComboBox* c : comJkzl) c->blockSignals(false);
  Check1->blockSignals(false);
  // The party grids are filled last, after CustomerId and the customer kind are known, because
  // reloadPartyGrid uses both.
  showTerm();
  保证人();
  企业担保();
}

// Fills the borrower boxes from the customer table chosen by the kind combo. It returns false when
// no customer is set, when the check finds a freeze, or when the row is missing, and in each of
// these cases the boxes are left untouched.
bool frmDkdjB::取客户资料(bool check) {
  if (CustomerId == 0) return false;
  const bool person = cmbJkkh[0]->currentIndex() == 0;
  if (check) {
    const LoanStore::Freeze f = LoanStore::BorrowerFreeze(person, CustomerId, 单号);
    if (f != LoanStore::Freeze::None) {
      MsgBox(LoanStore::FreezeMessage(f), Mb::Critical);
      return false;
    }
  }
  if (person)
    OpenMainQuery(QStringLiteral("select * from PJ_Kehu where 编号= ?"), {CustomerId});
  else
    OpenMainQuery(QStringLiteral("select * from PJ_Kehu_Gs where 编号= ?"), {CustomerId});
  if (gMainRecordset.isNothing() || gMainRecordset.Eof()) {
    CloseRecordset(gMainRecordset);
    return false;
  }
  const Recordset& rs = gMainRecordset;
  // Read in order into name, identity number, mobile, address and bank account, matching the
  // captions of txtJkkh.
  const QStringList cols = person ? QStringList{QStringLiteral("姓名"), QStringLiteral("身份证号"), QStringLiteral("手机"),
                                                QStringLiteral("家庭住址"), QStringLiteral("银行帐号")}
                                  : QStringList{QStringLiteral("公司名称"), QStringLiteral("营业执照注册号"), QStringLiteral("手机"),
                                                QStringLiteral("住所地"), QStringLiteral("银行帐号")};
  for (int i = 0; i < 5; ++i) {
    txtJkkh[i]->setText(rs.text(cols[i]));
    ClearInputMark(txtJkkh[i]);
  }
  // A person's occupation, or a company's legal representative's title, selects the occupation
  // combo by text.
  SelectComboItemByText(cmbJkkh[1], rs.text(person ? QStringLiteral("职业") : QStringLiteral("法人职务")));
  CloseRecordset(gMainRecordset);
  return true;
}

// First applies a pending pick to the id list, then loads that list's customers into Fg2 or Fg3.
void frmDkdjB::reloadPartyGrid(bool company) {
  QList<qint32>& ids = company ? CompanyIds : GuarantorIds;
  if (PickedPartyId != 0) {
    // The borrower is refused as their own guarantor, an id already listed is ignored, and a new
    // id goes to the front of the list.
    if (LoanStore::IsOwnGuarantor(cmbJkkh[0]->currentIndex() == 0, CustomerId, company, PickedPartyId))
      MsgBox(LoanStore::OwnGuarantorMessage(), Mb::Critical);
    else if (!ids.contains(PickedPartyId))
      ids.prepend(PickedPartyId);
    // Cleared in every case, so a later reload does not apply the same pick again.
    PickedPartyId = 0;
  }
  const QString select = company ? QStringLiteral("select 编号,公司名称,法人姓名,营业执照注册号,手机,住所地 from PJ_Kehu_Gs where ")
                                 : QStringLiteral("select 编号,姓名,性别,身份证号,手机,家庭住址 from PJ_Kehu where ");
  QVariantList params;
  QString sql;
  // An empty list still runs a query, so the grid gets its columns from the result.
  if (ids.isEmpty()) {
    sql = select + QStringLiteral("编号=0");
  } else {
    // One placeholder per id: ids {7, 3} give "编号 in (?,?)" with the parameters 7 and 3.
    QStringList marks;
    for (qint32 id : ids) {
      marks << QStringLiteral("?");
      params << id;
    }
    sql = select + QStringLiteral("编号 in (") + marks.join(QLatin1Char(',')) + QStringLiteral(")");
  }
  const QueryResult found = Db().query(sql, params);
  std::vector<QVariantList> rows = found.rows;
  // A party deleted since the loan named it stays listed, so that it can be seen and removed.
  for (qint32 id : ids) {
    const bool present = std::any_of(found.rows.begin(), found.rows.end(),
                                     [id](const QVariantList& r) { return static_cast<qint32>(VariantNumber(r.value(0))) == id; });
    // The row has six values to match the select's six columns; only the id and the marker are
    // filled.
    if (!present) rows.push_back({id, QStringLiteral("（已删除）"), QVariant(), QVariant(), QVariant(), QVariant()});
  }
  Grid* grid = company ? Fg3 : Fg2;
  // Rows keep the query's order, with placeholder rows for missing customers after them; this is
  // not necessarily the order of the id list.
  LoadGridFromRows(grid, found.columns, rows, false, QString());
  // Column 0 holds the 编号 that the delete buttons and listedNames read back.
  grid->setColHidden(0, false);
}

// Maps each listed 编号 to the name shown in column 1, reading the rows below the fixed rows,
// placeholders for deleted customers included; document() sends these names with the save.
QMap<qint32, QString> frmDkdjB::listedNames(bool company) const {
  QMap<qint32, QString> names;
  const Grid* grid = company ? Fg3 : Fg2;
  for (int r = grid->fixedRows(); r < grid->rows(); ++r) names.insert(grid->textMatrix(r, 0).toInt(), grid->textMatrix(r, 1));
  return names;
}

void frmDkdjB::保证人() { reloadPartyGrid(false); }
void frmDkdjB::企业担保() { reloadPartyGrid(true); }

// Shows the stored plan from PJ_Hdjh for an edit that has not built a new plan; otherwise it shows
// the rows of the in-memory Plan.
void frmDkdjB::刷新约定() {
  static const QStringList columns = {QStringLiteral("编号"),   QStringLiteral("期次"),     QStringLiteral("约定归还日期"),
                                      QStringLiteral("间隔天数"), QStringLiteral("贷款本金"), QStringLiteral("应还本金"),
                                      QStringLiteral("应还利息"), QStringLiteral("已还金额"), QStringLiteral("归还状态"),
                                      QStringLiteral("延期利息"), QStringLiteral("逾期手续费"), QStringLiteral("归还日期"),
                                      QStringLiteral("备注")};
  if (!NewPlan && !EditDocNo.isEmpty()) {
    // The saved plan, as stored.
    LoadPlanGrid(Fg,
                 QStringLiteral("select 编号,(还贷期次) as 期次,约定归还日期,(计息天数) as  间隔天数,贷款本金,应还本金,应还利息,"
                                "(已还本金+已还利息)as 已还金额,归还状态,延期利息,逾期手续费,归还日期,备注 from PJ_Hdjh where 单号=? "
                                "order by 还贷期次,编号"),
                 {单号}, QStringLiteral("应还"), {4, 5, 6, 7, 9});
    return;
  }
  std::vector<QVariantList> rows;
  for (const PlanRow& r : Plan.rows)
    rows.push_back({0, r.period, DateText(r.due), r.days, r.principalBase, r.principalDue, r.interestDue, r.paidPrincipal + r.paidInterest,
                    r.status, 0.0, 0.0, QVariant(), QVariant()});
  LoadPlanGridRows(Fg, columns, rows, QStringLiteral("应还"), {4, 5, 6, 7, 9});
}

// The grid rows follow the order of Attachments, which currentAttachment depends on.
void frmDkdjB::刷新附件() {
  std::vector<QVariantList> rows;
  // A copy not saved yet has no 编号; its row shows "新".
  for (const LoanStore::Attachment& a : Attachments) rows.push_back({a.id ? QVariant(a.id) : QVariant(QStringLiteral("新")), a.name, a.type});
  LoadGridFromRows(Fg1, {QStringLiteral("编号"), QStringLiteral("附件名称"), QStringLiteral("文件类型")}, rows, false, QString());
}

void frmDkdjB::添加附件(const QString& path) {
  // An empty path, such as a cancelled file dialog, changes nothing.
  if (path.isEmpty()) return;
  QString details;
  if (const QString failure = LoanStore::AddAttachmentCopy(path, &Attachments, &details); !failure.isEmpty())
    MsgBox(failure, Mb::Critical, QString(), details);
  // Refreshed even after a failure, so the grid matches Attachments either way.
  刷新附件();
}

// ---- presets and boxes

void frmDkdjB::comJkzl_Click(int index) {
  Guarded(QString(), this, [this, index] {
    switch (index) {
      case 0: {
        const int k = comJkzl[0]->currentIndex();
        // Index -1 means no item is chosen, so the boxes keep their text.
        if (k < 0) return;
        // Items 0 to 9 give 0.1 to 1.0 in steps of 0.1, and later items give whole numbers: k = 10
        // gives 2 and k = 11 gives 3. The overdue rate is 1.5 times the rate, so k = 10 gives 3.
        const double rate = k <= 9 ? (k + 1) * 0.1 : k - 8;
        txtDkdj[1]->setText(rateText(rate));
        txtDkdj[2]->setText(rateText(rate * 1.5));
        ClearInputMark(txtDkdj[1]);
        ClearInputMark(txtDkdj[2]);
        break;
      }
      // A new rate type refills the terms and applies the chosen term again, which moves 止息日期 to
      // match the new unit.
      case 1:
        fillTermList();
        comJkzl_Click(2);
        break;
      case 2: {
        // When no positive term is chosen, 止息日期 stays as it is and only the shown term is
        // refreshed.
        const int n = ChosenTerm(comJkzl[2]);
        if (n > 0) dtpDjrq[2]->setDateValue(PlanCalendar::TermEnd(dtpDjrq[1]->date(), n, comJkzl[1]->currentIndex() != 0, termToDayAfter()));
        showTerm();
        break;
      }
      case 3: {
        const int k = comJkzl[3]->currentIndex();
        // When the preset has no value the amount text is kept, but its mark is still cleared.
        if (const QString amount = AmountPresetValue(k); !amount.isEmpty()) txtDkdj[0]->setText(amount);
        ClearInputMark(txtDkdj[0]);
        break;
      }
      default:
        break;
    }
  });
}

void frmDkdjB::cmbJkkh_Click(int index) {
  // Only the customer-kind combo is handled; activated fires even when the same kind is chosen
  // again, so that also clears the borrower.
  if (index != 0) return;
  // Another kind of borrower: the one picked before is of the other kind.
  CustomerId = 0;
  for (QLineEdit* t : txtJkkh) t->clear();
}

bool frmDkdjB::termToDayAfter() const {
  // An instalment plan, built here or kept, has set 止息日期 to its last due date; a one-time plan
  // leaves the form's 止息日期, a day short of the term with both ends counted.
  const bool planSetEnd = (NewPlan || !EditDocNo.isEmpty()) && IsInstalment(ButtonOfPlanName(还款计划));
  return Check1->isChecked() && !planSetEnd;
}

// Shows in 期限 the term HeldTerm derives from 起息日 and 止息日, using the rate type's unit and the same
// day-after rule that comJkzl_Click(2) passes to TermEnd.
void frmDkdjB::showTerm() {
  const bool monthly = comJkzl[1]->currentIndex() != 0;
  ShowTerm(comJkzl[2], PlanCalendar::HeldTerm(dtpDjrq[1]->date(), dtpDjrq[2]->date(), monthly, termToDayAfter()), !monthly);
}

void frmDkdjB::Check1_Click() {
  // Checking moves 止息日期 one day earlier and unchecking moves it one day later: an end on the 10th
  // becomes the 9th when checked. The date change refreshes 期限 through the dateChanged connection.
  dtpDjrq[2]->setDateValue(dtpDjrq[2]->date().addDays(Check1->isChecked() ? -1 : 1));
}

bool frmDkdjB::eventFilter(QObject* watched, QEvent* e) {
  // Reacts only to a left-button release on the two click-to-pick boxes; returning true consumes
  // the event, so the read-only box does nothing else with it.
  if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    if (watched == txtJkkh[0]) {
      pbCJkzl_Click(5);
      return true;
    }
    if (watched == txtDkdj[6]) {
      选择业务经办();
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

void frmDkdjB::选择业务经办() {
  Guarded(QString(), this, [this] {
    // BusinessDept follows the chosen staff member; closing the picker without a choice leaves
    // both the box and the department unchanged.
    const auto staff = frmYg::PickStaff(this, 2);
    if (!staff) return;
    txtDkdj[6]->setText(staff->Name);
    BusinessDept = staff->Dept;
    ClearInputMark(txtDkdj[6]);
  });
}

// ---- parties and attachments

// Opens a customer list in a pick mode and returns the 编号 chosen, if any.
static std::optional<qint32> pickCustomer(QWidget* opener, bool company, qint16 mode) {
  // A pick counts only when the list is accepted with a nonzero id; both frmKhgs and frmKhgr are
  // run through this as a PartyListBase.
  auto run = [mode](PartyListBase& list) -> std::optional<qint32> {
    list.PickMode = mode;
    if (RunModal(&list) == QDialog::Accepted && list.Picked.id != 0) return list.Picked.id;
    return std::nullopt;
  };
  if (company) {
    frmKhgs w(opener);
    return run(w);
  }
  frmKhgr w(opener);
  return run(w);
}

void frmDkdjB::pickBorrower() {
  const bool company = cmbJkkh[0]->currentIndex() != 0;
  // The picker's mode is taken from the list class that matches the customer kind.
  const auto picked = pickCustomer(this, company, static_cast<qint16>(company ? qint16(frmKhgs::PickBorrower) : qint16(frmKhgr::PickBorrower)));
  if (!picked) return;
  // If the new customer is frozen or cannot be read, the previous id comes back, and the boxes
  // still show the previous borrower because 取客户资料 returned before writing them.
  const qint32 before = CustomerId;
  CustomerId = *picked;
  if (!取客户资料()) CustomerId = before;
}

void frmDkdjB::pickParty(bool company) {
  const auto picked = pickCustomer(this, company, static_cast<qint16>(company ? qint16(frmKhgs::PickGuarantee) : qint16(frmKhgr::PickGuarantor)));
  if (!picked) return;
  // The pick is only stored here; reloadPartyGrid refuses the borrower, skips duplicates and then
  // adds it.
  PickedPartyId = *picked;
  company ? 企业担保() : 保证人();
}

int frmDkdjB::currentAttachment() const {
  if (!IsGridDataRow(Fg1)) return -1;
  // The grid's rows follow Attachments, so with one fixed row, grid row 3 is attachment 2; a row
  // outside the list gives -1.
  const int i = Fg1->row() - Fg1->fixedRows();
  return i >= 0 && i < Attachments.size() ? i : -1;
}

void frmDkdjB::pbCJkzl_Click(int index) {
  Guarded(QString(), this, [this, index] {
    switch (index) {
      case 0: pickParty(false); break;
      case 6: pickParty(true); break;
      case 2:
      case 7: {
        Grid* grid = index == 2 ? Fg2 : Fg3;
        if (!IsGridDataRow(grid)) return;
        (index == 2 ? GuarantorIds : CompanyIds).removeAll(grid->textMatrix(grid->row(), 0).toInt());
        index == 2 ? 保证人() : 企业担保();
        break;
      }
      case 1:
        添加附件(ChooseOpenFile(this, QStringLiteral("选择附件"), QStringLiteral("所有文件 (*)")));
        break;
      case 3: {
        // A missing file is not this window's concern.
        const int i = currentAttachment();
        if (i >= 0) OpenWithDesktop(Attachments[i].path);
        break;
      }
      case 4: {
        // A copy no save recorded goes now; a stored one goes with the save.
        const int i = currentAttachment();
        if (i < 0) return;
        LoanStore::DiscardCopies({Attachments[i]});
        Attachments.removeAt(i);
        刷新附件();
        break;
      }
      case 5: pickBorrower(); break;
      default: break;
    }
  });
}

// ---- plans

LoanTerms frmDkdjB::Terms() const {
  LoanTerms t;
  // The amount as it will be stored, so the checks judge what the save writes.
  t.amount = Money::round(Money::valueOf(txtDkdj[0]->text().trimmed()));
  // The rates are not rounded, so termsMatchPlan compares them exactly.
  t.rate = Money::valueOf(txtDkdj[1]->text().trimmed());
  t.overdueRate = Money::valueOf(txtDkdj[2]->text().trimmed());
  t.rateType = comJkzl[1]->currentText();
  t.bothEnds = Check1->isChecked();
  t.registered = dtpDjrq[0]->date();
  t.start = dtpDjrq[1]->date();
  t.end = dtpDjrq[2]->date();
  // The name counts only when a customer is set, so text without an id reads as no borrower.
  t.customer = CustomerId != 0 ? txtJkkh[0]->text() : QString();
  t.handler = txtDkdj[6]->text();
  return t;
}

// Marks the widget that belongs to the field a check failed on; any other field marks nothing.
void frmDkdjB::markBox(Field f) {
  switch (f) {
    case Field::Borrower: MarkInputInvalid(txtJkkh[0]); break;
    case Field::Amount: MarkInputInvalid(txtDkdj[0]); break;
    case Field::Rate: MarkInputInvalid(txtDkdj[1]); break;
    case Field::OverdueRate: MarkInputInvalid(txtDkdj[2]); break;
    case Field::Handler: MarkInputInvalid(txtDkdj[6]); break;
    case Field::EndDate: MarkInputInvalid(dtpDjrq[2]); break;
    default: break;
  }
}

// Checks the borrower, then the text formats of amount, rate, overdue rate and handler, then
// CheckTerms. The first failure shows a message, marks its box and returns false.
bool frmDkdjB::检查输入(int button, const Instalments& inst) {
  if (CustomerId == 0 || txtJkkh[0]->text().isEmpty()) {
    MsgBox(QStringLiteral("请先选择借款客户！"), Mb::Critical);
    markBox(Field::Borrower);
    return false;
  }
  if (!ValidateTextInput(txtDkdj[0], QStringLiteral("借款金额"), kMoneyInput)) return false;
  if (!ValidateTextInput(txtDkdj[1], QStringLiteral("利率"), kRateInput)) return false;
  if (!ValidateTextInput(txtDkdj[2], QStringLiteral("逾期利率"), kRateInput)) return false;
  if (!ValidateTextInput(txtDkdj[6], QStringLiteral("业务经办"), 0)) return false;
  if (const auto problem = CheckTerms(Terms(), button, inst)) {
    MsgBox(problem->message, Mb::Critical);
    markBox(problem->field);
    return false;
  }
  // A passing check clears any mark an earlier CheckTerms failure left on 止息日期.
  ClearInputMark(dtpDjrq[2]);
  return true;
}

// Only an edit whose document already has repayments refuses; a new document never does.
bool frmDkdjB::refuseRebuild() {
  if (EditDocNo.isEmpty() || !LoanStore::HasRepayments(单号)) return false;
  MsgBox(QStringLiteral("该单据已有还款记录，不能重新生成计划！"), Mb::Critical);
  return true;
}

void frmDkdjB::applyPlan(const LoanCalc::Plan& plan) {
  Plan = plan;
  // NewPlan switches 刷新约定 to the in-memory plan and tells the save to write it.
  NewPlan = true;
  还款计划 = plan.name;
  PrepaidInterest = plan.prepaid;
  Working = plan.working;
  // The rate type and end date are set before planTerms_ is recorded, so the recorded terms
  // include the plan's own changes to the boxes.
  if (plan.rateType != comJkzl[1]->currentText()) setRateTypeIndex(IsDaily(plan.rateType) ? 0 : 1);
  dtpDjrq[2]->setDateValue(plan.end);
  planTerms_ = Terms();
  showTerm();
  刷新约定();
}

// Compares the amount at two decimals, the exact rate, the rate type, Check1 and all three dates.
// The overdue rate, the customer and the handler can change without a rebuild.
bool frmDkdjB::termsMatchPlan() const {
  if (!planTerms_) return true;  // no plan: the save says so itself
  const LoanTerms now = Terms(),& was = *planTerms_;
  // Every plan's rows are dated from the dates it was built with, and its last due date is 止息日期.
  return Money::round(now.amount, 2) == Money::round(was.amount, 2) && now.rate == was.rate && now.rateType == was.rateType &&
         now.bothEnds == was.bothEnds && now.registered == was.registered && now.start == was.start && now.end == was.end;
}

void frmDkdjB::pbCDkdj_Click(int index) {
  Guarded(QString(), this, [this, index] {
    // Only buttons from 0 up to one below Extension build a plan here.
    if (index == Extension || index < 0 || index > Extension) return;
    // An instalment button checks only the fields now; its dates and periods are checked in 分期计划
    // once the dialog has chosen them.
    if (!检查输入(IsInstalment(index) ? kFieldsOnly : index)) return;
    if (refuseRebuild()) return;
    if (IsInstalment(index)) {
      // Hands the plan method to frmDkJh; 分期计划 turns it back into the button with ButtonOfMethod.
      打开计划窗体(methodOfButton(index));
      return;
    }
    applyPlan(BuildPlan(index, Terms()));
  });
}

// Opens the instalment dialog with the unit index (0 for daily, 1 otherwise), the start and end
// dates and Check1. Nothing happens if the dialog is cancelled or nothing is chosen.
void frmDkdjB::打开计划窗体(int method) {
  frmDkJh dlg(this);
  dlg.PlanMethod = static_cast<qint16>(method);
  dlg.UnitIndex = static_cast<qint16>(comJkzl[1]->currentIndex() == 0 ? 0 : 1);
  dlg.StartDate = dtpDjrq[1]->date();
  dlg.EndDate = dtpDjrq[2]->date();
  dlg.BothEnds = Check1->isChecked();
  dlg.Form_Load();
  if (RunModal(&dlg) != QDialog::Accepted || !dlg.Chosen) return;
  // The choice is passed on as text, "M" or "D" and a date text, which 分期计划 parses back.
  分期计划(method, dlg.Chosen->count, dlg.Chosen->monthly ? QStringLiteral("M") : QStringLiteral("D"), DateText(dlg.Chosen->first));
}

// Builds an instalment plan: any unit but "D" counts as monthly. The full check now includes the
// instalments, and the rebuild refusal is checked before BuildPlan.
void frmDkdjB::分期计划(int method, int count, const QString& unit, const QString& firstDate) {
  Guarded(QString(), this, [&] {
    const int button = ButtonOfMethod(method);
    if (button < 0) return;
    Instalments inst;
    inst.count = count;
    inst.monthly = unit != QStringLiteral("D");
    inst.first = ParseDateText(firstDate);
    if (!检查输入(button, inst)) return;
    if (refuseRebuild()) return;
    applyPlan(BuildPlan(button, Terms(), inst));
  });
}

// ---- saving and closing

LoanStore::LoanDocument frmDkdjB::document() const {
  LoanStore::LoanDocument doc;
  LoanStore::LoanRecord& rec = doc.record;
  rec.docNo = EditDocNo;
  rec.registered = dtpDjrq[0]->date();
  rec.customerKind = cmbJkkh[0]->currentText();
  rec.customerId = CustomerId;
  rec.customerName = txtJkkh[0]->text();
  rec.amount = Terms().amount;
  rec.rateType = comJkzl[1]->currentText();
  rec.rate = Money::valueOf(txtDkdj[1]->text().trimmed());
  rec.overdueRate = Money::valueOf(txtDkdj[2]->text().trimmed());
  // Copies the values the plan worked out, so a kept plan saves them as they were loaded.
  rec.working = Working;
  // The overdue rate does not enter the plan; its daily fraction follows the box.
  rec.working.overdueDailyRate = DailyFraction(rec.rateType, rec.overdueRate);
  rec.bothEnds = Check1->isChecked();
  rec.start = dtpDjrq[1]->date();
  rec.end = dtpDjrq[2]->date();
  rec.planName = 还款计划;
  rec.prepaid = PrepaidInterest;
  rec.purpose = txtDkdj[3]->text();
  rec.industry = txtDkdj[4]->text();
  rec.collateral = txtDkdj[5]->text();
  rec.handler = txtDkdj[6]->text();
  rec.remark = txtDkdj[7]->text();
  rec.guarantors = GuarantorIds;
  rec.companies = CompanyIds;
  rec.dept = BusinessDept;
  doc.editing = !EditDocNo.isEmpty();
  doc.version = Version;
  // 贷款单据需要审核: any number but 0 (an empty or unreadable item counts as 0).
  doc.needsReview = gSystemSettings[3].trimmed().toDouble() != 0;
  // With NewPlan false, the plan in doc.plan is the empty one 窗体载入 set, and 还款计划 keeps the stored
  // name.
  doc.newPlan = NewPlan;
  doc.plan = Plan;
  doc.attachments = Attachments;
  // Names come from the grids, including the placeholders for deleted customers.
  doc.guarantorNames = listedNames(false);
  doc.companyNames = listedNames(true);
  return doc;
}

// Joins the form's visible values, ids, NewPlan and attachment paths with the 0x1f unit separator.
// done() compares the result with the snapshot taken at load. The preset combos are left out,
// since only the boxes they fill are saved.
QString frmDkdjB::editedState() const {
  QStringList parts;
  for (const QLineEdit* t : txtDkdj) parts << t->text();
  for (const QLineEdit* t : txtJkkh) parts << t->text();
  for (const DateBox* d : dtpDjrq) parts << DateText(d->date());
  parts << comJkzl[1]->currentText() << cmbJkkh[0]->currentText() << cmbJkkh[1]->currentText() << QString::number(Check1->isChecked())
        << QString::number(CustomerId) << LoanStore::IdListText(GuarantorIds) << LoanStore::IdListText(CompanyIds)
        << QString::number(NewPlan);
  for (const LoanStore::Attachment& a : Attachments) parts << a.path;
  return parts.join(QChar(0x1f));
}

void frmDkdjB::pbCDkgh_Click(int index) {
  if (index == 1) {
    // reject() goes through done(), which asks before unsaved changes are lost.
    reject();
    return;
  }
  Guarded(QString(), this, [this] {
    // The confirm is the save: a held file met by its reads before the transaction says nothing was saved.
    const DbStepScope writes(DbFailure::Step::Writes);
    // What the boxes cannot mend is said before anything about them, and before the account picker.
    if (const QString outdated = LoanStore::OutdatedRefusal(document()); !outdated.isEmpty()) {
      MsgBox(outdated, Mb::Critical);
      return;
    }
    // Checks the fields without the plan's date and period checks, then the text limits, and only
    // then whether the terms still match the plan.
    if (!检查输入(kFieldsOnly) || !CheckTextLimits(this)) return;
    if (!termsMatchPlan()) {
      MsgBox(QStringLiteral("借款条件已改变，请重新生成还款计划！"), Mb::Critical);
      return;
    }
    // Built after the checks; SaveRefusal is asked here, before the bank lookup and the account
    // picker, and again in 保存单据 once the accounts are chosen.
    const LoanStore::LoanDocument doc = document();
    const QString refusal = LoanStore::SaveRefusal(doc);
    if (!refusal.isEmpty()) {
      MsgBox(refusal, Mb::Critical);
      return;
    }
    // The borrower's bank data are the counterparty's side of the movement, whichever way it goes.
    ClearBankInfo();
    if (cmbJkkh[0]->currentIndex() == 0)
      OpenMainQuery(QStringLiteral("select * from PJ_Kehu where 编号=?"), {CustomerId});
    else
      OpenMainQuery(QStringLiteral("select * from PJ_Kehu_Gs where 编号=?"), {CustomerId});
    // If the customer row is missing, the bank slots stay as ClearBankInfo left them.
    if (!gMainRecordset.isNothing() && !gMainRecordset.Eof()) {
      gBankInfo[3] = gMainRecordset.text(QStringLiteral("开户行"));
      gBankInfo[4] = gMainRecordset.text(QStringLiteral("开户名"));
      gBankInfo[5] = gMainRecordset.text(QStringLiteral("银行帐号"));
    }
    CloseRecordset(gMainRecordset);
    // An edit keeps its movements' accounts unless the user changes them in the picker.
    const bool amountsMoved = Money::round(doc.record.amount, 2) != loadedAmount_ || Money::round(doc.record.prepaid, 2) != loadedPrepaid_;
    const auto chosen = frmXjyh::RegistrationAccounts(this, frmXjyh::LoanRegistration, EditDocNo, QStringLiteral("贷款本金支出"), amountsMoved);
    // Cancelling the picker ends the save with nothing written.
    if (!chosen) return;
    accountsChosen_ = *chosen;
    保存单据();
  });
}

// Rebuilds the document with the chosen accounts, asks SaveRefusal again and saves. The two
// refusals a save can throw are shown as messages; otherwise the new number is shown and the
// window closes.
void frmDkdjB::保存单据() {
  Guarded(QString(), this, [this] {
    LoanStore::LoanDocument doc = document();
    doc.accountsChosen = accountsChosen_;
    const QString refusal = LoanStore::SaveRefusal(doc);
    if (!refusal.isEmpty()) {
      MsgBox(refusal, Mb::Critical);
      return;
    }
    QString number;
    try {
      number = LoanStore::SaveLoanDocument(doc);
    } catch (const DocumentChanged& e) {
      MsgBox(e.message, Mb::Critical);
      return;
    } catch (const LoanStore::SaveRefused& e) {
      MsgBox(e.message, Mb::Critical);
      return;
    }
    // The message names the number only when the save returned one that differs from 单号.
    MsgBox(number == 单号 ? QStringLiteral("保存成功！") : QStringLiteral("保存成功！单号：") + number, Mb::Information);
    单号 = number;
    lblJkdj->setText(QStringLiteral("借贷单号：") + 单号);
    EditDocNo = 单号;
    // Saved must be true before accept(), which calls done(); otherwise done() would ask its
    // question and discard the attachment copies.
    Saved = true;
    accept();
    // Runs after the dialog has been accepted, with the saved number.
    if (AfterSave) AfterSave(单号);
  });
}

// Every way of leaving passes through here, including the close button and the window's own close,
// which call reject().
void frmDkdjB::done(int r) {
  if (!Saved) {
    // Nothing is written before the save: leaving asks only about what would be lost.
    const bool isNew = EditDocNo.isEmpty();
    QString question;
    // A new document asks only when a plan was built; an edit asks when its state differs from the
    // snapshot taken at load.
    if (isNew && NewPlan)
      question = QStringLiteral("有未保存还款计划，是否删除并退出？");
    // A date typed and refused on the way out is lost too.
    else if (!isNew && (editedState() != loadedState_ || DroppedTypedDate(this)))
      question = QStringLiteral("单据已修改，是否放弃修改并退出？");
    // No is the default: Enter keeps the window and what was typed.
    if (!question.isEmpty() && MsgBox(question, Mb::YesNo + Mb::Question + Mb::DefaultButton2) != Mb::Yes) return;
    // Reached after a Yes or when there was nothing to ask about; the copies in Attachments are
    // discarded before the window closes.
    LoanStore::DiscardCopies(Attachments);
  }
  QDialog::done(r);
}
