#pragma once
// The real cdpd binary run as a child process, its standard output and error kept in files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

/// Polls `done` every 10 ms until it holds or `seconds` pass; true when it held.
template <class F>
bool waitFor(F&& done, double seconds) {
  auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class CdpdProcess {
 public:
  /// Starts CDPD_PATH with `args`, through `launcher` (a program and its arguments) when given;
  /// `dir` receives the output files (named after `name`) and is its runtime directory, so that
  /// its default control socket is the test's own. `inChild` runs in the child before the
  /// program (limits, another user).
  CdpdProcess(std::vector<std::string> const& args, std::filesystem::path const& dir, std::string const& name = "cdpd",
              std::vector<std::string> launcher = {}, std::function<void()> const& inChild = {})
      : out_(dir / (name + ".out")), err_(dir / (name + ".err")) {
    std::vector<std::string> argv = std::move(launcher);
    argv.push_back(CDPD_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
      setenv("RUNTIME_DIRECTORY", dir.c_str(), 1);
      if (inChild) inChild();
      doExec(argv);
    }
  }
  ~CdpdProcess() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  CdpdProcess(CdpdProcess const&) = delete;
  CdpdProcess& operator=(CdpdProcess const&) = delete;

  void signal(int sig) const { kill(pid_, sig); }
  pid_t pid() const noexcept { return pid_; }
  /// The exit status (128 + N for death by signal N), or -1 when it has not exited within `seconds`.
  int wait(double seconds = 20) {
    waitFor([&] { return doReap(); }, seconds);
    return status_;
  }
  std::string out() const { return textOf(out_); }
  std::string err() const { return textOf(err_); }

 private:
  [[noreturn]] void doExec(std::vector<std::string> const& argv) const {
    std::vector<char*> raw;
    for (std::string const& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    if (!std::freopen(out_.c_str(), "w", stdout) || !std::freopen(err_.c_str(), "w", stderr)) _exit(126);
    execv(raw[0], raw.data());
    _exit(127);
  }
  bool doReap() {
    if (status_ >= 0) return true;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return true;
  }
  static std::string textOf(std::filesystem::path const& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path const out_;
  std::filesystem::path const err_;
  pid_t pid_ = -1;
  int status_ = -1;
};
