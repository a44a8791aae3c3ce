// The plan dialogs of loans and financing open on 起息日期 and on the count of units the term holds,
// so the plan they build covers the term; another date, or a plan that would end elsewhere than
// 止息日期, is built only after a question.
#include <QComboBox>
#include <QLineEdit>

#include "LoanFixture.h"
#include "app/services/PlanCalendar.h"
#include "financing/frmRzdjB.h"
#include "financing/frmrzZfjh.h"

namespace {

QDate D(const char* iso) { return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate); }
QString unitText(bool monthly) { return monthly ? QStringLiteral("月") : QStringLiteral("日"); }

// The controls the two plan dialogs share by name.
struct PlanDialog {
  QComboBox* count;
  QComboBox* unit;
  DateBox* first;
  pbCommand* ok;
  std::function<bool()> took;  // whether OK took the choice (else the dialog stays)
};
template <class Dialog>
PlanDialog controls(Dialog* d) {
  return {d->Combo2, d->Combo1, d->DTPicker1, d->pbCommand1, [d] { return d->Chosen.has_value() && d->result() == QDialog::Accepted; }};
}
PlanDialog controls(QDialog* d) {
  if (auto* l = qobject_cast<frmDkJh*>(d)) return controls(l);
  return controls(qobject_cast<frmrzZfjh*>(d));
}

// A loan or a financing registration, driven through its plan buttons.
struct Registration {
  std::unique_ptr<frmDkdjB> loan;
  std::unique_ptr<frmRzdjB> financing;

  // Runs `f` on whichever window this is.
  template <class F>
  auto with(F f) const { return loan ? f(*loan) : f(*financing); }
  void setRateType(bool monthly) {
    with([monthly](auto& w) {
      w.comJkzl[1]->setCurrentIndex(monthly ? 1 : 0);
      w.comJkzl_Click(1);
    });
  }
  void click(int button) { with([button](auto& w) { QTest::mouseClick(w.pbCDkdj->at(button), Qt::LeftButton); }); }
  // (开始日期, due date) of each plan row.
  std::vector<std::pair<QDate, QDate>> plan() const {
    std::vector<std::pair<QDate, QDate>> rows;
    if (loan)
      for (const LoanCalc::PlanRow& r : loan->Plan.rows) rows.emplace_back(r.start, r.due);
    else
      for (const FinancingPlanRow& r : financing->Plan.rows) rows.emplace_back(r.开始日期, r.约定支付日期);
    return rows;
  }
  // The last row's due date; none without a plan.
  QDate lastDue() const {
    const auto rows = plan();
    return rows.empty() ? QDate() : rows.back().second;
  }
  // The document's 计息天数 and its 止息日期 box.
  int days() const { return loan ? loan->Plan.totalDays() : financing->Plan.计息天数; }
  QDate end() const { return with([](auto& w) { return w.dtpDjrq[2]->date(); }); }
};

