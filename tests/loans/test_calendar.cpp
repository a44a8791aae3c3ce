// The collection calendar as the user follows it: the instalments due per day, month turns, the
// popup into the loan view with the list's own checks, and the reminder counting the same rows.
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QScreen>

#include <functional>

#include "LoanRecordsFixture.h"
#include "shell/BusinessReminder.h"
#include "app/data/DataAccess.h"
#include "app/services/ChineseAmount.h"
#include "financing/frmRzZfrc.h"
#include "loans/LoanLinks.h"
#include "loans/frmCkrc.h"
#include "loans/frmMenu.h"
#include "platform/Clock.h"
#include "platform/Grid.h"
#include "platform/MonthCalendar.h"

namespace {

// Fixture holding one month of instalments around a clock fixed at 2024-03-12 09:00. D1 is a saved
// loan, D2 a saved but unapproved one, and D9 has plan rows with no loan. Among the rows are an
// open one, a part-paid one, a paid one and one due in April, so each test can check what the
// calendar shows or drops.
class CalendarTest : public LoanRecordsFixture {
 protected:
  void SetUp() override {
    LoanRecordsFixture::SetUp();
    // The fixed time decides the year and month the boxes open on, the cell selected as today, and
    // the split between overdue and coming rows in the reminder test.
    setNow(QDateTime(QDate(2024, 3, 12), QTime(9, 0)));
    addLoan({.docNo = QStringLiteral("D1"), .borrower = QStringLiteral("张三")});
    // D2 stays unapproved, so its row still appears on the calendar while the popup refuses to
    // open it.
    addLoan({.docNo = QStringLiteral("D2"), .borrower = QStringLiteral("李四"), .approval = QStringLiteral("未审核")});
    a_ = addPlanRow(QStringLiteral("D1"), 1, 10000, 1500, 0, QDate(2024, 2, 1), QDate(2024, 3, 5));
    b_ = addPlanRow(QStringLiteral("D2"), 1, 8000, 2000, 60.5, QDate(2024, 2, 1), QDate(2024, 3, 5));
    // Part paid: 1000 of the 3000 principal is already paid, so the calendar shows the remaining
    // 2000 on the 20th.
    addPlanRow(QStringLiteral("D1"), 2, 8500, 3000, 0, QDate(2024, 3, 5), QDate(2024, 3, 20), QStringLiteral("归还部分"), 1000, 0);
    addPlanRow(QStringLiteral("D1"), 3, 5500, 5500, 0, QDate(2024, 3, 20), QDate(2024, 3, 25), QStringLiteral("已还"), 5500, 0);
    addPlanRow(QStringLiteral("D9"), 1, 100, 100, 0, QDate(2024, 3, 1), QDate(2024, 3, 7));  // of a loan never saved
    // Due 1 April, so it shows only after turning to April, as the first day's text in the step
    // table.
    addPlanRow(QStringLiteral("D1"), 4, 3000, 3000, 0, QDate(2024, 3, 25), QDate(2024, 4, 1));
  }
  // Ids of the two rows due on 5 March, in the order dayLists joins them.
  qint32 a_ = 0, b_ = 0;
};

TEST_F(CalendarTest, DaysListTheOpenInstalmentsOfSavedLoans) {
  Loaded<frmCkrc> w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("催款日程"));
  // 201 years: the list runs from 1900 to 2100, which later tests reach by index 2100 - 1900 and
  // by choosing 1900.
  EXPECT_EQ(w.Combo1->count(), 201);
  EXPECT_EQ(w.Combo1->currentText(), QStringLiteral("2024"));
  EXPECT_EQ(w.Combo2->currentText(), QStringLiteral("3"));
  // dayLists is indexed by day of month and holds that day's row ids joined by commas.
  EXPECT_EQ(w.dayLists()[5], QStringLiteral("%1,%2").arg(a_).arg(b_));
  // Each line is the borrower, then principal plus interest less what is paid, to two decimals:
  // D2's 2000 + 60.5 gives 2060.50.
  EXPECT_EQ(w.Calendar->dayText(5), QStringLiteral("张三→1500.00\n李四→2060.50\n"));
  EXPECT_EQ(w.Calendar->dayText(20), QStringLiteral("张三→2000.00\n")) << "what is still open of a partly paid row";
  EXPECT_TRUE(w.Calendar->dayText(25).isEmpty()) << "a paid row is not shown";
  EXPECT_TRUE(w.Calendar->dayText(7).isEmpty()) << "a row of a loan never saved is not shown";
  // cellOf returns the row in x and the column in y, matching Fg's row() and col() below; on
  // opening, the grid selects today's cell.
  const QPoint today = MonthLayout::cellOf(2024, 3, 12);
  EXPECT_EQ(std::make_pair(w.Fg->row(), w.Fg->col()), std::make_pair(today.x(), today.y()));

