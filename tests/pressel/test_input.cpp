// Mouse, keyboard, focus and hover on a shown button: which events it raises and when it clicks.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

#include "pbCommand.h"

namespace {

// Each test gets a new window with one button at (10,10), 75 by 23, whose caption "确定(&R)" gives
// it the access key R. The Click spy is made last, so it records only clicks raised by the test
// itself.
class ButtonInput : public ::testing::Test {
protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->resize(320, 120);
    // The window owns the button as a Qt child and deletes it with itself, so the fixture never
    // deletes b.
    b = new pbCommand(window.get());
    b->setGeometry(10, 10, 75, 23);
    b->setCaption(QStringLiteral("确定(&R)"));
    window->show();
    // The mouse, key and focus steps below need a window that is on screen, so the test stops here
    // if the window never appears.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    clicks = std::make_unique<QSignalSpy>(b, &pbCommand::Click);
  }
  // The press point and the release point can differ, because the release point decides whether a
  // click happens.
  void click(Qt::MouseButton button, QPoint press, QPoint release) {
    QTest::mousePress(b, button, {}, press);
    QTest::mouseRelease(b, button, {}, release);
  }
  // Focus changes and the Alt access key need the active window, so the focus tests and the
  // access-key tests call this first.
  void activate() {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  std::unique_ptr<QWidget> window;
  pbCommand* b = nullptr;
  std::unique_ptr<QSignalSpy> clicks;
};

}  // namespace

TEST_F(ButtonInput, LeftButtonClicksWhenReleasedOverTheButton) {
  // MouseDown carries the button code, the shift state and x, read back below as 1, 1 and 20.0.
  QSignalSpy downs(b, &pbCommand::MouseDown), ups(b, &pbCommand::MouseUp);
  QTest::mousePress(b, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 10));
  EXPECT_EQ(b->lastState(), 2);  // drawn pressed
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(30, 12));
  EXPECT_EQ(clicks->count(), 1);
  ASSERT_EQ(downs.count(), 1);
  EXPECT_EQ(downs.at(0).at(0).toInt(), 1);  // left
  EXPECT_EQ(downs.at(0).at(1).toInt(), 1);  // Shift
  EXPECT_DOUBLE_EQ(downs.at(0).at(2).toDouble(), 20.0);
  EXPECT_EQ(ups.count(), 1);
  EXPECT_EQ(b->lastState(), 0);

  // x = 200 is past the button's width of 75, so this press and release raise no click and the
  // button is drawn normal again.
  click(Qt::LeftButton, QPoint(20, 10), QPoint(200, 10));  // released beside it
  EXPECT_EQ(clicks->count(), 1);
  EXPECT_EQ(b->lastState(), 0);
}

TEST_F(ButtonInput, OtherButtonsAndDisabledButtonsDoNotClick) {
  QTest::mousePress(b, Qt::RightButton, {}, QPoint(20, 10));
  EXPECT_EQ(b->lastState(), 0);  // a right press is not drawn pressed
  QTest::mouseRelease(b, Qt::RightButton, {}, QPoint(20, 10));
  QTest::mousePress(b, Qt::MiddleButton, {}, QPoint(20, 10));
  EXPECT_EQ(b->lastState(), 2);  // a middle press is, but does not click
  QTest::mouseRelease(b, Qt::MiddleButton, {}, QPoint(20, 10));
  EXPECT_EQ(clicks->count(), 0);

  // While the button is disabled, neither the mouse nor PerformClick raises Click. Once it is
  // enabled again, PerformClick does.
  b->setEnabled(false);
  click(Qt::LeftButton, QPoint(20, 10), QPoint(20, 10));
  b->PerformClick();
  EXPECT_EQ(clicks->count(), 0);
  b->setEnabled(true);
  b->PerformClick();
  EXPECT_EQ(clicks->count(), 1);
}

