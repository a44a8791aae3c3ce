#pragma once
// The date entry of every window: a date edit with a calendar pop-up showing "yyyy-MM-dd", and, where
// a window allows it, an explicit empty state (shown blank, read as an empty text). A whole date or a
// year alone may be typed over the selected text; it is taken on Enter, when the box loses the focus,
// before a shortcut or a command button acts, and when its window closes.
#include <QCalendarWidget>
#include <QDateEdit>
#include <QPointer>

class pbCommand;

class DateBox : public QDateEdit {
  Q_OBJECT
 public:
  explicit DateBox(QWidget* parent = nullptr);
  // Whether the box may be empty; an empty box reads "" from dateText().
  void setAllowEmpty(bool allow);
  bool allowEmpty() const { return allowEmpty_; }
  bool isEmpty() const { return empty_; }
  void setEmpty();
  // "yyyy-MM-dd", or "" when empty.
  QString dateText() const;
  // Sets from a date text; an empty or invalid text empties the box when allowed, else keeps the date.
  void setDateText(const QString& text);
  void setDateValue(const QDate& d);
  // The calendar of the pop-up, built on first use; hides QDateEdit's so that a day picked in it
  // is seen by the box however the calendar was reached.
  QCalendarWidget* calendarWidget() const;

  static QDate firstDate() { return {1900, 1, 1}; }
  static QDate lastDate() { return {2100, 12, 31}; }
  // What a typed text makes of `current`: a whole date ("2027-03-09", "2027/3/9", "20270309") or a
  // year alone ("2027", the month and day kept). Invalid for anything else, an impossible date or one
  // outside firstDate()..lastDate().
  static QDate parseTyped(const QString& text, const QDate& current);
  // The caption that names the box in its messages: the one set, else the label beside it (its
  // buddy, or the label left of it in the layout), else "日期".
  void setLabel(const QString& label) { label_ = label; }
  QString label() const;
  // Whether a typed text waits to be taken.
  bool isTyping() const { return typing_; }
  // Whether a typed text the box refused was dropped because its window was being discarded: a
  // change of the clerk's that the window's question about leaving counts, until a date is set anew.
  bool droppedTyped() const { return droppedTyped_; }
  // What the program asks before a command button acts: the date box being typed in takes its text,
  // so that the button reads what the clerk sees. False (the click stopped) when it refuses the text,
  // or a refusal of this same event is still to be said; a button that discards its window (取消,
  // 关闭, ...) drops a refused text quietly and goes on.
  static bool SettleBeforeClick(pbCommand* button);
  // Said by the window while it hears of the date (its change, or editingFinished) when the date
  // made it show a new proposal: a command button's click or a shortcut about to act on the box
  // stops there, so that the clerk sees what the window now shows and confirms again. Nothing
  // happens when no action is coming (the focus left the box otherwise).
  void stopAction();

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  QString textFromDateTime(const QDateTime& dt) const override;
  QValidator::State validate(QString& input, int& pos) const override;

 private:
  bool allowEmpty_ = false;
  bool empty_ = false;
  bool typing_ = false;
  bool wholeSelected_ = false;
  QString label_;
  bool droppedTyped_ = false;
  bool refusalPending_ = false;  // a refusal waits to be said after the event that caused it
  bool actionComing_ = false;    // the date is being taken for a click or a shortcut
  bool actionStopped_ = false;   // and the window has asked to stop that action
  int swallowKey_ = 0;           // the key of a shortcut the box stopped, which comes next as a key press
  QPointer<QCalendarWidget> connectedCalendar_;
  void connectCalendar(QCalendarWidget* calendar);
  // How a refused text is told: at once, after the current event, or not at all (its window is
  // being discarded, and the text with it).
  enum class Say { Now, Later, Never };
  // Takes the typed text; else shows the old value again, tells as `say` says and returns false.
  bool commitTyped(Say say);
  // Takes a valid typed text for an action about to read the box, telling the window as losing the
  // focus does; a refused one is said after the event.
  bool takeBeforeAction();
  // For a window being discarded: a valid text is taken, a refused one dropped without a word.
  void takeOrDrop();
};

// Whether a date box of `window` dropped a typed text as the window was being discarded.
bool DroppedTypedDate(const QWidget* window);

class QLineEdit;
// Makes a text box accept only what a rate may hold: digits and one ".", no more whole digits than
// Money::kMaxRate has.
void MakeAmountBox(QLineEdit* box);
// Makes a text box accept only what an amount of money may hold: no more whole digits than
// Money::kMaxAmount has, one "." and at most two decimals, and no input method. A text pasted or dropped is read alone (full-width digits taken,
// separators of whole thousands dropped) and put where Qt would put it; when the box's text would then
// not fit, it is refused with `label` + "输入不合法！" and the box keeps its text.
void MakeMoneyBox(QLineEdit* box, const QString& label);
