// The date box builds its calendar only when it is first needed, and a day picked in it still fills
// an empty box however the calendar was opened.
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <functional>

#include "TestSupport.h"
#include "control/pbCommand.h"
#include "platform/Buttons.h"
#include "platform/Clock.h"
#include "platform/DateBox.h"

namespace {

// The calendar of the box's pop-up, once something has built it.
QCalendarWidget* BuiltCalendar(const DateBox& box) { return box.findChild<QCalendarWidget*>(); }

// Clicks the day in the calendar's grid as the user would.
void ClickDay(QCalendarWidget* calendar, const QDate& day) {
  auto* view = calendar->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"));
  ASSERT_NE(view, nullptr);
  calendar->setSelectedDate(day);
  const QModelIndex at = view->currentIndex();
  ASSERT_TRUE(at.isValid());
  const QPoint centre = view->visualRect(at).center();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
}

}  // namespace

TEST(DateBoxTest, ADayPickedInTheCalendarFillsAnEmptyBox) {
  const QDate hidden(2026, 3, 4);
  struct Way {
    const char* name;
    std::function<QCalendarWidget*(DateBox&)> open;
  };
  const Way ways[] = {
      {"the box's calendar asked for in code", [](DateBox& b) { return b.calendarWidget(); }},
      {"the pop-up opened with the mouse on its arrow",
       [](DateBox& b) {
         QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(b.width() - 6, b.height() / 2));
         return BuiltCalendar(b);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    QWidget window;
    auto* box = new DateBox(&window);
    box->setAllowEmpty(true);
    box->setDateValue(hidden);
    box->setEmpty();
    window.show();
    box->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(box->dateText().isEmpty());
    EXPECT_EQ(BuiltCalendar(*box), nullptr) << "a shown box that nobody opened has no calendar yet";
    QCalendarWidget* calendar = way.open(*box);
    ASSERT_NE(calendar, nullptr);
    // The very day the box kept while empty: no date change tells the box, only the click does.
    ClickDay(calendar, hidden);
    QApplication::processEvents();
    EXPECT_EQ(box->dateText(), QStringLiteral("2026-03-04"));
    EXPECT_EQ(box->text(), QStringLiteral("2026-03-04"));
    // Another day fills it too, through the date change.
    box->setEmpty();
    ClickDay(calendar, hidden.addDays(2));
    QApplication::processEvents();
    EXPECT_EQ(box->dateText(), QStringLiteral("2026-03-06"));
  }
}

class TypedDateTest : public ProgramTest {
 protected:
  // A window with the box beside its label, another box to move the focus to, and its own buttons:
  // 确定 is its default, 取消 leaves it.
  struct TypingWindow {
    QWidget window;
    DateBox* box = new DateBox(&window);
    QLineEdit* other = new QLineEdit(&window);
    pbCommand* ok = MakeButton(QStringLiteral("确定(&O)"), &window);
    pbCommand* cancel = MakeButton(QStringLiteral("取消(&E)"), &window);
    TypingWindow() {
      auto* grid = new QGridLayout(&window);
      grid->addWidget(new QLabel(QStringLiteral("止 息 日"), &window), 0, 0);
      grid->addWidget(box, 0, 1);
      grid->addWidget(other, 1, 1);
      grid->addWidget(ok, 2, 0);
      grid->addWidget(cancel, 2, 1);
      MarkDefaultButton(ok);
    }
  };
};

// Ctrl+A, the text typed, then Enter, a move of the focus, a shortcut, a click on a button or the
// window closing: the box keeps a whole date or a year, and refuses, naming itself, what is no date of
// 1900 to 2100. A refusal stops the window's action; a button or a close that discards the window
// drops the refused text quietly, which the window then counts as a change.
TEST_F(TypedDateTest, AWholeDateOrAYearIsTakenAnythingElseSaysTheBoxsLabel) {
  enum class Then { Enter, FocusOut, AccessKey, Click, CancelKey, CancelClick, CloseBox };
  struct Case {
    const char* typed;
    Then then;
    const char* shown;  // the box's date afterwards
    bool refused;
  };
  const Case cases[] = {
      {"2027-03-09", Then::Enter, "2027-03-09", false},  {"2027-03-09", Then::FocusOut, "2027-03-09", false},  {"2027/3/9", Then::Enter, "2027-03-09", false},
      {"20270309", Then::FocusOut, "2027-03-09", false}, {"2027", Then::Enter, "2027-05-20", false},           {"1900", Then::FocusOut, "1900-05-20", false},
      {"2100-12-31", Then::Enter, "2100-12-31", false},  {"2026-02-30", Then::Enter, "2026-05-20", true},      {"2026-13-01", Then::FocusOut, "2026-05-20", true},
      {"2101-01-01", Then::Enter, "2026-05-20", true},   {"1899-12-31", Then::FocusOut, "2026-05-20", true},   {"2101", Then::Enter, "2026-05-20", true},
      {"27", Then::Enter, "2026-05-20", true},           {"2027-03-09", Then::AccessKey, "2027-03-09", false}, {"2026-02-30", Then::AccessKey, "2026-05-20", true},
      {"2027", Then::Click, "2027-05-20", false},        {"27", Then::Click, "2026-05-20", true},              {"2027-03-09", Then::CancelKey, "2027-03-09", false},
      {"2101", Then::CancelKey, "2026-05-20", true},     {"20270309", Then::CancelClick, "2027-03-09", false}, {"2026-13-01", Then::CancelClick, "2026-05-20", true},
      {"2027/3/9", Then::CloseBox, "2027-03-09", false}, {"1899-12-31", Then::CloseBox, "2026-05-20", true},
  };
  responder_.install();
  TypingWindow typing;
  auto& [window, box, other, ok, cancel] = typing;
  QList<QDate> okRead, cancelRead;  // the box's date as each click read it
  QObject::connect(ok, &pbCommand::Click, [&] { okRead << box->date(); });
  QObject::connect(cancel, &pbCommand::Click, [&] { cancelRead << box->date(); });
  // What the clerk does after typing, in the order of Then; a move of the focus and the close box come after.
  const Confirm confirmOf[] = {Confirm::Enter, Confirm::None, Confirm::AccessKey, Confirm::Click, Confirm::AccessKey, Confirm::Click, Confirm::None};
  for (const Case& c : cases) {
    const bool onCancel = c.then == Then::CancelKey || c.then == Then::CancelClick;
    const bool discards = onCancel || c.then == Then::CloseBox;
    SCOPED_TRACE(std::string(c.typed) + " then " + std::to_string(int(c.then)));
    box->setDateValue(QDate(2026, 5, 20));
    responder_.clear();
    okRead.clear();
    cancelRead.clear();
    int finished = 0;
    const auto counting = QObject::connect(box, &QDateEdit::editingFinished, [&] { ++finished; });
    ASSERT_TRUE(TypeDateAndConfirm(box, QString::fromUtf8(c.typed), onCancel ? cancel : ok, confirmOf[int(c.then)]));
    if (c.then == Then::FocusOut) {
      EXPECT_TRUE(box->isTyping()) << "nothing is taken while typing";
      EXPECT_EQ(box->date(), QDate(2026, 5, 20));
      other->setFocus();
    } else if (c.then == Then::CloseBox) {
      window.close();
    }
    QApplication::processEvents();
    QObject::disconnect(counting);
    EXPECT_FALSE(box->isTyping());
    EXPECT_EQ(box->dateText(), QString::fromUtf8(c.shown));
    EXPECT_EQ(box->text(), QString::fromUtf8(c.shown));
    // Said after the event that met it, unless the window is being discarded with the text.
    EXPECT_EQ(responder_.texts(), c.refused && !discards ? QStringList{QStringLiteral("止息日输入不合法！")} : QStringList{});
    if (!c.refused) EXPECT_GE(finished, 1) << "the window hears of the taken date";
    // 确定 acts only on a date the box took, and reads it; 取消 always acts.
    const bool okActs = !c.refused && c.then != Then::FocusOut && !discards;
    EXPECT_EQ(okRead, okActs ? QList<QDate>{ParseDateText(QString::fromUtf8(c.shown))} : QList<QDate>{});
    EXPECT_EQ(cancelRead, onCancel ? QList<QDate>{ParseDateText(QString::fromUtf8(c.shown))} : QList<QDate>{});
    EXPECT_EQ(DroppedTypedDate(&window), c.refused && discards) << "a refused text dropped on the way out is a change";
  }
}

TEST_F(TypedDateTest, TheMessageNamesTheBoxByItsLabelOrDate) {
  responder_.install();
  QWidget window;
  auto* form = new QFormLayout(&window);
  auto* first = new DateBox(&window);
  form->addRow(QStringLiteral("首次归还日期："), first);
  auto* range = new QHBoxLayout;
  form->addRow(range);
  auto* from = new DateBox(&window);
  auto* to = new DateBox(&window);
  range->addWidget(from);
  range->addWidget(new QLabel(QStringLiteral("至"), &window));
  range->addWidget(to);
  auto* named = new DateBox(&window);
  named->setLabel(QStringLiteral("归还日期"));
  range->addWidget(named);
  EXPECT_EQ(first->label(), QStringLiteral("首次归还日期"));
  EXPECT_EQ(from->label(), QStringLiteral("日期"));
  EXPECT_EQ(to->label(), QStringLiteral("日期")) << "the 至 between two boxes names neither";
  EXPECT_EQ(named->label(), QStringLiteral("归还日期"));

  // A year that makes 29 February of a common year is refused; an empty box stays empty.
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  first->setDateValue(QDate(2024, 2, 29));
  first->setFocus();
  QTest::keyClick(first, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(first, QStringLiteral("2025"));
  QTest::keyClick(first, Qt::Key_Enter);
  QApplication::processEvents();
  EXPECT_EQ(first->date(), QDate(2024, 2, 29));
  EXPECT_EQ(responder_.texts(), QStringList{QStringLiteral("首次归还日期输入不合法！")});
  to->setAllowEmpty(true);
  to->setEmpty();
  to->setFocus();
  QTest::keyClicks(to, QStringLiteral("2031-1-2"));
  QTest::keyClick(to, Qt::Key_Return);
  EXPECT_EQ(to->dateText(), QStringLiteral("2031-01-02"));
}

// A window that shows a new proposal for the date it hears of stops the click or the key that took
// the date; the next one acts. A press released elsewhere takes its stop with it, and a date taken
// with no action coming (the focus moved on) stops nothing.
TEST_F(TypedDateTest, ADateThatGivesANewProposalStopsTheActionThatTookIt) {
  responder_.install();
  TypingWindow typing;
  auto& [window, box, other, ok, cancel] = typing;
  QDate proposed;  // the date the window's proposal is for
  QObject::connect(box, &QDateEdit::editingFinished, [&] {
    if (box->date() == proposed) return;
    proposed = box->date();
    box->stopAction();
  });
  QList<QDate> acted;  // the box's date as each click read it
  QObject::connect(ok, &pbCommand::Click, [&] { acted << box->date(); });
  const QDate typed(2027, 3, 9);
  enum class Then { Again, ReleasedElsewhere, FocusMoved };
  const struct {
    Confirm how;
    Then then;
  } cases[] = {{Confirm::Enter, Then::Again},           {Confirm::AccessKey, Then::Again}, {Confirm::Click, Then::Again},
               {Confirm::None, Then::ReleasedElsewhere}, {Confirm::None, Then::FocusMoved}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.how) * 10 + int(c.then));
    box->setDateValue(QDate(2026, 5, 20));
    proposed = box->date();
    acted.clear();
    ASSERT_TRUE(TypeDateAndConfirm(box, DateText(typed), ok, c.how));
    switch (c.then) {
      case Then::Again:
        EXPECT_EQ(acted, QList<QDate>()) << "stopped on the new proposal";
        EXPECT_EQ(box->date(), typed);
        if (c.how == Confirm::Click) QTest::mouseClick(ok, Qt::LeftButton);
        else if (c.how == Confirm::AccessKey) QTest::keyClick(box, Qt::Key_O, Qt::AltModifier);
        else QTest::keyClick(box, Qt::Key_Return);
        break;
      case Then::ReleasedElsewhere:
        QTest::mousePress(ok, Qt::LeftButton);
        QTest::mouseRelease(ok, Qt::LeftButton, {}, QPoint(-20, -20));
        QApplication::processEvents();
        EXPECT_EQ(acted, QList<QDate>());
        QTest::mouseClick(ok, Qt::LeftButton);
        break;
      case Then::FocusMoved:
        other->setFocus();
        QApplication::processEvents();
        QTest::mouseClick(ok, Qt::LeftButton);
        break;
    }
    QApplication::processEvents();
    EXPECT_EQ(acted, QList<QDate>{typed}) << "the next confirmation acts on the date shown";
    EXPECT_EQ(responder_.texts(), QStringList());
  }
}
