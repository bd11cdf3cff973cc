#include "app/prefs_command.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/log.h"
#include "platform/prefs.h"

namespace app {
namespace {

using platform::PrefType;
using platform::PrefValue;

// A usage error or a failure: the line printed after "slipstream: " and the exit code.
struct Failure {
  int code;
  std::string message;
};

// What the command line asked for, checked before the save is touched.
struct Request {
  std::string verb;
  bool json = false;
  std::string key;
  std::optional<PrefValue> value;  // set only
};

const char* TypeName(PrefType t) {
  switch (t) {
    case PrefType::Int: return "int";
    case PrefType::Float: return "float";
    case PrefType::String: return "string";
  }
  return "?";
}

// The shortest text that reads back as the same float.
std::string FloatText(float f) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, end);
}

std::string ValueText(const PrefValue& v) {
  switch (v.type) {
    case PrefType::Int: return std::to_string(std::get<int>(v.value));
    case PrefType::Float: return FloatText(std::get<float>(v.value));
    case PrefType::String: return std::get<std::string>(v.value);
  }
  return {};
}

// Keeps one entry on one line of `list`.
std::string Escaped(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Exactly an int or a finite float, the whole word and nothing else ("12x", " 1", "+1", "nan",
// "1e39" are refused).
std::optional<PrefValue> ParseValue(const std::string& type, const std::string& text, std::string* why) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (type == "string") return PrefValue{PrefType::String, text};
  if (type == "int") {
    int v = 0;
    auto [end, ec] = std::from_chars(first, last, v);
    if (ec == std::errc() && end == last) return PrefValue{PrefType::Int, v};
    *why = ec == std::errc::result_out_of_range ? "is out of range for an int" : "is not an int";
    return std::nullopt;
  }
  float v = 0;
  auto [end, ec] = std::from_chars(first, last, v);
  if (ec == std::errc() && end == last && std::isfinite(v)) return PrefValue{PrefType::Float, v};
  *why = ec == std::errc::result_out_of_range ? "is out of range for a float" : "is not a finite float";
  return std::nullopt;
}

std::optional<Failure> Parse(const std::vector<std::string>& args, Request* req) {
  auto usage = [](std::string m) { return Failure{2, "prefs " + std::move(m)}; };
  if (args.empty()) return Failure{2, "prefs: missing subcommand (list, get, set, delete or clear)"};
  req->verb = args[0];
  const size_t n = args.size() - 1;
  if (req->verb == "list") {
    if (n == 1 && args[1] == "--json") req->json = true;
    else if (n != 0) return usage("list: expected no arguments or --json");
  } else if (req->verb == "get" || req->verb == "delete") {
    if (n != 1) return usage(req->verb + ": expected one KEY");
    req->key = args[1];
  } else if (req->verb == "set") {
    if (n != 3) return usage("set: expected KEY int|float|string VALUE");
    const std::string& type = args[2];
    if (type != "int" && type != "float" && type != "string")
      return usage("set: unknown type \"" + type + "\" (expected int, float or string)");
    std::string why;
    req->key = args[1];
    req->value = ParseValue(type, args[3], &why);
    if (!req->value) return usage("set: \"" + args[3] + "\" " + why);
  } else if (req->verb == "clear") {
    if (n != 0) return usage("clear: expected no arguments");
  } else {
    return Failure{2, "prefs: unknown subcommand \"" + req->verb + "\" (expected list, get, set, delete or clear)"};
  }
  return std::nullopt;
}

void PrintList(const platform::PrefStore& store, bool json) {
  const auto entries = store.All();
  if (!json) {
    for (const auto& e : entries)
      std::cout << Escaped(e.key) << '\t' << TypeName(e.value.type) << '\t' << Escaped(ValueText(e.value)) << '\n';
    return;
  }
  nlohmann::json out = nlohmann::json::object();
  for (const auto& e : entries) {
    nlohmann::json value;
    switch (e.value.type) {
      case PrefType::Int: value = std::get<int>(e.value.value); break;
      case PrefType::Float: {
        // The double nearest the float's shortest text prints as that text ("0.1", not
        // "0.10000000149011612") and still reads back as the same float.
        const std::string text = FloatText(std::get<float>(e.value.value));
        double d = 0;
        std::from_chars(text.data(), text.data() + text.size(), d);
        value = d;
        break;
      }
      case PrefType::String: value = std::get<std::string>(e.value.value); break;
    }
    out[e.key] = {{"type", TypeName(e.value.type)}, {"value", value}};
  }
  // Keys and strings are arbitrary bytes: replace invalid UTF-8 rather than throw.
  std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

// Runs a checked request on an open save.
std::optional<Failure> Execute(const Request& req, platform::PrefStore& store) {
  const std::string quotedKey = "\"" + req.key + "\"";
  if (req.verb == "list") {
    PrintList(store, req.json);
  } else if (req.verb == "get") {
    auto v = store.Get(req.key);
    if (!v) return Failure{1, "prefs get: no key " + quotedKey};
    std::cout << ValueText(*v) << '\n';
  } else if (req.verb == "set") {
    switch (req.value->type) {
      case PrefType::Int: store.SetInt(req.key, std::get<int>(req.value->value)); break;
      case PrefType::Float: store.SetFloat(req.key, std::get<float>(req.value->value)); break;
      case PrefType::String: store.SetString(req.key, std::get<std::string>(req.value->value)); break;
    }
  } else if (req.verb == "delete") {
    if (!store.HasKey(req.key)) return Failure{1, "prefs delete: no key " + quotedKey};
    store.DeleteKey(req.key);
  } else if (req.verb == "clear") {
    store.DeleteAll();
  }
  if (!store.LastWriteDurable())
    return Failure{1, "prefs " + req.verb + ": the change did not reach the save file: " + store.LastWriteFailure()};
  return std::nullopt;
}

// True when `dir` (or the file in it) simply does not exist yet; false when there is a save, or
// when the path is unusable (a file in the way, no permission), which opening then reports.
bool NoSaveYet(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return false;
  return stat(platform::PrefFilePath(dir).c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

int RunPrefsCommand(const std::vector<std::string>& args, const std::string& dataDir) {
  Request req;
  if (auto failure = Parse(args, &req)) {
    std::cerr << "slipstream: " << failure->message << '\n';
    return failure->code;
  }

  // The store logs what it finds (a save moved aside, a failed write); show those as our own
  // lines before the result.
  std::optional<Failure> failure;
  std::vector<platform::LogLine> logged;
  {
    platform::LogCapture capture;
    if (req.verb != "set" && NoSaveYet(dataDir)) {
      // No save yet: there is nothing to read, delete or clear, and these commands make none.
      auto empty = platform::MakeMemoryPrefStore();
      failure = Execute(req, *empty);
    } else {
      platform::PrefOpenResult opened = platform::OpenPrefStore(dataDir);
      // A save that cannot be written can still be read.
      const bool reads = req.verb == "list" || req.verb == "get";
      if (!opened.persistent && !(reads && opened.readExisting)) failure = Failure{1, opened.error};
      else failure = Execute(req, *opened.store);
    }
    logged = capture.Lines();
  }
  for (const auto& line : logged)
    if (line.level != platform::LogLevel::Info) std::cerr << "slipstream: " << line.text << '\n';
  if (failure) {
    std::cerr << "slipstream: " << failure->message << '\n';
    return failure->code;
  }
  return 0;
}

}  // namespace app