  // Month turns, from the year and month chosen in the boxes where a step names them; the ends of
  // the year list stop the buttons.
  struct Step {
    const char *year, *month;
    int button;
    int shownYear, shownMonth;
    const char* dayOne;  // the first day's text afterwards, where checked
  };
  // Traced from March 2024: next gives April, previous March, this month March, then next April
  // again with D1's 1 April row on day 1. Choosing 2023/12 and pressing next crosses into January
  // 2024, and previous returns to December 2023. At 1900/1, the start of the list, previous stays
  // put.
  const Step steps[] = {{nullptr, nullptr, frmCkrc::cmdNext, 2024, 4},        {nullptr, nullptr, frmCkrc::cmdPrevious, 2024, 3},
                        {nullptr, nullptr, frmCkrc::cmdThisMonth, 2024, 3},   {nullptr, nullptr, frmCkrc::cmdNext, 2024, 4, "张三→3000.00\n"},
                        {"2023", "12", frmCkrc::cmdNext, 2024, 1},            {nullptr, nullptr, frmCkrc::cmdPrevious, 2023, 12},
                        {"1900", "1", frmCkrc::cmdPrevious, 1900, 1}};
  for (const Step& s : steps) {
    // The comma operator sets both boxes, but only when the step names them; otherwise the step
    // starts from the month last shown.
    if (s.year) w.Combo1->setCurrentText(QString::fromUtf8(s.year)), w.Combo2->setCurrentText(QString::fromUtf8(s.month));
    w.pbCommand1_Click(s.button);
    EXPECT_EQ(std::make_pair(w.shownYear(), w.shownMonth()), std::make_pair(s.shownYear, s.shownMonth));
    if (s.dayOne) EXPECT_EQ(w.Calendar->dayText(1), QString::fromUtf8(s.dayOne));
  }

  // A repayment made meanwhile shows after 刷新.
  w.pbCommand1_Click(frmCkrc::cmdThisMonth);
  // The row is marked paid directly in the database, so the calendar keeps its old text until
  // refreshed, as the next check shows.
  Db().Execute(QStringLiteral("update PJ_Hdjh set 归还状态=? where 编号=?"), {QStringLiteral("已还"), b_});
  EXPECT_EQ(w.Calendar->dayText(5), QStringLiteral("张三→1500.00\n李四→2060.50\n"));
  w.pbCommand1_Click(frmCkrc::cmdRefresh);
  EXPECT_EQ(w.Calendar->dayText(5), QStringLiteral("张三→1500.00\n"));
}

