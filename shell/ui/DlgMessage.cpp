/*
 * Builds the program's modal message boxes and its floating wait window, and runs them for the
 * TMessageDialogs interface. Each box derives from TMessageDlg: its constructor makes the icon,
 * label and bevel, then the derived constructor adds buttons with AddButton and calls Arrange.
 * Arrange must come last, because it sizes the button column and the dialog from the buttons
 * already added. Arrange cuts the text with FitLabelText and measures it with WrappedSize, so one
 * unbreakable word cannot widen the fixed 400-pixel dialog. TQtMessageDialogs places each dialog
 * and runs it with exec, and it owns the one wait window together with the owner that window
 * disabled.
 */
#include "shell/ui/DlgMessage.h"

#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <climits>

#include "shell/ui/AboutBox.h"
#include "shell/ui/DisplayText.h"
#include "shell/ui/WindowPlacement.h"

namespace tarnwell {

namespace {

const QString kCaption = QStringLiteral("Halvora Tarnwell");
// Appended to a cut text. Its width counts in every fit test, so the kept part shrinks to make
// room for it.
const QString kEllipsis = QStringLiteral("...");

// The dialog's client width; the height follows the text.
constexpr int kClientWidth = 400;
constexpr int kMargin = 8;
constexpr int kButtonGap = 6;
constexpr int kIconSize = 32;
// The text starts right of the icon, inside the bevel.
constexpr int kTextLeft = 2 * kMargin + kIconSize + kMargin;
constexpr int kTextTop = 2 * kMargin;
// Room left free between the text and the bevel's right edge.
constexpr int kTextRightGap = 6;
// The client height is the text's height and this, but at least kMinClientHeight.
constexpr int kExtraHeight = 32;
constexpr int kMinClientHeight = 100;

// A line may break after it: blanks and line breaks, but not the blanks that hold words together.
bool IsBreakingBlank(QChar c) {
  // The three excluded spaces join words, so a cut must not treat them as word ends; the
  // zero-width space is let in as a place to break.
  return (c.isSpace() && c != QChar(0x00A0) && c != QChar(0x2007) && c != QChar(0x202F)) ||
         c == QChar(0x200B);
}

// Word-wrapped text only grows wider than `width` when some unbreakable piece is wider, so
// comparing widths alone tells whether it fits; the height never matters.
bool Fits(const QString& text, const QFontMetrics& metrics, int width) {
  return WrappedSize(text, metrics, width).width() <= width;
}

}  // namespace

// Replacing "\r\n" before a lone "\r" makes a Windows line end one break rather than two; for
// example "a\r\nb\rc" becomes "a\nb\nc".
QString DialogText(std::string_view text) {
  QString shown = DisplayString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

// The rectangle's height is only a bound that is never reached, so `width` alone limits the lines;
// a word wider than `width` stays on one line and widens the result.
QSize WrappedSize(const QString& text, const QFontMetrics& metrics, int width) {
  return metrics
      .boundingRect(QRect(0, 0, width, INT_MAX / 2),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text)
      .size();
}

// Returns `text` untouched when it fits, and never returns an empty string: when not even one
// character fits beside the dots, only the dots are left.
QString FitLabelText(const QString& text, const QFontMetrics& metrics, int width) {
  if (Fits(text, metrics, width)) return text;
  const auto boundaries = [&text](QTextBoundaryFinder::BoundaryType type) {
    std::vector<qsizetype> positions;
    QTextBoundaryFinder finder(type, text);
    // Starts at 0 and also collects text.size(), after which the finder returns -1; both ends are
    // therefore in every list.
    for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary()) positions.push_back(at);
    return positions;
  };
  // Characters are whole graphemes, so that no accent or surrogate pair is cut in two.
  const std::vector<qsizetype> graphemes = boundaries(QTextBoundaryFinder::Grapheme);
  // Line boundaries end the pieces that wrapping keeps whole; a prefix ending at one of them is
  // measured without dots.
  const std::vector<qsizetype> breaks = boundaries(QTextBoundaryFinder::Line);
  const auto fitsKept = [&](qsizetype end) {
    return Fits(text.left(end) + kEllipsis, metrics, width);
  };
  // A wrapped text fits while each piece between two places where a line may break fits, so
  // the rule's longest fitting text is found by halving rather than by taking one character at
  // a time. Up to the first piece that is too wide, every piece fits:
  size_t fitting = 0;
  // The search keeps breaks[fitting] as the end of a prefix that fits (0 always does). Because the
  // whole text did not fit, fitting stays below the last index, so breaks[fitting + 1] exists
  // below. Example: breaks {0, 4, 9, 15} where only prefixes up to 9 fit. With fitting 0 and high
  // 3, middle 2 fits; middle 3 then fails and high becomes 2, leaving fitting at 2.
  for (size_t high = breaks.size() - 1; fitting < high;) {
    const size_t middle = fitting + (high - fitting + 1) / 2;
    if (Fits(text.left(breaks[middle]), metrics, width))
      fitting = middle;
    else
      high = middle - 1;
  }
  // The text may end in that piece or in one before it. Cut in a word, the dots widen it the
  // more the longer it is kept, so the longest cut of a word that fits is found by halving.
  // Blanks follow rules of their own at the start of a line (a tab, a line break), and are few:
  // they are tried one at a time.
  for (size_t piece = fitting + 1; piece-- > 0;) {
    // The candidate cuts are the grapheme boundaries after breaks[piece], up to and including
    // breaks[piece + 1]. A cut at breaks[piece] itself is the previous piece's last candidate, and
    // a cut at 0 is never tried.
    const auto first = std::upper_bound(graphemes.begin(), graphemes.end(), breaks[piece]);
    auto end = std::upper_bound(first, graphemes.end(), breaks[piece + 1]);
    while (end != first) {
      // The character just before the candidate end decides. A breaking blank there is kept with
      // the text and tried alone, falling back one grapheme at a time.
      if (IsBreakingBlank(text[*(end - 1) - 1])) {
        --end;
        if (fitsKept(*end)) return text.left(*end) + kEllipsis;
        continue;
      }
      // Otherwise start walks back to the word's shortest cut, which keeps one grapheme of it: for
      // "ab cd" that is "ab c".
      auto start = end - 1;
      while (start != first && !IsBreakingBlank(text[*(start - 1) - 1])) --start;
      // Within the word, the search holds *start as fitting and *end as not fitting or out of
      // range, so *end is never measured; it ends at the longest cut that fits.
      if (fitsKept(*start)) {
        while (end - start > 1) {
          const auto middle = start + (end - start) / 2;
          if (fitsKept(*middle))
            start = middle;
          else
            end = middle;
        }
        return text.left(*start) + kEllipsis;
      }
      // Not even one grapheme of this word fits with the dots, so the search moves to the blank or
      // word before it, and then to earlier pieces.
      end = start;
    }
  }
  // Reached only when no cut of at least one grapheme fits beside the dots.
  return kEllipsis;
}

// AddButton must run before Arrange, which sizes the button column and the dialog from the buttons
// there are.
TMessageDlg::TMessageDlg(const QString& text, QWidget* owner)
    : TMessageDlg(text, QStyle::SP_MessageBoxInformation, kCaption, owner) {
  AddButton(QStringLiteral("OK"), QDialog::Accepted, QStringLiteral("btnOK"));
  Arrange();
}

// Leaves the label empty and the parts unplaced; Arrange sets the fitted text and all geometry.
TMessageDlg::TMessageDlg(const QString& text, QStyle::StandardPixmap icon, const QString& caption,
                         QWidget* owner)
    : QDialog(owner), text_(text) {
  setWindowTitle(caption);
  setModal(true);
  auto* bevel = new QFrame(this);
  bevel->setObjectName(QStringLiteral("bvlMessage"));
  bevel->setFrameShape(QFrame::StyledPanel);
  bevel->setFrameShadow(QFrame::Sunken);
  bevel_ = bevel;
  image_ = new QLabel(this);
  image_->setObjectName(QStringLiteral("imgIcon"));
  image_->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(kIconSize, kIconSize));
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("lblMessage"));
  // Plain text, so markup characters in a message show exactly as typed.
  label_->setTextFormat(Qt::PlainText);
  label_->setWordWrap(true);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// Empty until Arrange has run.
