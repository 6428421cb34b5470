// control_libraries.cpp - loading control libraries and registering their
// classes.
#include "host/control_libraries.h"

#include <strings.h>
#include <unistd.h>

namespace host {

bool ControlLibraries::Load(const std::string& path,
                            const HostOperations& operations, int16_t mode,
                            std::string* error) {
  for (const std::string& p : loaded_) {
    if (p == path) return true;
  }
  HostInstance instance = nullptr;
  HostLinkFn link = nullptr;
  InitControlsFn init = nullptr;
  if (!port_.LoadControlLibrary(path, &instance, &link, &init, error))
    return false;
  link(&operations);
  refusal_.clear();
  const int32_t r = init(kHostVersion, mode == kModeDesign ? 0 : 1);
  if (r == 0) {
    *error = "the library's VBINITCC failed" +
             (refusal_.empty() ? std::string() : ": " + refusal_);
    return false;
  }
  loaded_.push_back(path);
  return true;
}

std::string ControlLibraries::Resolve(const std::string& name,
                                      const std::string& folder) const {
  if (name.find('/') != std::string::npos)
    return name[0] == '/' || folder.empty() ? name : folder + "/" + name;
  for (const std::string& dir : folders_) {
    for (const char* suffix : {".dll.so", ""}) {
      const std::string path = dir + "/" + name + suffix;
      if (access(path.c_str(), R_OK) == 0) return path;
    }
  }
  return name;  // the platform's own search
}

const ControlClass* ControlLibraries::Find(const std::string& name) const {
  for (const auto& c : classes_) {
    if (strcasecmp(c->class_name.c_str(), name.c_str()) == 0) return c.get();
  }
  return nullptr;
}

int32_t ControlLibraries::Register(HostInstance inst, const ControlModel* model,
                                   const void* data, uint32_t size) {
  auto cls = std::make_unique<ControlClass>();
  std::string why;
  if (model == nullptr) {
    refusal_ = "no model was given";
    return 0;
  }
  if (!ReadModel(inst, *model, static_cast<const uint8_t*>(data), size,
                 cls.get(), &why)) {
    refusal_ = "model refused: " + why;
    return 0;
  }
  if (Find(cls->class_name) != nullptr) {
    refusal_ = "model refused: control class " + cls->class_name +
               " is registered already";
    return 0;
  }
  if (!port_.RegisterControlClass(*cls, &why)) {
    refusal_ = "model refused: " + why;
    return 0;
  }
  classes_.push_back(std::move(cls));
  return static_cast<int32_t>(classes_.size());
}

}  // namespace host
