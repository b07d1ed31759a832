/*
 * Builds, inside a given dialog, the controls of a window that follows work row by row, and
 * returns them in TProgressParts for the caller to fill and drive. The list is made read-only to
 * the user: it allows no editing and takes no focus, and an event filter on its viewport swallows
 * mouse clicks and moves. The window's width is fixed at `width`, and the list's section takes
 * what the buttons and margins leave. The layout's fixed-size constraint makes the height follow
 * the parts.
 */
#include "shell/ui/ProgressWindow.h"

#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace tarnwell {

namespace {

// The bold font is set on the box, so the widgets inside inherit it until UsePlainFont is applied
// to them.
QGroupBox* BoldSection(const QString& caption, QWidget* parent) {
  auto* box = new QGroupBox(caption, parent);
  QFont font = box->font();
  font.setBold(true);
  box->setFont(font);
  return box;
}

// What a section holds is in plain type, below its bold caption.
void UsePlainFont(QWidget* widget) {
  QFont font = widget->font();
  font.setBold(false);
  widget->setFont(font);
}

// The rows are the window's: clicks neither select nor tick them, and the pointer entering the
// list sends the focus to "&Stop".
class TWindowsRows : public QObject {
 public:
  TWindowsRows(QPushButton* stop, QObject* parent) : QObject(parent), stop_(stop) {}

  // Returning true stops these mouse events before the view sees them, so no row is selected or
  // ticked by a click. Enter still reaches the view after it moves the focus.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove: return true;
      case QEvent::Enter: stop_->setFocus(); break;
      default: break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPushButton* stop_;
};

}  // namespace

TProgressParts BuildProgressWindow(QDialog& window, const QString& caption,
                                   const QStringList& columns, int tickWidth, int width) {
  TProgressParts parts;
  parts.section = BoldSection(caption, &window);
  parts.list = new QTreeWidget(&window);
  UsePlainFont(parts.list);
  parts.list->setColumnCount(static_cast<int>(columns.size()));
  parts.list->setHeaderLabels(columns);
  parts.list->setRootIsDecorated(false);
  parts.list->setUniformRowHeights(true);
  parts.list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  parts.list->setSelectionBehavior(QAbstractItemView::SelectRows);
  // With NoFocus the list never takes the keyboard, so keys cannot move through or tick the rows
  // either.
  parts.list->setFocusPolicy(Qt::NoFocus);
  parts.list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  parts.list->setTextElideMode(Qt::ElideRight);
  QHeaderView* header = parts.list->header();
  header->setSectionsMovable(false);
  header->setSectionsClickable(false);
  header->setStretchLastSection(true);
  // The tick column keeps `tickWidth` and the last column stretches over the rest; there is no
  // horizontal scroll bar, and long texts end in an ellipsis.
  header->setSectionResizeMode(0, QHeaderView::Fixed);
  header->resizeSection(0, tickWidth);
  parts.list->setFixedHeight(118);
  auto* sectionLayout = new QVBoxLayout(parts.section);
  sectionLayout->addWidget(parts.list);

  parts.stop = new QPushButton(QStringLiteral("&Stop"), &window);
  parts.stop->setObjectName(QStringLiteral("btnStop"));
  parts.stop->setDefault(true);
  // The filter watches the viewport, where the rows' mouse events arrive. It is a child of the
  // list, so it is deleted with the list.
  parts.list->viewport()->installEventFilter(new TWindowsRows(parts.stop, parts.list));
  parts.errors = new QPushButton(QStringLiteral("Show &errors"), &window);
  // Both buttons share one width: the larger of "Show &errors"'s own hint and the width of "Hide
  // errors" plus 24, so either caption fits.
  const int buttonWidth =
      std::max(parts.errors->sizeHint().width(),
               parts.errors->fontMetrics().horizontalAdvance(QStringLiteral("Hide errors")) + 24);
  parts.stop->setFixedWidth(buttonWidth);
  parts.errors->setFixedWidth(buttonWidth);
  auto* buttons = new QVBoxLayout();
  buttons->setSpacing(6);
  // Level with the list rather than with the section's caption.
  buttons->addSpacing(parts.section->fontMetrics().height());
  buttons->addWidget(parts.stop);
  buttons->addWidget(parts.errors);
  buttons->addStretch(1);

  parts.progress = new QLabel(&window);
  parts.progress->setObjectName(QStringLiteral("lblProgress"));
  parts.progress->setTextFormat(Qt::PlainText);
  parts.bar = new QProgressBar(&window);
  parts.bar->setObjectName(QStringLiteral("pbProgress"));
  parts.bar->setTextVisible(false);
  parts.bar->setFixedHeight(16);

  parts.errorSection = BoldSection(QStringLiteral("Errors"), &window);
  parts.errorSection->setObjectName(QStringLiteral("gbErrors"));
  parts.errorText = new QPlainTextEdit(&window);
  parts.errorText->setObjectName(QStringLiteral("memErrors"));
  UsePlainFont(parts.errorText);
  parts.errorText->setReadOnly(true);
  parts.errorText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  parts.errorText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  parts.errorText->setFixedHeight(130);
  auto* errorsLayout = new QVBoxLayout(parts.errorSection);
  errorsLayout->addWidget(parts.errorText);

  auto* top = new QHBoxLayout();
  top->setSpacing(10);
  top->addWidget(parts.section, 1);
  top->addLayout(buttons);
  auto* root = new QVBoxLayout(&window);
  root->setContentsMargins(12, 8, 12, 12);
  root->setSpacing(6);
  root->addLayout(top);
  root->addSpacing(4);
  root->addWidget(parts.progress);
  root->addWidget(parts.bar);
  root->addSpacing(6);
  root->addWidget(parts.errorSection);
  // With SetFixedSize the window takes its layout's size hint, so its height follows the parts
  // shown.
  root->setSizeConstraint(QLayout::SetFixedSize);
  window.setMinimumWidth(width);
  window.setMaximumWidth(width);
  // The section gets what the root margins (12 + 12), the 10-pixel gap and the button column
  // leave. For width 500 and buttons 100 wide: 500 - 24 - 10 - 100 = 366.
  parts.section->setFixedWidth(width - 24 - 10 - buttonWidth);
  return parts;
}

}  // namespace tarnwell
