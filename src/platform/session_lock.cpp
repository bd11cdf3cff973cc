// A game session's hold on its save folder: a POSIX write lock on dir + "/session.lock". The
// kernel drops it when the process ends, however it ends, so a crashed game never leaves the
// save locked. F_GETLK names the holder's process; the file's text adds what it is running.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "platform/prefs.h"

namespace platform {
namespace {

flock WholeFile(short type) {
  flock l{};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = 0;
  l.l_len = 0;
  return l;
}

std::string ReadAll(int fd) {
  std::string text;
  char buf[256];
  ssize_t n;
  off_t at = 0;
  while ((n = pread(fd, buf, sizeof buf, at)) > 0 && text.size() < 4096) {
    text.append(buf, static_cast<size_t>(n));
    at += n;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
  return text;
}

}  // namespace

SessionLock::~SessionLock() {
  if (fd_ >= 0) close(fd_);  // closing drops the lock
}

std::unique_ptr<SessionLock> SessionLock::Acquire(const std::string& dir, const std::string& what,
                                                  std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);  // a failure shows as the open's below
  const std::string path = dir + "/session.lock";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    // Nothing can be written here, so a second session cannot disturb this one's save either.
    return std::unique_ptr<SessionLock>(new SessionLock(-1));
  }
  flock l = WholeFile(F_WRLCK);
  if (fcntl(fd, F_SETLK, &l) == 0) {
    const std::string text = fmt::format("{} {}\n", getpid(), what);
    if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, text.data(), text.size(), 0);
    return std::unique_ptr<SessionLock>(new SessionLock(fd));
  }
  const int why = errno;
  if (why != EACCES && why != EAGAIN) {
    close(fd);
    return std::unique_ptr<SessionLock>(new SessionLock(-1));  // a file system without locks
  }
  flock holder = WholeFile(F_WRLCK);
  const bool known = fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK;
  // The holder writes "PID WHAT" once it has the lock; take WHAT only when the PID matches.
  std::string running;
  const std::string text = ReadAll(fd);
  close(fd);
  if (known) {
    const std::string prefix = fmt::format("{} ", holder.l_pid);
    if (text.rfind(prefix, 0) == 0) running = text.substr(prefix.size());
    *error = running.empty()
                 ? fmt::format("the save in {} is in use by process {}; close that game first", dir, holder.l_pid)
                 : fmt::format("the save in {} is in use by process {} ({}); close that game first", dir,
                               holder.l_pid, running);
  } else {
    *error = fmt::format("the save in {} is in use by another game; close it first", dir);
  }
  return nullptr;
}

}  // namespace platform
