/*
 * Finds the data folder and reads whole files from it. DataDir caches its answer in g_dir, so
 * later changes to the environment have no effect until SetDataDir clears it with an empty string;
 * any other string becomes the folder at once. LoadText goes through ReadDataFile, which checks
 * the path.
 */
#include "platform/resources.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace platform::Resources {
namespace fs = std::filesystem;
namespace {
std::string g_dir;

std::string ExecutableDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  // readlink does not write a terminator, hence the spare byte in buf.
  buf[n] = 0;
  return fs::path(buf).parent_path().string();
}

bool SafeRelative(const std::string& p) {
  // The path join in ReadDataFile drops its left side when the right is absolute, so a leading
  // slash would bypass the data folder.
  if (p.empty() || p[0] == '/') return false;
  for (const auto& part : fs::path(p))
    if (part == "..") return false;
  return true;
}
}  // namespace

std::string DataDir() {
  if (!g_dir.empty()) return g_dir;
  if (const char* env = std::getenv("SLIP_DATA_DIR"); env && *env) return g_dir = env;
  for (const std::string& candidate : {ExecutableDir() + "/data", ExecutableDir() + "/../data",
                                       ExecutableDir() + "/../../data", std::string(SLIP_SOURCE_DATA_DIR)}) {
    std::error_code ec;
    if (fs::is_directory(candidate, ec)) return g_dir = fs::weakly_canonical(candidate).string();
  }
  return g_dir = SLIP_SOURCE_DATA_DIR;
}

void SetDataDir(const std::string& dir) { g_dir = dir; }

std::optional<std::string> ReadDataFile(const std::string& rel) {
  if (!SafeRelative(rel)) return std::nullopt;
  std::ifstream in(fs::path(DataDir()) / rel, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  // An empty file yields an empty string, not nullopt.
  ss << in.rdbuf();
  return ss.str();
}

std::optional<std::string> LoadText(const std::string& name) {
  if (name.find('/') != std::string::npos) return std::nullopt;
  return ReadDataFile(name + ".txt");
}

}  // namespace platform::Resources
