#pragma once

#include <memory>
#include <string>

class QImage;
class QWidget;

namespace tarnwell {
class TRegistryStore;
class TSettings;
}  // namespace tarnwell

namespace tarnwell::shots {

// Writes `image` as NAME.png into the pictures' folder.
void Save(const QImage& image, const std::string& name);
// The window as it shows, frame left out: offscreen there is no window manager to draw one.
void Shoot(QWidget& window, const std::string& name);

// A program folder of its own for a set of pictures, removed afterwards: while it lives it is the
// program folder, with the shipped data files and domain lists, and its registry store and
// settings (sounds off) are installed.
class TShotFolder {
 public:
  TShotFolder();
  ~TShotFolder();
  TShotFolder(const TShotFolder&) = delete;
  TShotFolder& operator=(const TShotFolder&) = delete;

  // With a trailing "/".
  [[nodiscard]] const std::string& Home() const { return home_; }
  [[nodiscard]] TSettings& Settings() { return *settings_; }

 private:
  std::string home_;
  std::unique_ptr<TRegistryStore> store_;
  std::unique_ptr<TSettings> settings_;
};

// A set of pictures kept in a file of its own: a static instance adds it to the run, which
// takes the sets in the order of their names after the pictures of Screenshots.cpp.
struct TShotSet {
  TShotSet(const char* name, void (*shoot)());
};

}  // namespace tarnwell::shots