QString TMessageDlg::ShownText() const { return label_->text(); }

QPushButton* TMessageDlg::AddButton(const QString& caption, int result, const QString& name) {
  auto* button = new QPushButton(caption, this);
  button->setObjectName(name);
  // The default button answers Enter, so that is OK or Yes here.
  if (buttons_.empty()) button->setDefault(true);
  // done ends exec with `result`, which Run hands back to the caller.
  connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
  buttons_.push_back(button);
  return button;
}

void TMessageDlg::Arrange() {
  // Each button is at least 75 by 25, and as large as the largest hint. With two buttons of 75 by
  // 25: buttonLeft = 400 - 8 - 75 = 317 and bevelRight = 309. The text room is 309 - 6 - 56 = 247.
  // The button column is 2 * 31 - 6 = 56 high, so the height is at least max(100, 56 + 16) = 100.
  QSize button(75, 25);
  for (const QPushButton* b : buttons_) button = button.expandedTo(b->sizeHint());
  const int buttonLeft = kClientWidth - kMargin - button.width();
  const int bevelRight = buttonLeft - kMargin;
  const int room = bevelRight - kTextRightGap - kTextLeft;
  const QFontMetrics metrics(label_->font());
  // Cut with the same metrics and width the label wraps at, so the shown text fits the room.
  const QString shown = FitLabelText(text_, metrics, room);
  const int textHeight = WrappedSize(shown, metrics, room).height();
  const int buttonsHeight =
      static_cast<int>(buttons_.size()) * (button.height() + kButtonGap) - kButtonGap;
  const int height =
      std::max({textHeight + kExtraHeight, kMinClientHeight, buttonsHeight + 2 * kMargin});
  label_->setText(shown);
  label_->setGeometry(kTextLeft, kTextTop, room, textHeight);
  image_->setGeometry(2 * kMargin, kTextTop, kIconSize, kIconSize);
  bevel_->setGeometry(kMargin, kMargin, bevelRight - kMargin, height - 2 * kMargin);
  int top = kMargin;
  for (QPushButton* b : buttons_) {
    b->setGeometry(buttonLeft, top, button.width(), button.height());
    top += button.height() + kButtonGap;
  }
  // Fixed, so the user cannot resize what Arrange placed by hand.
  setFixedSize(kClientWidth, height);
}

