/*
 * Forwards calls to the current engine's native service, or to one shared null service when there
 * is no engine, and delivers answers as messages to an object found by name.
 */
#include "platform/native.h"

#include "platform/engine.h"
#include "platform/scene.h"

namespace platform {

namespace Native {

NativeService& Current() {
  static NullNative none;
  return Engine::HasCurrent() ? Engine::Current().native() : none;
}

bool Call(const std::string& method, const std::vector<std::string>& args) { return Current().Call(method, args); }

bool Answer(const std::string& objectName, const std::string& operation, const std::string& value) {
  GameObject* g = Find(objectName);
  return g && g->SendMessage(operation, value);
}

}  // namespace Native

}  // namespace platform