TEST_F(CalendarTest, PopupOpensTheLoanViewWithTheListsChecks) {
  Loaded<frmCkrc> w;
  const QPoint five = MonthLayout::cellOf(2024, 3, 5);
  w.Calendar->clickCell(five.x(), five.y());  // the number: nothing
  EXPECT_TRUE(w.Menu->mnu_lss.empty());
  // One step further in the second coordinate lies the day's text, which opens the popup in 催款
  // mode.
  w.Calendar->clickCell(five.x(), five.y() + 1);
  EXPECT_EQ(w.Menu->Mode, QStringLiteral("催款"));
  ASSERT_EQ(w.Menu->mnu_lss.size(), 2u);
  // Item text: the borrower, the open amount in Chinese capitals, and the contract number; the
  // next line pins the capitals of 1500.
  EXPECT_EQ(w.Menu->mnu_lss[0]->text(), QStringLiteral("跟踪：张三  欠：") + AmountToChineseUppercase(1500) + QStringLiteral("  合同：D1"));
  EXPECT_EQ(AmountToChineseUppercase(1500), QStringLiteral("壹仟伍佰圆整"));
  EXPECT_EQ(w.Menu->mnu_lss[1]->text(), QStringLiteral("跟踪：李四  欠：") + AmountToChineseUppercase(2060.5) + QStringLiteral("  合同：D2"));

  // D1 is approved, so its item opens the loan view modally, which modal_ records by class name.
  w.Menu->mnu_lss[0]->trigger();
  EXPECT_EQ(modal_.shown, std::vector<QString>{QStringLiteral("frmDkhk")});
  modal_.shown.clear();
  w.Menu->mnu_lss_Click(1);
  EXPECT_EQ(responder_.texts(), QStringList{"该笔业务还未生效！请进行审核。"}) << "an unapproved loan, as the list refuses it";
  EXPECT_TRUE(modal_.shown.empty());
  // Without the list's right the popup opens nothing either.
  loginAsClerk(QStringLiteral("催款日程"), QStringLiteral("综合部"));
  responder_.clear();
  w.Menu->mnu_lss_Click(0);
  EXPECT_EQ(responder_.texts(), QStringList{"权限不足！"});
  EXPECT_TRUE(modal_.shown.empty());

  // The next day's popup replaces the items.
  const QPoint twenty = MonthLayout::cellOf(2024, 3, 20);
  // Day 20 has one open row (the part-paid D1 row) and the menu holds exactly one action, so the
  // 5th's two items were removed rather than kept.
  w.Calendar->clickCell(twenty.x(), twenty.y() + 1);
  ASSERT_EQ(w.Menu->mnu_lss.size(), 1u);
  EXPECT_EQ(w.Menu->mnu_ls->actions().size(), 1);
  // The payment calendar's popup: financing plan rows, into the financing record's payment view
  // with that list's checks.
  loginAsSuperAdmin();
  // Three financing records, one approved, one unapproved and one voided, so each of the popup's
  // outcomes is reached once.
  Db().Execute(QStringLiteral("insert into PJ_Cjjl (单号,客户名称,业务状态) values ('C1',?,?),('C2',?,?),('C3',?,?)"), {QStringLiteral("赵敏"), QStringLiteral("已审核"), QStringLiteral("钱多"), QStringLiteral("未审核"), QStringLiteral("孙少"), QStringLiteral("废弃")});
  QStringList ids;
  for (const char* doc : {"C1", "C2", "C3"}) {
    // Each row owes 10000 principal and 150 interest, so the item shows 10150 in capitals; the
    // subquery copies the customer name from the row's record.
    Db().Execute(QStringLiteral("insert into PJ_Cjzfjh (单号,支付期次,客户名称,应付本金,应付利息,已付本金,已付利息,结算状态,约定支付日期) "
                                "values (?,1,(select 客户名称 from PJ_Cjjl where 单号=?),10000,150,0,0,?,'2024-03-10')"),
                 {QString::fromUtf8(doc), QString::fromUtf8(doc), QStringLiteral("未付")});
    ids << QString::number(Db().lastInsertId());
  }
  // Mode switches the popup to the payment calendar's texts and checks; 支付日程_点击Fg takes the day's
  // comma-joined ids, as the calendar would pass them.
  w.Menu->Mode = QStringLiteral("支付");
  w.Menu->支付日程_点击Fg(ids.join(QLatin1Char(',')));
  ASSERT_EQ(w.Menu->mnu_lss.size(), 3u);
  EXPECT_EQ(w.Menu->mnu_lss[0]->text(), QStringLiteral("应付赵敏：") + AmountToChineseUppercase(10150) + QStringLiteral("  单号：C1"));
  QStringList opened;
  // The hook records the document instead of opening the payment view. It is cleared afterwards so
  // that no later code calls a lambda holding this test's locals.
  gShowPaymentView = [&](QWidget*, const QString& docNo) { opened << docNo; };
  responder_.clear();
  for (int i = 0; i < 3; ++i) w.Menu->mnu_lss_Click(i);
  gShowPaymentView = nullptr;
  EXPECT_EQ(opened, QStringList{"C1"});
  // C1 opens; C2 and C3 each produce one message, in click order.
  EXPECT_EQ(responder_.texts(), (QStringList{"该单据未审核！", "该单据已废弃！"}));
}