TConfirmDlg::TConfirmDlg(const QString& text, QWidget* owner, int timeoutMs)
    : TMessageDlg(text, QStyle::SP_MessageBoxQuestion, QStringLiteral("Confirm"), owner) {
  AddButton(QStringLiteral("&Yes"), caYes, QStringLiteral("btnYes"));
  AddButton(QStringLiteral("&No"), caNo, QStringLiteral("btnNo"));
  Arrange();
  // Zero or a negative value makes no timer, and the dialog then waits for an answer.
  if (timeoutMs > 0) {
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("tmrClose"));
    timer_->setSingleShot(true);
    timer_->setInterval(timeoutMs);
    // The timeout ends the dialog with caUnanswered, which neither button gives.
    connect(timer_, &QTimer::timeout, this, [this] { done(caUnanswered); });
  }
}

// Escape and the close button call reject, so they answer caNo rather than QDialog's rejected
// result.
void TConfirmDlg::reject() { done(caNo); }

void TConfirmDlg::showEvent(QShowEvent* event) {
  TMessageDlg::showEvent(event);
  // The time counts from the first show, not from construction; the isActive check keeps a later
  // show event from restarting it.
  if (timer_ && !timer_->isActive()) timer_->start();
}

TWarningDlg::TWarningDlg(const QString& text, bool error, QWidget* owner)
    : TMessageDlg(text, error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning,
                  kCaption, owner) {
  AddButton(QStringLiteral("OK"), QDialog::Accepted, QStringLiteral("btnOK"));
  Arrange();
}

TWaitDlg::TWaitDlg(const QString& text, std::function<void()> stop)
    : QWidget(nullptr,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(QStringLiteral(" Halvora Tarnwell"));
  auto* label = new QLabel(text, this);
  label->setObjectName(QStringLiteral("lblWait"));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  const QSize textSize = label->sizeHint();
  // The window is 240 pixels wide, or the text's width plus 32 if that is more. The label spans
  // the top and is 32 pixels taller than its text when a button follows, 48 when none does.
  // Example: a 100 by 16 text with `stop` gives 240 by 48; the button sits at y 48, and the window
  // grows to 48 + the button's height + 16.
  QSize size(std::max(240, textSize.width() + 4 * kMargin),
             textSize.height() + (stop ? 4 : 6) * kMargin);
  label->setGeometry(0, 0, size.width(), size.height());
  if (stop) {
    stop_ = new QPushButton(QStringLiteral("&Stop"), this);
    stop_->setObjectName(QStringLiteral("btnStop"));
    stop_->setDefault(true);
    const QSize button = stop_->sizeHint().expandedTo(QSize(75, 0));
    stop_->setGeometry((size.width() - button.width()) / 2, size.height(), button.width(),
                       button.height());
    size.setHeight(size.height() + button.height() + 2 * kMargin);
    connect(stop_, &QPushButton::clicked, this, [this, stop = std::move(stop)] {
      // Disabling first means a second click, or Escape, cannot call `stop` again.
      stop_->setEnabled(false);
      stop();
    });
  }
  setFixedSize(size);
}