class PlanDialogs : public LoanFormFixture {
 protected:
  // A registration from `start` over `term` units; with `bothEnds` 首尾计息 is ticked, which moves
  // 止息日期 back a day.
  Registration open(bool loan, bool monthly, const QDate& start, int term, bool bothEnds = false) {
    Registration r;
    const QDate end = PlanCalendar::Add(start, monthly, term);
    if (loan) {
      r.loan = newLoan(person(QStringLiteral("计划客户")));
      setTerms(*r.loan, QStringLiteral("12000"), monthly ? QStringLiteral("2") : QStringLiteral("0.05"), monthly, start, end);
    } else {
      Db().Execute(QStringLiteral("insert into PJ_Gd (姓名,助记符) values (?,?)"), {QStringLiteral("王投资"), QStringLiteral("wtz")});
      r.financing = std::make_unique<frmRzdjB>();
      frmRzdjB& w = *r.financing;
      w.Form_Load();
      w.InvestorId = static_cast<qint32>(Db().lastInsertId());
      w.txtDkdj[2]->setText(QStringLiteral("王投资"));
      w.txtDkdj[3]->setText(QStringLiteral("李经办"));
      w.HandlerDept = QStringLiteral("综合部");
      w.txtDkdj[0]->setText(QStringLiteral("12000"));
      w.dtpDjrq[0]->setDateValue(start);
      w.dtpDjrq[1]->setDateValue(start);
      r.setRateType(monthly);
      w.dtpDjrq[2]->setDateValue(end);
    }
    if (bothEnds) r.with([](auto& w) { QTest::mouseClick(w.Check1, Qt::LeftButton); });
    return r;
  }
  static void ok(PlanDialog& c) { QTest::mouseClick(c.ok, Qt::LeftButton); }
  // Clicks `button`; the plan dialog notes the date and count it opened on, lets `act` work on it,
  // and ends as it then stands; the questions are answered by `answers`.
  void build(Registration& w, int button, std::function<void(PlanDialog&)> act, std::initializer_list<int> answers = {},
             QDate* opened = nullptr, int* count = nullptr) {
    modal_.handlers.push_back([act, opened, count](QDialog* d) {
      PlanDialog c = controls(d);
      if (opened) *opened = c.first->date();
      if (count) *count = c.count->currentIndex() + 1;
      act(c);
      return d->result();
    });
    responder_.clear();
    for (const int a : answers) responder_.answer(a);
    w.click(button);
  }
};

// A plan button of either registration.
struct PlanButton {
  bool loan;
  int button;
  std::string name() const { return (loan ? LoanCalc::PlanName(button) : PlanKindName(button)).toStdString(); }
  bool takesInterestAhead() const {
    return loan ? button == LoanCalc::EqualPrincipalAhead || button == LoanCalc::InterestAhead
                : button == btn等额本金先付 || button == btn分期付息先息;
  }
};
const PlanButton kPlanButtons[] = {
    {true, LoanCalc::EqualPrincipalArrears}, {true, LoanCalc::EqualPrincipalAhead}, {true, LoanCalc::EqualInstalment},
    {true, LoanCalc::InterestAhead},         {true, LoanCalc::InterestArrears},     {false, btn等额本金后付},
    {false, btn等额本金先付},                {false, btn等额本息},                  {false, btn分期付息先息},
    {false, btn分期付息后息}};

TEST_F(PlanDialogs, PlansFromTheDefaultCoverTheTerm) {
  struct Row {
    const char* start;  // 起息日期
    bool monthly;
    int term;           // units from 起息日期 to the term's end, and the count the dialog opens on
    bool bothEnds;
    const char* last;   // the last due date, which becomes 止息日期
  };
  // Month ends clip to a shorter month and come back; a daily unit steps days.
  const Row rows[] = {
      {"2024-01-31", true, 1, false, "2024-02-29"},  {"2024-01-31", true, 3, false, "2024-04-30"},  {"2024-01-31", true, 12, false, "2025-01-31"},
      {"2024-02-29", true, 1, false, "2024-03-29"},  {"2024-02-29", true, 3, false, "2024-05-29"},  {"2024-02-29", true, 12, false, "2025-02-28"},
      {"2024-03-31", true, 1, false, "2024-04-30"},  {"2024-03-31", true, 3, false, "2024-06-30"},  {"2024-03-31", true, 12, false, "2025-03-31"},
      {"2024-12-31", true, 1, false, "2025-01-31"},  {"2024-12-31", true, 3, false, "2025-03-31"},  {"2024-12-31", true, 12, false, "2025-12-31"},
      {"2024-06-10", true, 1, false, "2024-07-10"},  {"2024-06-10", true, 3, false, "2024-09-10"},  {"2024-06-10", true, 12, false, "2025-06-10"},
      {"2024-02-28", false, 1, false, "2024-02-29"}, {"2024-02-28", false, 3, false, "2024-03-02"}, {"2024-12-31", false, 12, false, "2025-01-12"},
      // 首尾计息 moves 止息日期 a day back; the plan still runs the whole term, to the day after it.
      {"2024-01-31", true, 3, true, "2024-04-30"},   {"2024-02-28", false, 3, true, "2024-03-02"},
  };
  for (const Row& row : rows) {
    for (const PlanButton& b : kPlanButtons) {
      SCOPED_TRACE(b.name() + (unitText(row.monthly) + QString::number(row.term)).toStdString() + ' ' + row.start + (row.bothEnds ? " 首尾计息" : ""));
      const QDate start = D(row.start), last = D(row.last);
      Registration w = open(b.loan, row.monthly, start, row.term, row.bothEnds);
      QDate opened;
      int count = 0;
      build(w, b.button, ok, {}, &opened, &count);
      EXPECT_EQ(opened, start);
      EXPECT_EQ(count, row.term);
      EXPECT_EQ(responder_.texts(), QStringList()) << "the default asks nothing";
      const auto planned = w.plan();
      EXPECT_EQ(w.lastDue(), last);
      EXPECT_EQ(w.end(), last);
      EXPECT_EQ(w.days(), start.daysTo(last) + (row.bothEnds ? 1 : 0)) << "the document counts the term's days";
      // Every row from 起息日期 itself; the row paid ahead falls due on it.
      const int ahead = b.takesInterestAhead() ? 1 : 0;
      ASSERT_EQ(planned.size(), static_cast<size_t>(row.term + ahead));
      for (int k = 0; k < static_cast<int>(planned.size()); ++k) {
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(planned[k].first, PlanCalendar::Add(start, row.monthly, k - ahead));
        EXPECT_EQ(planned[k].second, PlanCalendar::Add(start, row.monthly, k + 1 - ahead));
      }
    }
  }
}

