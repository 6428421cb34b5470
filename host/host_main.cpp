// host_main.cpp - the control host program.
//
//   host run FORM [SCRIPT]          the form in run mode, with the user's
//                                   program; ends when the form is closed or
//                                   the script quits (its exit status)
//   host design FORM                design mode: property sheet, editors,
//                                   moving and sizing, saving to FORM
//   host shot FORM OUT.png [SCRIPT] [--design]
//                                   the form's picture after the script's
//                                   main lines (run mode unless --design)
//
// Control libraries named without a '/' are looked for in the folders of
// HOST_LIBRARY_PATH (':' between them), then beside this program. With
// --strings the host reports on its output how many HostStrings were
// alive before and after the form was unloaded. Exit status 2: a fault in
// the files or the libraries, or a handler of the script that names no
// control or event of the form, reported with its file and line before
// anything of the script runs.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/design_mode.h"
#include "host/form_file.h"
#include "host/host.h"
#include "host/script.h"
#include "host/script_runner.h"
#include "host/wine_port.h"
#include "platform/picture/window_picture.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: host run FORM [SCRIPT]\n"
               "       host design FORM\n"
               "       host shot FORM OUT.png [SCRIPT] [--design]\n"
               "options: --strings  report live HostStrings at the end\n");
  return 2;
}

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

// Reads the file at path and parses it into *out; a fault is reported with
// the file's name.
template <typename Document>
bool Load(const std::string& path,
          bool (*parse)(std::string_view, Document*, std::string*),
          Document* out) {
  std::string text, error;
  if (!ReadFile(path, &text)) {
    std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
    return false;
  }
  if (!parse(text, out, &error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::vector<std::string> LibraryFolders() {
  std::vector<std::string> folders;
  if (const char* env = std::getenv("HOST_LIBRARY_PATH")) {
    std::string all = env;
    for (size_t start = 0; start <= all.size();) {
      size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      if (end > start) folders.push_back(all.substr(start, end - start));
      start = end + 1;
    }
  }
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&Usage), &info) != 0 &&
      info.dli_fname != nullptr) {
    folders.push_back(FolderOf(info.dli_fname));
  }
  return folders;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  bool design_shot = false, report = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--design") == 0) {
      design_shot = true;
    } else if (std::strcmp(argv[i], "--strings") == 0) {
      report = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.size() < 2) return Usage();
  const std::string& command = args[0];
  const std::string& form_path = args[1];
  std::string script_path;
  std::string shot_path;
  if (command == "run" && args.size() <= 3) {
    if (args.size() == 3) script_path = args[2];
  } else if (command == "design" && args.size() == 2) {
  } else if (command == "shot" && (args.size() == 3 || args.size() == 4)) {
    shot_path = args[2];
    if (args.size() == 4) script_path = args[3];
  } else {
    return Usage();
  }

  host::FormDocument doc;
  if (!Load(form_path, host::ReadForm, &doc)) return 2;
  host::Script script;
  if (!script_path.empty() && !Load(script_path, host::ParseScript, &script))
    return 2;

  const bool design = command == "design" || (command == "shot" && design_shot);
  host::WinePort port;
  host::Host host(&port, design ? kModeDesign : kModeRun);
  port.SetHost(&host);
  host.SetLibraryFolders(LibraryFolders());
  host::Form* form = nullptr;
  std::string error;
  if (!host.LoadForm(doc, FolderOf(form_path), &form, &error)) {
    std::fprintf(stderr, "%s: %s\n", form_path.c_str(), error.c_str());
    return 2;
  }
  script.source = script_path;
  if (!script_path.empty() && !host::CheckScript(script, *form, &error)) {
    std::fprintf(stderr, "%s: %s\n", script_path.c_str(), error.c_str());
    return 2;
  }
  HWND window = reinterpret_cast<HWND>(form->window);
  int status = 0;
  if (command == "design") {
    host::DesignSession session(&host, &port, form, form_path);
    while (session.Step()) port.Pump(50);
    form = session.form();
  } else {
    host::ScriptRunner runner(&host, form, &script, stdout, stderr);
    if (command == "shot") {
      std::unique_ptr<host::DesignSession> session;
      if (design)
        session = std::make_unique<host::DesignSession>(&host, &port, form,
                                                        form_path);
      runner.RunMain();
      // On the display with nothing left to paint (at most 5 s), then idle.
      for (int waited = 0; !picture::Drawn(window) && waited < 5000;
           waited += 20)
        port.Pump(20);
      port.Pump(-1);
      if (!picture::SavePng(picture::ReadWindow(window), shot_path)) {
        std::fprintf(stderr, "%s: cannot be written\n", shot_path.c_str());
        status = 2;
      }
    } else {
      port.SetDialogWindow(window);  // Tab and the tab order between controls
      runner.RunMain();
      while (!runner.done() && !form->closed) port.Pump(50);
      status = runner.status();
    }
  }
  const size_t before = host.strings().live();
  host.UnloadForm(form);
  if (report) {
    std::printf("strings alive before unload: %zu, after: %zu\n", before,
                host.strings().live());
  }
  return status;
}
