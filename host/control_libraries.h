// control_libraries.h - the control libraries the host has loaded and the
// classes they registered.
//
// Owns every registered class (a class lives as long as the host) and the
// paths of the libraries loaded (each is loaded and initialised once).
// A library gets the host's table of operations before its VBINITCC runs;
// during VBINITCC it registers its models through Register.
#ifndef HOST_CONTROL_LIBRARIES_H
#define HOST_CONTROL_LIBRARIES_H

#include <memory>
#include <string>
#include <vector>

#include "controls/interface/control_library.h"
#include "host/control_class.h"
#include "host/window_port.h"

namespace host {

class ControlLibraries {
 public:
  explicit ControlLibraries(WindowPort& port) : port_(port) {}

  // Loads a library by path, hands it the operations and runs its
  // VBINITCC in the mode given. False with *error when it cannot be
  // loaded or registers nothing.
  [[nodiscard]] bool Load(const std::string& path,
                          const HostOperations& operations, int16_t mode,
                          std::string* error);
  // The path of the library a form file names: a path relative to the
  // form's folder when it holds a '/', else the first NAME.dll.so or NAME
  // in the library folders, else the name for the platform's own search.
  std::string Resolve(const std::string& name, const std::string& folder) const;
  // A model a library registers: the class's index from 1, or 0 with the
  // reason in refusal().
  int32_t Register(HostInstance inst, const ControlModel* model,
                   const void* data, uint32_t size);

  const ControlClass* Find(const std::string& name) const;
  const std::vector<std::unique_ptr<ControlClass>>& classes() const {
    return classes_;
  }
  // The reason the last model was refused (empty when none was).
  const std::string& refusal() const { return refusal_; }
  void SetFolders(std::vector<std::string> folders) {
    folders_ = std::move(folders);
  }

 private:
  WindowPort& port_;
  std::vector<std::unique_ptr<ControlClass>> classes_;
  std::string refusal_;
  std::vector<std::string> folders_;
  std::vector<std::string> loaded_;  // paths of the libraries loaded
};

}  // namespace host

#endif  // HOST_CONTROL_LIBRARIES_H
