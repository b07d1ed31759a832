#pragma once

#include <QPointer>
#include <QWidget>

namespace tarnwell {

// Disables a window while it lives, as it was before afterwards.
class TDisabledWindow {
 public:
  explicit TDisabledWindow(QWidget* window) : window_(window) {
    if (window_) {
      wasEnabled_ = window_->isEnabled();
      window_->setEnabled(false);
    }
  }
  ~TDisabledWindow() { Restore(); }
  TDisabledWindow(const TDisabledWindow&) = delete;
  TDisabledWindow& operator=(const TDisabledWindow&) = delete;
  void Restore() {
    if (window_) window_->setEnabled(wasEnabled_);
    window_.clear();
  }

 private:
  QPointer<QWidget> window_;
  bool wasEnabled_ = true;
};

}  // namespace tarnwell