void TWaitDlg::keyPressEvent(QKeyEvent* event) {
  // Only a bare Escape, and only while Stop is still enabled, goes to the button; everything else
  // takes the usual path.
  if (stop_ && stop_->isEnabled() && event->key() == Qt::Key_Escape && event->modifiers() == 0) {
    stop_->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

TQtMessageDialogs::TQtMessageDialogs() = default;

// Re-enables a waiting owner and closes the wait window if one is still up.
TQtMessageDialogs::~TQtMessageDialogs() { HideWait(); }

int TQtMessageDialogs::Run(TMessageDlg* dialog, QWidget* owner, TPlacement without, int whenGone) {
  if (owner)
    CentreOn(*dialog, owner);
  else if (without == TPlacement::TaskbarCorner)
    PlaceAtTaskbarCorner(*dialog);
  else
    CentreOnScreen(*dialog);
  // exec runs a nested event loop in which the owner may be deleted, taking its child dialog with
  // it. The guard detects this, so the dialog is not deleted twice and `whenGone` is returned.
  const QPointer<TMessageDlg> alive(dialog);
  const int result = dialog->exec();
  if (!alive) return whenGone;
  delete dialog;
  return result;
}

void TQtMessageDialogs::ShowInfo(const std::string& text, QWidget* owner) {
  // Without an owner, ShowInfo, ShowErrorOver and both confirmations go to the taskbar corner, and
  // ShowWarning and ShowError go to the middle of the screen.
  Run(new TMessageDlg(DialogText(text), owner), owner, TPlacement::TaskbarCorner, 0);
}

void TQtMessageDialogs::ShowWarning(const std::string& text, QWidget* owner) {
  Run(new TWarningDlg(DialogText(text), false, owner), owner, TPlacement::Screen, 0);
}

void TQtMessageDialogs::ShowError(const std::string& text) {
  Run(new TWarningDlg(DialogText(text), true), nullptr, TPlacement::Screen, 0);
}

void TQtMessageDialogs::ShowErrorOver(const std::string& text, QWidget* owner) {
  Run(new TWarningDlg(DialogText(text), true, owner), owner, TPlacement::TaskbarCorner, 0);
}

int TQtMessageDialogs::Confirm(const std::string& text, QWidget* owner) {
  // A confirmation whose owner went away answers caNo.
  return Run(new TConfirmDlg(DialogText(text), owner), owner, TPlacement::TaskbarCorner, caNo);
}

int TQtMessageDialogs::ConfirmTimed(const std::string& text, QWidget* owner) {
  return Run(new TConfirmDlg(DialogText(text), owner, ConfirmTimeoutMs), owner,
             TPlacement::TaskbarCorner, caNo);
}

void TQtMessageDialogs::ShowWait(QWidget* owner, const std::string& text,
                                 std::function<void()> stop) {
  // Only one wait window exists, so an earlier one is closed and its owner re-enabled first.
  HideWait();
  wait_ = std::make_unique<TWaitDlg>(DialogText(text), std::move(stop));
  waitOwner_ = owner;
  // Owned windows are disabled with their owner, so the wait window stands alone and only
  // keeps above it.
  CentreOn(*wait_, owner);
  if (owner) {
    // winId creates the native window; without it windowHandle is null and no transient parent
    // could be set.
    wait_->winId();
    if (owner->window()->windowHandle())
      wait_->windowHandle()->setTransientParent(owner->window()->windowHandle());
    // The owner is disabled after the wait window is made; that window has no parent, so it stays
    // enabled.
    owner->setEnabled(false);
  }
  wait_->show();
}

void TQtMessageDialogs::HideWait() {
  // waitOwner_ is a QPointer, so an owner deleted meanwhile is skipped. The owner is set enabled
  // whatever its state was before ShowWait.
  if (waitOwner_) waitOwner_->setEnabled(true);
  waitOwner_.clear();
  if (!wait_) return;
  wait_->hide();
  wait_.reset();
}

void TQtMessageDialogs::ShowAbout(const std::string& versionText, bool fromTray) {
  // From the tray, or when no MainWindow callback is set, the box has no owner.
  QWidget* mainWindow = !fromTray && MainWindow ? MainWindow() : nullptr;
  // A hidden main window is neither used to centre on nor made the owner of the box.
  if (mainWindow && !mainWindow->isVisible()) mainWindow = nullptr;
  auto* about = new TAboutBox(DisplayString(versionText), ProgramIcon, mainWindow);
  if (fromTray)
    PlaceAtTaskbarCorner(*about);
  else
    CentreOn(*about, mainWindow);
  // IsAboutShowing reports true for the whole of exec.
  aboutShowing_ = true;
  const QPointer<TAboutBox> alive(about);
  about->exec();
  aboutShowing_ = false;
  // alive.data() is null when the box went with its owner, and deleting null does nothing.
  delete alive.data();
}

}  // namespace tarnwell
