// design_mode.cpp - the design session: the sheet and the pointer joined,
// keys, saving, adding, and the switch to run mode and back.
#include "host/design_mode.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace host {

DesignSession::DesignSession(Host* host, WinePort* port, Form* form,
                             std::string path)
    : host_(host),
      port_(port),
      form_(form),
      path_(std::move(path)),
      sheet_(host, port, form, this),
      pointer_(host, port, this) {
  port_->SetDesignInput(this);
  port_->SetDialogWindow(sheet_.window());
  SetWindowTextA(reinterpret_cast<HWND>(form_->window),
                 (form_->caption + " (design)").c_str());
  pointer_.SetForm(form_);
  pointer_.Select(form_->controls.empty() ? nullptr
                                          : form_->controls.front().get());
}

DesignSession::~DesignSession() {
  port_->SetDesignInput(nullptr);
  port_->SetDialogWindow(nullptr);
}

LRESULT DesignSession::OnMouse(Control* c, UINT message, POINT point) {
  return pointer_.OnMouse(c, message, point);
}

void DesignSession::Selected(Control* c) { sheet_.Show(form_, c); }

void DesignSession::Moved() {
  unsaved_ = true;
  sheet_.Refresh();
}

void DesignSession::Changed() {
  unsaved_ = true;
  FormChanged();
}

void DesignSession::CloseAsked() { form_->closed = true; }

bool DesignSession::Save() {
  const std::string text = WriteForm(host_->SaveForm(*form_));
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    sheet_.Status("cannot write " + path_);
    std::fprintf(stderr, "cannot write %s\n", path_.c_str());
    return false;
  }
  unsaved_ = false;
  sheet_.Status("saved " + path_);
  std::printf("saved %s\n", path_.c_str());
  std::fflush(stdout);
  return true;
}

void DesignSession::FormChanged() {
  pointer_.PlaceMarks();  // the control may have moved, or others risen
  InvalidateRect(reinterpret_cast<HWND>(form_->window), nullptr, TRUE);
}

void DesignSession::OnKey(UINT message, WPARAM key) {
  if (message != WM_KEYDOWN) return;
  if (key == 'S' && GetKeyState(VK_CONTROL) < 0) Save();
  Control* selected = pointer_.selected();
  if (key == VK_DELETE && selected != nullptr) {
    const std::string name = selected->name;
    host_->RemoveControl(selected);
    unsaved_ = true;
    pointer_.Select(nullptr);
    sheet_.Status(name + " removed");
  }
}

void DesignSession::AddControl(const std::string& class_name) {
  if (host_->mode() != kModeDesign) return;
  std::string error;
  Control* c = host_->AddControl(form_, class_name, 8, 8, &error);
  if (c == nullptr) {
    sheet_.Status(error);
    return;
  }
  unsaved_ = true;
  pointer_.Select(c);
  sheet_.Status(c->name + " added");
}

void DesignSession::PrintEvent(Control& c, const EventDef& e,
                               const std::vector<int32_t>& params) {
  if (e.name == "MouseMove") return;
  std::printf("event %s.%s", c.name.c_str(), e.name.c_str());
  for (int32_t p : params) std::printf(" %d", p);
  std::printf("\n");
  std::fflush(stdout);
}

void DesignSession::ToggleRun() {
  std::string error;
  pointer_.Select(nullptr);  // nothing of the old form stays selected
  bool ok;
  if (host_->mode() == kModeDesign) {
    design_doc_ = host_->SaveForm(*form_);
    ok = host_->Rebuild(&form_, design_doc_, kModeRun, &error);
    host_->SetEventSink(
        [this](Control& c, const EventDef& e, const std::vector<int32_t>& p) {
          PrintEvent(c, e, p);
        });
  } else {
    host_->SetEventSink(nullptr);
    ok = host_->Rebuild(&form_, design_doc_, kModeDesign, &error);
  }
  if (!ok) {
    // The document was built a moment ago: only a library could refuse it.
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(2);
  }
  const bool running = host_->mode() == kModeRun;
  sheet_.SetRunning(running);
  SetWindowTextA(reinterpret_cast<HWND>(form_->window),
                 (form_->caption + (running ? " (run)" : " (design)")).c_str());
  pointer_.SetForm(form_);
  pointer_.Select(running || form_->controls.empty()
                      ? nullptr
                      : form_->controls.front().get());
  sheet_.Status(running ? "running" : "design");
}

bool DesignSession::Step() {
  if (!form_->closed) return true;
  if (host_->mode() == kModeRun) {
    ToggleRun();
    return true;
  }
  form_->closed = false;
  return !MayClose();
}

bool DesignSession::MayClose() {
  if (!unsaved_) return true;
  const std::string question = "Save the changes to " + path_ + "?";
  switch (MessageBoxA(reinterpret_cast<HWND>(form_->window), question.c_str(),
                      "Unsaved changes",
                      MB_YESNOCANCEL | MB_ICONQUESTION | MB_APPLMODAL)) {
    case IDYES:
      return Save();  // a file that cannot be written keeps the session
    case IDNO:
      return true;
    default:
      return false;
  }
}

}  // namespace host