TEST_F(CalendarTest, ManyInstalmentsOnOneDayAllShow) {
  // 25 rows of 100 each, all on one loan and all due on the 28th.
  for (int i = 0; i < 25; ++i) addPlanRow(QStringLiteral("D1"), 10 + i, 100, 100, 0, QDate(2024, 3, 1), QDate(2024, 3, 28));
  Loaded<frmCkrc> w;
  EXPECT_EQ(w.Calendar->dayText(28).count(QLatin1Char('\n')), 25);
  // Fg_Click is given the day number; the empty point only places the popup.
  w.Fg_Click(28, QPoint());
  EXPECT_EQ(w.Menu->mnu_lss.size(), 25u);
}

TEST_F(CalendarTest, ABusyDaysPopupListsEveryInstalmentAndStaysOnTheScreen) {
  for (int i = 0; i < 30; ++i) addPlanRow(QStringLiteral("D1"), 10 + i, 100, 100, 0, QDate(2024, 3, 1), QDate(2024, 3, 27));
  Loaded<frmCkrc> w;
  // 30 rows on one day, with the popup opened near the screen's corner; the menu must still list
  // all 30.
  w.Fg_Click(27, QPoint(10, 10));
  ASSERT_EQ(w.Menu->mnu_lss.size(), 30u);
  EXPECT_EQ(w.Menu->mnu_ls->actions().size(), 30);
  EXPECT_TRUE(w.Menu->mnu_ls->isVisible());
  const QRect screen = w.Menu->mnu_ls->screen()->availableGeometry();
  EXPECT_LE(w.Menu->mnu_ls->height(), screen.height()) << "it scrolls instead of growing past the screen";
  EXPECT_LE(w.Menu->mnu_ls->width(), screen.width()) << "nor spreads into columns";
  // Closed so that the shown menu does not outlive the test.
  w.Menu->mnu_ls->close();
}

// At December 2100, the end of the year list, 后一月 changes neither the lists nor the month drawn,
// in both calendars.
TEST_F(CalendarTest, NextMonthAtTheEndOfTheYearListChangesNothing) {
  // A row due 2100-12-06 gives the loans calendar some text in the last month of the year list, to
  // compare before and after the press.
  addPlanRow(QStringLiteral("D1"), 9, 100, 100, 0, QDate(2100, 11, 1), QDate(2100, 12, 6));
  Loaded<frmCkrc> loans;
  Loaded<frmRzZfrc> payments;
  // Both calendars expose the same boxes, grid and buttons under different members; this struct
  // bundles them so one loop can check each.
  struct Calendar {
    const char* name;
    QComboBox* year;
    QComboBox* month;
    MonthCalendar* grid;
    std::function<void(int)> press;
  };
  const Calendar calendars[] = {
      {"催款日程", loans.Combo1, loans.Combo2, loans.Calendar, [&](int i) { loans.pbCommand1_Click(i); }},
      {"支付日程", payments.Combo1, payments.Combo2, payments.Fg, [&](int i) { payments.pbCommand1_Click(i); }},
  };
  for (const Calendar& c : calendars) {
    SCOPED_TRACE(c.name);
    // Index 200 is 2100 because the list starts at 1900, and month index 10 is November; button 1
    // then turns to December and button 0 turns back.
    c.year->setCurrentIndex(2100 - 1900);
    c.month->setCurrentIndex(10);
    c.press(1);
    ASSERT_EQ(std::make_pair(c.grid->year(), c.grid->month()), std::make_pair(2100, 12));
    const QString drawn = c.grid->dayText(6);
    // Only the loans calendar has a row on the 6th; the payment calendar's text is compared with
    // itself, whatever it holds.
    if (c.grid == loans.Calendar) EXPECT_FALSE(drawn.isEmpty());
    // A second next at the end of the list must leave the boxes, the month drawn and the day text
    // unchanged.
    c.press(1);
    EXPECT_EQ(c.year->currentText(), QStringLiteral("2100"));
    EXPECT_EQ(c.month->currentText(), QStringLiteral("12"));
    EXPECT_EQ(std::make_pair(c.grid->year(), c.grid->month()), std::make_pair(2100, 12));
    EXPECT_EQ(c.grid->dayText(6), drawn);
    c.press(0);
    EXPECT_EQ(std::make_pair(c.grid->year(), c.grid->month()), std::make_pair(2100, 11));
  }
}

