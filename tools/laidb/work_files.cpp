// work_files.cpp - the plan of work_files.h and what is done by it.
//
// Plan file: "laidb plan\n", the state byte ('B' building, 'C' committed)
// and "\n", one line per target "USE\tWORK\tTARGET\n" (USE 'R' replace, 'N'
// new), then "end\n"; written in one write. A plan without its last line
// was stopped while being written, before any work file existed.
#include "tools/laidb/work_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tools/laidb/engine_client.h"

namespace laidb {

void (*before_own_change)() = nullptr;

namespace {

constexpr char kMagic[] = "laidb plan\n";
constexpr off_t kStateAt = sizeof kMagic - 1;
constexpr char kEnd[] = "end\n";

void Changing() {
  if (before_own_change != nullptr) before_own_change();
}

bool Exists(const std::string& name) {
  struct stat st {};
  return lstat(name.c_str(), &st) == 0;
}

// The file a name stands for, links followed; the name itself when it
// names nothing.
std::string RealName(const std::string& name) {
  char real[PATH_MAX];
  if (realpath(name.c_str(), real) != nullptr) return real;
  return name;
}

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string PlanOf(const std::string& data) {
  return RealName(data) + ".laidb-plan";
}

void Remove(const std::string& name) {
  if (!Exists(name)) return;
  Changing();
  unlink(name.c_str());
}

// Removes a work file and what the engine keeps beside it while it is open
// (its journal, a pack's copy: NAME-...).
void RemoveWork(const std::string& work) {
  Remove(work);
  const size_t slash = work.rfind('/');
  const std::string folder = Folder(work);
  const std::string prefix =
      (slash == std::string::npos ? work : work.substr(slash + 1)) + "-";
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> companions;
  while (const dirent* entry = readdir(dir))
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
      companions.push_back(folder + "/" + entry->d_name);
  closedir(dir);
  for (const std::string& c : companions) Remove(c);
}

// Renames work onto target: a new target must not exist by then.
bool PutInPlace(const std::string& work, const std::string& target,
                bool new_file) {
  Changing();
  if (new_file) {
    if (renameat2(AT_FDCWD, work.c_str(), AT_FDCWD, target.c_str(),
                  RENAME_NOREPLACE) == 0)
      return true;
    if (errno != EINVAL) return false;
    if (Exists(target)) {
      errno = EEXIST;
      return false;
    }
  }
  return std::rename(work.c_str(), target.c_str()) == 0;
}

// Checks one target before anything is made; the problem, or empty.
std::string TargetProblem(const WorkFiles::Target& t, const std::string& real,
                          const std::string& work) {
  struct stat st {};
  if (t.use == WorkFiles::Use::kNew) {
    if (lstat(t.name.c_str(), &st) == 0) return "the file already exists";
  } else {
    if (stat(t.name.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "a folder, not a file";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    // Read-only for everyone is read-only for the superuser too.
    if (access(real.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", st.st_mode & 07777);
      return std::string("you may not write this file (mode ") + mode +
             "): nothing was changed";
    }
  }
  const std::string folder = Folder(real);
  if (access(folder.c_str(), W_OK | X_OK) != 0)
    return "its folder " + folder +
           " is not writable: the new file cannot be made beside it";
  if (Exists(work))
    return work +
           " is in the way (left by a laidb that stopped during a change "
           "of another data file: run laidb info on that one)";
  return "";
}

}  // namespace

WorkFiles::~WorkFiles() {
  if (plan_fd_ < 0) return;
  if (!committed_) {
    for (const std::string& w : work_) RemoveWork(w);
    Remove(plan_);
  }
  close(plan_fd_);
}

bool WorkFiles::Begin(const std::string& data,
                      const std::vector<Target>& targets) {
  std::ostringstream plan;
  plan << kMagic << "B\n";
  for (const Target& t : targets) {
    const std::string real = RealName(t.name);
    for (const std::string& other : real_)
      if (other == real) return Complain(t.name, "is named twice");
    const std::string work = real + ".laidb-new";
    const std::string problem = TargetProblem(t, real, work);
    if (!problem.empty()) return Complain(t.name, problem);
    real_.push_back(real);
    use_.push_back(t.use);
    work_.push_back(work);
    plan << (t.use == Use::kNew ? 'N' : 'R') << '\t' << work << '\t' << real
         << '\n';
  }
  plan << kEnd;
  const std::string text = plan.str();
  plan_ = PlanOf(data);
  Changing();
  plan_fd_ = open(plan_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (plan_fd_ < 0) {
    const int error = errno;
    return Complain(
        data, error == EEXIST
                  ? "another laidb is changing this file now"
                  : "cannot write " + plan_ + ": " + std::strerror(error));
  }
  flock(plan_fd_, LOCK_EX);
  Changing();
  if (write(plan_fd_, text.data(), text.size()) !=
      static_cast<ssize_t>(text.size())) {
    work_.clear();
    return Complain(plan_, "cannot be written");
  }
  return true;
}

bool WorkFiles::Commit() {
  for (size_t i = 0; i < work_.size(); ++i) {
    if (use_[i] != Use::kReplace) continue;
    struct stat target {};
    struct stat work {};
    if (stat(real_[i].c_str(), &target) != 0 ||
        stat(work_[i].c_str(), &work) != 0)
      return Complain(real_[i], std::strerror(errno));
    Changing();
    if (chmod(work_[i].c_str(), target.st_mode & 07777) != 0)
      return Complain(real_[i], "cannot give the new file its mode");
    if (target.st_uid != work.st_uid || target.st_gid != work.st_gid) {
      Changing();
      if (chown(work_[i].c_str(), target.st_uid, target.st_gid) != 0)
        return Complain(real_[i],
                        "cannot give the new file the owner of the old one "
                        "(user " +
                            std::to_string(target.st_uid) +
                            "): nothing was changed");
    }
  }
  Changing();
  if (pwrite(plan_fd_, "C", 1, kStateAt) != 1)
    return Complain(plan_, "cannot be written");
  committed_ = true;
  for (size_t i = 0; i < work_.size(); ++i)
    if (!PutInPlace(work_[i], real_[i], use_[i] == Use::kNew))
      return Complain(real_[i], std::string("cannot be put in place: ") +
                                    std::strerror(errno) +
                                    " (the next laidb command on it retries)");
  Remove(plan_);
  return true;
}

bool NamedOnce(const std::vector<std::string>& files) {
  for (size_t i = 0; i < files.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (RealName(files[i]) == RealName(files[j]))
        return Complain(files[i], files[i] == files[j]
                                      ? "is named twice"
                                      : "is named twice (as " + files[j] + ")");
  return true;
}

bool RecoverWork(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    const std::string plan = PlanOf(file);
    const int fd = open(plan.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return Complain(file, "another laidb is changing this file now");
    }
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<size_t>(got));
    const bool whole = text.size() > kStateAt + 1 &&
                       text.compare(0, kStateAt, kMagic) == 0 &&
                       text.size() >= sizeof kEnd - 1 &&
                       text.compare(text.size() - (sizeof kEnd - 1),
                                    std::string::npos, kEnd) == 0;
    const bool committed = whole && text[kStateAt] == 'C';
    std::istringstream lines(whole ? text.substr(kStateAt + 2) : "");
    bool done = true;
    for (std::string use, work, target; std::getline(lines, use, '\t') &&
                                        std::getline(lines, work, '\t') &&
                                        std::getline(lines, target);) {
      if (!committed) {
        RemoveWork(work);
      } else if (!Exists(work)) {
        continue;
      } else if (!PutInPlace(work, target, use == "N")) {
        done = Complain(target, std::string("cannot be put in place: ") +
                                    std::strerror(errno));
      }
    }
    if (done) {
      Remove(plan);
      std::fprintf(stderr,
                   committed ? "laidb: %s: finished the change a laidb that "
                               "stopped had committed\n"
                             : "laidb: %s: undid the change a laidb that "
                               "stopped had begun\n",
                   file.c_str());
    }
    close(fd);
    if (!done) return false;
  }
  return true;
}

}  // namespace laidb
