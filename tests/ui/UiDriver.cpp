/*
 * Helpers for Qt UI tests that drive widgets from inside the event loop. When polls a condition on
 * a zero-interval timer and runs an action once it holds. WhenModal builds on it to act on a newly
 * shown modal widget, which is how Refused answers the message box a click is expected to raise.
 * Click and DoubleClick send synthetic mouse input. ClashingAccelerators reports mnemonic letters
 * shared by more than one usable control.
 */
#include "tests/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <map>

#include "shell/ui/DlgMessage.h"

namespace tarnwell::test {

void When(std::function<bool()> ready, std::function<void()> act) {
  // The timer has no parent and deletes itself after act runs; if ready never returns true it
  // keeps polling.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll,
                   [poll, ready = std::move(ready), act = std::move(act)] {
                     if (!ready()) return;
                     // Stopping before act keeps a nested event loop started by act from firing
                     // the timer and running act again.
                     poll->stop();
                     poll->deleteLater();
                     act();
                   });
  poll->start(0);
}

void WhenModal(std::function<void(QWidget* dialog)> act, QWidget* current) {
  When(
      [current] {
        QWidget* modal = QApplication::activeModalWidget();
        // Excluding current lets a caller wait for a dialog opened on top of one that is already
        // modal.
        return modal && modal != current && modal->isVisible();
      },
      [act = std::move(act)] { act(QApplication::activeModalWidget()); });
}

void Click(QWidget* window, const QString& name) {
  auto* button = window->findChild<QAbstractButton*>(name);
  // ASSERT_NE returns only from Click, not from the calling test.
  ASSERT_NE(button, nullptr) << name.toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

void DoubleClick(QWidget* widget, QPoint at) {
  // QTest's own double click leaves out the press the window system sends before it.
  const QPointF point(at);
  const QEvent::Type sequence[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                   QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease};
  for (const QEvent::Type type : sequence) {
    // Press and double-click events report the left button as held; releases report no buttons.
    const bool down = type != QEvent::MouseButtonRelease;
    QMouseEvent event(type, point, widget->mapToGlobal(point), Qt::LeftButton,
                      down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
}

QString Refused(QWidget& dialog, const QString& name) {
  QString shown;
  // The handler is armed before the click, since the click may block inside the message box's own
  // event loop; shown is filled there by reference.
  WhenModal(
      [&shown](QWidget* message) {
        shown = static_cast<TMessageDlg*>(message)->ShownText();
        static_cast<QDialog*>(message)->accept();
      },
      &dialog);
  Click(&dialog, name);
  // A refusal must leave the dialog open and not accepted.
  EXPECT_TRUE(dialog.isVisible()) << shown.toStdString();
  if (auto* asDialog = qobject_cast<QDialog*>(&dialog)) {
    EXPECT_NE(asDialog->result(), QDialog::Accepted) << shown.toStdString();
  }
  return shown;
}

std::vector<std::string> ClashingAccelerators(const QWidget& window) {
  std::map<QChar, QStringList> owners;
  const auto add = [&owners](const QString& text) {
    // Example: in "Save && &Quit" the '&' at 5 is escaped, so the search resumes at 7, finds 8 and
    // records 'q'. Only the first mnemonic of a text counts, and a trailing '&' is ignored.
    for (qsizetype at = text.indexOf(QLatin1Char('&')); at >= 0 && at + 1 < text.size();
         at = text.indexOf(QLatin1Char('&'), at + 2)) {
      if (text[at + 1] == QLatin1Char('&')) continue;
      owners[text[at + 1].toLower()].append(text);
      return;
    }
  };
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
    if (button->isVisible() && button->isEnabled()) add(button->text());
  for (const QLabel* label : window.findChildren<QLabel*>())
    if (label->isVisible() && label->buddy() && label->buddy()->isEnabled()) add(label->text());
  std::vector<std::string> clashes;
  // std::map yields clashes ordered by letter, e.g. "s: &Save | &Send".
  for (const auto& [letter, texts] : owners)
    if (texts.size() > 1)
      clashes.push_back((QString(letter) + ": " + texts.join(QStringLiteral(" | "))).toStdString());
  return clashes;
}

}  // namespace tarnwell::test