TEST_F(CalendarTest, TheReminderCountsWhatTheCalendarsShow) {
  // Financing rows of a live record and of a voided one, open, part-paid and paid.
  Db().Execute(QStringLiteral("insert into PJ_Cjjl (单号,客户名称,业务状态,结算状态) values ('C1',?,?,?),('C2',?,?,?)"),
               {QStringLiteral("王投资"), QStringLiteral("已审核"), QStringLiteral("未付"), QStringLiteral("赵敏"), QStringLiteral("废弃"),
                QStringLiteral("未付")});
  const struct {
    const char* doc;
    int day;
    const char* status;
  } rows[] = {{"C1", 3, "未付"}, {"C2", 5, "未付"}, {"C1", 15, "支付部分"}, {"C2", 16, "未付"}, {"C1", 18, "已付"}};
  for (const auto& r : rows)
    Db().Execute(QStringLiteral("insert into PJ_Cjzfjh (单号,客户名称,应付本金,应付利息,已付本金,已付利息,结算状态,约定支付日期) "
                                "values (?,'x',100,0,0,0,?,?)"),
                 {QString::fromLatin1(r.doc), QString::fromUtf8(r.status), DateText(QDate(2024, 3, r.day))});
  // Due before 2024-03-12: the two loan rows of the 5th and C1's row of the 3rd; within 8 days: the
  // loan row of the 20th and C1's row of the 15th. Nothing of the voided C2.
  ReminderCounts c = CountBusinessReminders(QDate(2024, 3, 12), 8);
  Loaded<frmCkrc> loans;
  Loaded<frmRzZfrc> payments;
  int overdue[2] = {0, 0}, soon[2] = {0, 0};
  // Sums each calendar's rows per day, counting days before the 12th as overdue and the rest as
  // coming. This matches the reminder's 8-day window only because no shown March row falls after
  // the 20th here.
  for (int d = 1; d <= 31; ++d) {
    // Splitting an empty QString on ',' yields one empty element, so an empty day is counted as 0
    // explicitly rather than through split.
    const int n[2] = {loans.dayLists()[d].isEmpty() ? 0 : int(loans.dayLists()[d].split(QLatin1Char(',')).size()),
                      int(payments.DayLists[d].size())};
    for (int book = 0; book < 2; ++book) (d < 12 ? overdue : soon)[book] += n[book];
  }
  EXPECT_EQ(c.overdueLoans, overdue[0]);
  EXPECT_EQ(c.overdueLoans, 2);
  EXPECT_EQ(c.soonLoans, soon[0]);
  EXPECT_EQ(c.soonLoans, 1);
  EXPECT_EQ(c.overdueFinancing, overdue[1]);
  EXPECT_EQ(c.overdueFinancing, 1);
  EXPECT_EQ(c.soonFinancing, soon[1]);
  EXPECT_EQ(c.soonFinancing, 1);
}

}  // namespace