TEST_F(PlanDialogs, OtherDatesAndCountsAreAsked) {
  // Each plan over 3 months from 2024-01-31 (止息日期 2024-04-30), and over 3 days from 2024-02-28.
  for (const PlanButton& b : kPlanButtons) {
    for (const bool monthly : {true, false}) {
      SCOPED_TRACE(b.name() + unitText(monthly).toStdString());
      const QDate start = monthly ? D("2024-01-31") : D("2024-02-28"), end = monthly ? D("2024-04-30") : D("2024-03-02");
      Registration w = open(b.loan, monthly, start, 3);
      const QString plan = b.loan ? QStringLiteral("还款计划") : QStringLiteral("支付计划");
      const QString label = b.loan ? QStringLiteral("首次归还日期") : QStringLiteral("首次支付日期");

      // The count follows the unit until the clerk chooses one: 3 months hold 90 days.
      build(w, b.button, [&](PlanDialog& c) {
        c.unit->setCurrentIndex(monthly ? 0 : 1);
        EXPECT_EQ(c.count->currentText(), monthly ? QStringLiteral("90") : QStringLiteral("1"));
        c.unit->setCurrentIndex(monthly ? 1 : 0);
        EXPECT_EQ(c.count->currentText(), QStringLiteral("3"));
        c.count->setCurrentIndex(1);
        c.unit->setCurrentIndex(monthly ? 0 : 1);
        c.unit->setCurrentIndex(monthly ? 1 : 0);
        EXPECT_EQ(c.count->currentText(), QStringLiteral("2")) << "a count chosen is kept";
        c.count->setCurrentIndex(2);
        ok(c);
      });
      EXPECT_EQ(responder_.texts(), QStringList());
      const auto planned = w.plan();
      ASSERT_EQ(w.lastDue(), end);

      // A first date other than 起息日期 (a month end clipped to February when monthly): the plan
      // runs from it to its count's end. No, the default button, returns to the dialog and keeps
      // the plan that stands; Yes builds from the date, the prepaid row moving with it.
      const QDate chosen = monthly ? D("2024-02-29") : D("2024-03-01");
      const QDate chosenEnd = PlanCalendar::Add(chosen, monthly, 3);
      const QString dateQuestion = QStringLiteral("%1%2与起息日期%3不同，按此生成的%4从%2起计息、至%5止，确认按此生成%4吗？")
                                       .arg(label, DateText(chosen), DateText(start), plan, DateText(chosenEnd));
      for (const int answer : {Mb::No, Mb::Yes}) {
        SCOPED_TRACE(answer == Mb::Yes ? "Yes" : "No");
        bool returned = false;
        build(w, b.button, [&](PlanDialog& c) { c.first->setDateValue(chosen); ok(c); returned = !c.took(); }, {answer});
        EXPECT_EQ(responder_.texts(), QStringList{dateQuestion});
        ASSERT_FALSE(responder_.messages.empty());
        EXPECT_TRUE(responder_.messages[0].style & Mb::DefaultButton2) << "Enter is No";
        EXPECT_EQ(returned, answer == Mb::No);
        if (answer == Mb::No) {
          EXPECT_EQ(w.plan(), planned);
          continue;
        }
        const auto moved = w.plan();
        ASSERT_EQ(moved.size(), planned.size());
        EXPECT_EQ(moved[0].second, b.takesInterestAhead() ? chosen : PlanCalendar::Add(chosen, monthly, 1));
        EXPECT_EQ(moved.back().second, chosenEnd);
        EXPECT_EQ(w.end(), chosenEnd);
      }

      // 起息日期 with a count the term does not hold: the plan would end elsewhere than 止息日期.
      w = open(b.loan, monthly, start, 3);
      const QDate shorter = PlanCalendar::Add(start, monthly, 2);
      build(w, b.button, [](PlanDialog& c) { c.count->setCurrentIndex(1); ok(c); }, {Mb::Yes});
      EXPECT_EQ(responder_.texts(), QStringList{QStringLiteral("按此生成的%1至%2止，与止息日期%3不同，确认按此生成%1吗？")
                                                    .arg(plan, DateText(shorter), DateText(end))});
      EXPECT_EQ(w.lastDue(), shorter);

      // With 首尾计息 the form's 止息日期 is a day before the term's end: that is no difference.
      w = open(b.loan, monthly, start, 3, true);
      build(w, b.button, ok);
      EXPECT_EQ(responder_.texts(), QStringList());
      EXPECT_EQ(w.lastDue(), end);
    }
  }
}

