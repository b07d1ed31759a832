#pragma once

#include <QStringList>

class QDialog;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace tarnwell {

// The parts of a window that follows a piece of work a row at a time: a list with a column of
// ticks in a bold section, "&Stop" and "Show &errors" beside it, the text and the bar of the
// step under way, and the errors, read-only, in a bold section below.
struct TProgressParts {
  QGroupBox* section = nullptr;
  QTreeWidget* list = nullptr;
  QPushButton* stop = nullptr;
  QPushButton* errors = nullptr;
  QLabel* progress = nullptr;
  QProgressBar* bar = nullptr;
  QGroupBox* errorSection = nullptr;
  QPlainTextEdit* errorText = nullptr;
};

// Lays the parts out in `window`, `width` pixels wide and as high as what shows. The list has
// `columns`, the first one (the ticks) `tickWidth` pixels wide and the last one taking the rest;
// its rows are the window's: it takes no focus, and clicks neither select nor tick them.
[[nodiscard]] TProgressParts BuildProgressWindow(QDialog& window, const QString& caption,
                                                 const QStringList& columns, int tickWidth,
                                                 int width);

}  // namespace tarnwell
