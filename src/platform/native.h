#pragma once
// The phone-side calls: the game calls named native methods with string arguments, and the native
// side answers by calling a named operation on a named scene object (GameObject::SendMessage).
// Three implementations: NullNative (every call fails quietly: a build without a native side),
// ScriptedNative (tests: records every call, answers on cue) and the desktop bridge
// (native_desktop.h) the game uses. Failures are the caller's to ignore; nothing throws.
//
// Each engine has one (Engine::SetNative; a fresh engine has the null one); the static helpers
// act on the current engine's.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class NativeService {
 public:
  virtual ~NativeService() = default;
  // Calls the native method; false when there is no such method or no native side.
  virtual bool Call(const std::string& method, const std::vector<std::string>& args) = 0;
};

class NullNative final : public NativeService {
 public:
  bool Call(const std::string&, const std::vector<std::string>&) override { return false; }
};

// Records every call; a handler per method may answer (through Native::Answer) and decides what
// the call returns (true when there is no handler).
class ScriptedNative final : public NativeService {
 public:
  struct Record {
    std::string method;
    std::vector<std::string> args;
  };
  std::vector<Record> calls;
  std::function<bool(const Record&)> handler;
  bool Call(const std::string& method, const std::vector<std::string>& args) override {
    calls.push_back({method, args});
    return handler ? handler(calls.back()) : true;
  }
  int Count(std::string_view method) const {
    int n = 0;
    for (const Record& r : calls) n += r.method == method ? 1 : 0;
    return n;
  }
};

namespace Native {
NativeService& Current();  // the current engine's (a null one without an engine)
bool Call(const std::string& method, const std::vector<std::string>& args = {});
// An answer of the native side: `operation` on the active object named `objectName`, with
// `value`. False when there is no such object or operation.
bool Answer(const std::string& objectName, const std::string& operation, const std::string& value = {});
}  // namespace Native

}  // namespace platform
