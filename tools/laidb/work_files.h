// work_files.h - a change of several files made as a whole: every new file
// is first built beside the file it replaces (NAME.laidb-new), and a plan
// (DATA.laidb-plan, named after the command's data file) lists them, so
// that a laidb killed at any instant leaves either the files as they were
// or the finished result, once the next laidb command on DATA has looked.
//
// The plan's life:
//  1. Begin writes the plan, state "building", with every target and its
//     work file, before any work file exists, and holds a lock on it for
//     as long as the command runs;
//  2. the command builds the work files (through the engine's requests);
//  3. Commit gives each work file its target's owner and mode, marks the
//     plan "committed" (one byte, one write), renames every work file onto
//     its target and removes the plan.
// A plan left by a laidb that stopped is finished (committed: the renames
// not yet made are made) or undone (building: the work files are removed)
// by Recover, which every command runs first on the files it is given; a
// plan whose lock is held belongs to a laidb still at work, and stops the
// command.
//
// A target named through a symbolic link is the file the link names: the
// work file lies beside that file and replaces it. A target the user may
// not write is refused before anything is made.
#ifndef TOOLS_LAIDB_WORK_FILES_H
#define TOOLS_LAIDB_WORK_FILES_H

#include <string>
#include <vector>

namespace laidb {

class WorkFiles {
 public:
  // What a work file does to its target at the commit.
  enum class Use { kReplace, kNew };
  struct Target {
    std::string name;  // as the user gave it
    Use use;
  };

  WorkFiles() = default;
  ~WorkFiles();  // not committed: removes the work files and the plan
  WorkFiles(const WorkFiles&) = delete;
  WorkFiles& operator=(const WorkFiles&) = delete;

  // Checks every target (a file to replace exists, is a file and may be
  // written; a new one does not exist) and writes the plan beside data.
  // false, reported, when a check fails or the plan cannot be written.
  bool Begin(const std::string& data, const std::vector<Target>& targets);
  // The work file of the i-th target (in Begin's order).
  const std::string& Work(size_t i) const { return work_[i]; }
  // Puts every work file in place; false, reported, when a rename fails
  // before the plan was committed (then nothing changed).
  bool Commit();

 private:
  std::string plan_;
  int plan_fd_ = -1;
  std::vector<std::string> real_;  // the targets, links resolved
  std::vector<Use> use_;
  std::vector<std::string> work_;
  bool committed_ = false;
};

// Finishes or undoes the plan a stopped laidb left beside each of files;
// false, reported, when one cannot be (or another laidb is at work on it).
bool RecoverWork(const std::vector<std::string>& files);

// true when no two of files name the same file (links followed); else
// false, reported.
bool NamedOnce(const std::vector<std::string>& files);

// Called before each change the tool makes to files by itself (not through
// the engine): the kill tests stop the program there. Null by default.
extern void (*before_own_change)();

}  // namespace laidb

#endif  // TOOLS_LAIDB_WORK_FILES_H