TEST_F(ButtonInput, DoubleClickClicksTwice) {
  QSignalSpy downs(b, &pbCommand::MouseDown);
  // What a widget receives of a double click: press, release, double click, release.
  click(Qt::LeftButton, QPoint(20, 10), QPoint(20, 10));
  // The double-click event counts as a second press. It raises MouseDown and draws the button
  // pressed, and its release gives the second click.
  QTest::mouseDClick(b, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(b->lastState(), 2);
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(downs.count(), 2);
  EXPECT_EQ(clicks->count(), 2);
}

TEST_F(ButtonInput, SpaceClicksOnRelease) {
  QTest::keyPress(b, Qt::Key_Space);
  EXPECT_EQ(b->lastState(), 2);
  EXPECT_EQ(clicks->count(), 0);
  QTest::keyRelease(b, Qt::Key_Space);
  EXPECT_EQ(clicks->count(), 1);
  EXPECT_EQ(b->lastState(), 0);

  // A release without its press raises nothing; Enter does not click either.
  pbCommand other(window.get());
  QSignalSpy otherClicks(&other, &pbCommand::Click);
  // This button never saw the press, so the release alone raises nothing.
  QTest::keyRelease(&other, Qt::Key_Space);
  QTest::keyClick(&other, Qt::Key_Return);
  EXPECT_EQ(otherClicks.count(), 0);
}

TEST_F(ButtonInput, KeyHandlersCanChangeTheKey) {
  QList<int> pressed, released;
  QObject::connect(b, &pbCommand::KeyPress, b, [&pressed](int& ascii) { pressed << ascii; });
  QObject::connect(b, &pbCommand::KeyUp, b, [&released](int& code, int shift) { released << code << shift; });
  // KeyDown passes the key code by reference. Setting it to 0 for Space (32) stops both the
  // pressed look and the click, but KeyPress still reports 32.
  QObject::connect(b, &pbCommand::KeyDown, b, [](int& code, int) { if (code == 32) code = 0; });
  QTest::keyClick(b, ' ');
  EXPECT_EQ(clicks->count(), 0);  // the handler took the Space away
  EXPECT_EQ(pressed, QList<int>({32}));
  QTest::keyClick(b, Qt::Key_F2, Qt::ControlModifier);
  // KeyUp is not changed by the KeyDown handler, so Space still arrives as 32 with shift 0.
  EXPECT_EQ(released, QList<int>({32, 0, 113, 2, 17, 0}));  // Windows key codes: F2 with Ctrl (2), then Ctrl
}

TEST_F(ButtonInput, CheckBoxBehaviourFlipsValueBeforeClick) {
  b->setCheckBoxBehaviour(true);
  QSignalSpy changes(b, &pbCommand::propertyChanged);
  QList<bool> seen;
  // Click sees the flipped Value: true after the mouse, false after Space, true after
  // PerformClick.
  QObject::connect(b, &pbCommand::Click, b, [&] { seen << b->Value(); });
  click(Qt::LeftButton, QPoint(20, 10), QPoint(20, 10));
  EXPECT_EQ(b->lastState(), 2);  // stays drawn pressed while Value is True
  QTest::keyClick(b, Qt::Key_Space);
  b->PerformClick();
  EXPECT_EQ(seen, QList<bool>({true, false, true}));
  EXPECT_EQ(changes.count(), 0);  // not reported as a change of the design

  // The host's BeforeClick is asked first, whichever way the click comes; false stops the flip and
  // the click both.
  activate();
  QList<pbCommand*> asked;
  bool allow = false;
  pbCommand::setBeforeClick([&](pbCommand* button) {
    asked << button;
    return allow;
  });
  const std::function<void()> ways[] = {[this] { click(Qt::LeftButton, QPoint(20, 10), QPoint(20, 10)); },
                                        [this] { QTest::keyClick(b, Qt::Key_Space); },
                                        [this] { QTest::keyClick(window.get(), Qt::Key_R, Qt::AltModifier); },
                                        [this] { b->PerformClick(); }};
  // With allow set to false, each way only asks the hook. Nothing flips and nothing is seen, so
  // seen stays at 3 and Value stays true.
  for (const auto& way : ways) way();
  EXPECT_EQ(seen.size(), 3);
  EXPECT_TRUE(b->Value());
  EXPECT_EQ(b->lastState(), 2) << "drawn as Value stands";
  allow = true;
  for (const auto& way : ways) way();
  pbCommand::setBeforeClick({});
  EXPECT_EQ(seen, QList<bool>({true, false, true, false, true, false, true}));
  // 8 is 4 ways times 2 passes: the hook is asked once per way in each pass, whatever it answers.
  EXPECT_EQ(asked, QList<pbCommand*>(8, b));
}

TEST_F(ButtonInput, AccessKeyAndArrowKeys) {
  // These buttons are made after the window was shown, so each one stays hidden until show() is
  // called on it.
  auto* second = new pbCommand(window.get());
  second->setGeometry(100, 10, 75, 23);
  auto* third = new pbCommand(window.get());
  third->setGeometry(190, 10, 75, 23);
  second->show();
  third->show();
  activate();
  b->setFocus();
  // Right and Down move focus to the next button, Left and Up to the one before. The button's own
  // focus flag follows Qt focus.
  QTest::keyClick(b, Qt::Key_Right);
  EXPECT_TRUE(second->hasFocus());
  EXPECT_TRUE(second->hasFocusFlag());
  EXPECT_FALSE(b->hasFocusFlag());
  QTest::keyClick(second, Qt::Key_Down);
  EXPECT_TRUE(third->hasFocus());
  QTest::keyClick(third, Qt::Key_Up);
  EXPECT_TRUE(second->hasFocus());
  QTest::keyClick(second, Qt::Key_Left);
  EXPECT_TRUE(b->hasFocus());

  // The key goes to third, yet b clicks, because the access key applies across the whole window.
  // Once the caption loses "(&R)", Alt+R does nothing.
  QTest::keyClick(third, Qt::Key_R, Qt::AltModifier);  // Alt+R anywhere in the window
  EXPECT_EQ(clicks->count(), 1);
  b->setCaption(QStringLiteral("确定"));
  QTest::keyClick(third, Qt::Key_R, Qt::AltModifier);
  EXPECT_EQ(clicks->count(), 1);
}

TEST_F(ButtonInput, HoverRaisesMouseOverOnceAndMouseOutWhenThePointerIsAway) {
  bool over = true;
  // The probe takes the place of the real pointer check, so the test decides whether the pointer
  // counts as over the button. The waits of three hover intervals give several checks time to run.
  b->setPointerProbe([&over](const pbCommand*) { return over; });
  QSignalSpy overs(b, &pbCommand::MouseOver), outs(b, &pbCommand::MouseOut);
  QTest::mouseMove(b, QPoint(20, 10));
  QTest::mouseMove(b, QPoint(25, 11));
  EXPECT_EQ(overs.count(), 1);
  EXPECT_TRUE(b->isHovered());
  QTest::qWait(3 * pbCommand::kHoverInterval);
  EXPECT_EQ(outs.count(), 0);  // the pointer is still over it
  over = false;
  EXPECT_TRUE(outs.wait(1000));
  EXPECT_FALSE(b->isHovered());
  QTest::qWait(3 * pbCommand::kHoverInterval);
  EXPECT_EQ(outs.count(), 1);

  // A drag with the left button over it draws pressed and leaves the hover flag clear.
  over = true;
  // Pressing with the left button and moving clears the hover flag. The release raises no
  // MouseOver, and only the next move raises the second one.
  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(20, 10));
  QTest::mouseMove(b, QPoint(22, 10));
  EXPECT_FALSE(b->isHovered());
  EXPECT_EQ(b->lastState(), 2);
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(22, 10));
  EXPECT_EQ(overs.count(), 1);
  QTest::mouseMove(b, QPoint(24, 10));
  EXPECT_EQ(overs.count(), 2);
}

TEST_F(ButtonInput, ClicksOutsideTheOvalDoNotReachIt) {
  // The oval's mask leaves out the corner (1,1), so a click there never reaches the button.
  // (37,11), near the middle of the 75 by 23 button, is inside the oval.
  b->setButtonType(pbCommand::OvalFlat);
  EXPECT_FALSE(b->mask().contains(QPoint(1, 1)));
  click(Qt::LeftButton, QPoint(1, 1), QPoint(1, 1));
  EXPECT_EQ(clicks->count(), 0);
  click(Qt::LeftButton, QPoint(37, 11), QPoint(37, 11));
  EXPECT_EQ(clicks->count(), 1);
}