// A first date typed and confirmed at once (确定's access key, Enter for the default button, a click
// with the focus still in the box) is the date the plan is built from; a text that is no date keeps
// the dialog open, says so and builds nothing.
TEST_F(PlanDialogs, TheTypedFirstDateIsTheOneBuiltFrom) {
  struct Row {
    bool loan;
    Confirm how;
    const char* typed;
    bool built;
  };
  const Row rows[] = {
      {true, Confirm::AccessKey, "2026-06-20", true},  {true, Confirm::Enter, "2026-06-20", true},  {true, Confirm::Click, "2026-06-20", true},
      {false, Confirm::AccessKey, "2026-06-20", true}, {false, Confirm::Enter, "2026-06-20", true}, {false, Confirm::Click, "2026-06-20", true},
      {true, Confirm::AccessKey, "2026-06-31", false}, {true, Confirm::Enter, "2026-13-20", false}, {false, Confirm::Click, "20260631", false},
      {false, Confirm::AccessKey, "2026-6-31", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.loan ? "frmDkJh " : "frmrzZfjh ") + row.typed + " how " + std::to_string(int(row.how)));
    Registration w = open(row.loan, true, D("2026-06-10"), 3);
    bool stayed = false;
    build(w, row.loan ? LoanCalc::EqualPrincipalArrears : btn等额本金后付, [&](PlanDialog& c) {
      ASSERT_TRUE(TypeDateAndConfirm(c.first, QString::fromUtf8(row.typed), c.ok, row.how));
      stayed = c.first->window()->isVisible();
      c.first->window()->close();
    }, {Mb::Yes});
    const auto planned = w.plan();
    if (row.built) {
      ASSERT_FALSE(planned.empty());
      EXPECT_EQ(planned.front().first, D(row.typed)) << "the first period starts on the date typed";
      continue;
    }
    EXPECT_TRUE(stayed) << "the dialog stays open";
    EXPECT_TRUE(planned.empty());
    EXPECT_EQ(responder_.texts(), QStringList{row.loan ? QStringLiteral("首次归还日期输入不合法！") : QStringLiteral("首次支付日期输入不合法！")});
  }
}

}  // namespace
