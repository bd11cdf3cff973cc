/*
 * Converts timed input between text and events, in both directions. Parsing goes line by line,
 * with one cut-off word after another deciding the event, and fills a list in time order. The
 * player walks that list with an index that only moves forward and sends each due event to an
 * input sink. The recorder is itself such a sink and writes what it receives as lines of the same
 * format. Both directions share the name lookups and the sign flip for vertical sticks, so a
 * change to one side must keep the other in step.
 */
#include "platform/input_script.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "platform/sdl_input.h"
#include "platform/ui/ui.h"

namespace platform {

namespace {

// The SDL keys the game knows, in the order a name is looked up (Return before keypad Enter).
std::vector<SDL_Keycode> KnownSdlKeys() {
  std::vector<SDL_Keycode> keys;
  // SDL's letter and digit keycodes are their ASCII codes, so both ranges can be counted through
  // without gaps.
  for (SDL_Keycode k = SDLK_a; k <= SDLK_z; ++k) keys.push_back(k);
  for (SDL_Keycode k = SDLK_0; k <= SDLK_9; ++k) keys.push_back(k);
  for (SDL_Keycode k : {SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4, SDLK_F5, SDLK_F6, SDLK_F7, SDLK_F8, SDLK_F9, SDLK_F10,
                        SDLK_F11, SDLK_F12, SDLK_BACKSPACE, SDLK_TAB, SDLK_RETURN, SDLK_ESCAPE, SDLK_SPACE,
                        SDLK_DELETE, SDLK_UP, SDLK_DOWN, SDLK_RIGHT, SDLK_LEFT, SDLK_INSERT, SDLK_HOME, SDLK_END,
                        SDLK_PAGEUP, SDLK_PAGEDOWN, SDLK_LSHIFT, SDLK_RSHIFT, SDLK_LCTRL, SDLK_RCTRL, SDLK_LALT,
                        SDLK_RALT, SDLK_KP_ENTER})
    keys.push_back(k);
  return keys;
}

// Also strips '\r', so lines from a CRLF file parse like any others. The result is a view into the
// caller's text and must not outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Splits off the first word.
std::string_view Word(std::string_view& s) {
  // With the leading blanks gone the word starts at index 0. The rest keeps the blank that
  // followed the word: "0.5 key down W" yields "0.5" and leaves " key down W". An empty rest
  // yields an empty word, which callers treat as a missing one.
  s = Trim(s);
  size_t n = s.find_first_of(" \t");
  std::string_view w = s.substr(0, n);
  s = n == std::string_view::npos ? std::string_view() : s.substr(n);
  return w;
}

// Accepts a word only if strtod consumes all of it, so "1.5x" fails, and isfinite turns away
// "inf", "nan" and overflow such as "1e999". The copy supplies the terminating null that strtod
// needs. `out` may be overwritten even when the result is false.
bool Number(std::string_view w, double& out) {
  if (w.empty()) return false;
  std::string t(w);
  char* end = nullptr;
  out = std::strtod(t.c_str(), &end);
  return end == t.c_str() + t.size() && std::isfinite(out);
}

std::optional<PadButton> PadButtonFromName(std::string_view name) {
  const std::string n(name);
  const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(n.c_str());
  if (b == SDL_CONTROLLER_BUTTON_INVALID) return std::nullopt;
  return PadButtonFromSdl(b);
}

// Searches the SDL buttons for the first one that maps to `button`, so the mapping itself lives
// only in PadButtonFromSdl. An empty result tells the recorder to skip the event.
std::string PadButtonName(PadButton button) {
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
    if (PadButtonFromSdl(b) == button)
      if (const char* n = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(b))) return n;
  return {};
}

int SdlAxisOf(PadAxis axis) {
  for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a)
    if (PadAxisFromSdl(a) == axis) return a;
  return 0;
}

// A script's axis value (SDL's sense) in the input system's sense, and back.
float FromSdlSense(PadAxis axis, float v) {
  // Only the vertical stick axes differ in sign. Negation undoes itself, so the parser and the
  // recorder can share this: "lefty -1" (stick up) is stored as 1, and a recorded 1 is written as
  // -1.
  const bool vertical = axis == PadAxis::LeftY || axis == PadAxis::RightY;
  return vertical ? -v : v;
}

}  // namespace

// Yields nothing both for a name SDL does not know and for an SDL key that KeyFromSdl maps to
// None; the parser reports the two alike.
std::optional<KeyCode> KeyFromName(std::string_view name) {
  if (name.empty()) return std::nullopt;
  const std::string n(name);
  const SDL_Keycode k = SDL_GetKeyFromName(n.c_str());
  if (k == SDLK_UNKNOWN) return std::nullopt;
  const KeyCode code = KeyFromSdl(k);
  if (code == KeyCode::None) return std::nullopt;
  return code;
}

std::string KeyName(KeyCode key) {
  // The first match wins, so when two SDL keys map to one code the earlier in the list gives the
  // name. SDL keeps the returned name in its own storage, hence the copy into a string.
  for (SDL_Keycode k : KnownSdlKeys())
    if (KeyFromSdl(k) == key) return SDL_GetKeyName(k);
  return {};
}

bool ParseInputScript(std::string_view text, const std::string& file, InputScript& out, std::string& error) {
  // Cleared first, so nothing of an earlier script survives. After a failure `out` still holds the
  // events before the bad line.
  out = InputScript{};
  int lineNo = 0;
  double last = 0.0;
  size_t pos = 0;
  // The <= lets empty text, or the empty piece after a final newline, run as one blank line that
  // is skipped. The last line sets pos to size + 1, which ends the loop.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    ++lineNo;
    auto fail = [&](const std::string& what) {
      error = fmt::format("{}:{}: {}", file, lineNo, what);
      return false;
    };
    std::string_view line = raw;
    ScriptEvent e;
    e.line = lineNo;
    // '#' starts a comment, except inside the text of a `type` line.
    std::string_view probe = line;
    // Skips the time so that the next word is the verb. `probe` is a separate view, so `line`
    // still begins at the time. "1 click Ok # go" is cut to "1 click Ok ", while "1 type #5" keeps
    // its '#'.
    Word(probe);
    if (Word(probe) != "type")
      if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    // The second test catches a comment whose second word happens to be "type", such as "# type a
    // name", which the cut above leaves whole.
    if (Trim(line).empty() || Trim(line).front() == '#') continue;

    std::string_view timeWord = Word(line);
    if (!Number(timeWord, e.time) || e.time < 0) return fail(fmt::format("'{}' is not a time in seconds", timeWord));
    // Equal times are allowed and play in file order. Going back is refused because the player
    // stops at the first event that is not yet due.
    if (e.time < last) return fail(fmt::format("time {} goes back before {}", e.time, last));
    last = e.time;
    const std::string_view verb = Word(line);
    if (verb == "key") {
      const std::string_view dir = Word(line);
      if (dir != "down" && dir != "up") return fail("key needs down or up");
      // Takes the whole rest of the line rather than one word, so that "Left Shift" stays in one
      // piece.
      const std::string_view name = Trim(line);
      const auto key = KeyFromName(name);
      if (!key) return fail(fmt::format("unknown key '{}'", name));
      e.type = dir == "down" ? ScriptEvent::Type::KeyDown : ScriptEvent::Type::KeyUp;
      e.key = *key;
    } else if (verb == "pad") {
      // Tells the player to announce its virtual pad before it sends any event.
      out.usesPad = true;
      const std::string_view what = Word(line);
      if (what == "down" || what == "up") {
        const std::string_view name = Trim(line);
        const auto b = PadButtonFromName(name);
        if (!b) return fail(fmt::format("unknown pad button '{}'", name));
        e.type = what == "down" ? ScriptEvent::Type::PadDown : ScriptEvent::Type::PadUp;
        e.button = *b;
      } else if (what == "axis") {
        const std::string name(Word(line));
        const SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(name.c_str());
        const auto axis = a == SDL_CONTROLLER_AXIS_INVALID ? std::nullopt : PadAxisFromSdl(a);
        if (!axis) return fail(fmt::format("unknown pad axis '{}'", name));
        double v = 0;
        const std::string_view vw = Word(line);
        // Checked in SDL's sense; the range is symmetric, so the sign flip below cannot leave it.
        if (!Number(vw, v) || v < -1.0 || v > 1.0) return fail(fmt::format("pad axis value '{}' is not in -1..1", vw));
        if (!Trim(line).empty()) return fail("unexpected text after the axis value");
        e.type = ScriptEvent::Type::PadAxis;
        e.axis = *axis;
        e.value = FromSdlSense(*axis, static_cast<float>(v));
      } else {
        return fail("pad needs down, up or axis");
      }
    } else if (verb == "pointer") {
      const std::string_view what = Word(line);
      if (what == "down") e.type = ScriptEvent::Type::PointerDown;
      else if (what == "up") e.type = ScriptEvent::Type::PointerUp;
      else if (what == "move") e.type = ScriptEvent::Type::PointerMove;
      else return fail("pointer needs down, up or move");
      double x = 0, y = 0;
      // Declarators are initialised left to right, so X is cut off before Y. As two arguments of
      // one call the order would be unspecified.
      const std::string_view xw = Word(line), yw = Word(line);
      if (!Number(xw, x) || !Number(yw, y)) return fail("pointer needs X and Y in canvas pixels");
      if (!Trim(line).empty()) return fail("unexpected text after the pointer position");
      e.point = {static_cast<float>(x), static_cast<float>(y)};
    } else if (verb == "click") {
      e.type = ScriptEvent::Type::Click;
      e.text = std::string(Trim(line));
      if (e.text.empty()) return fail("click needs the name of a UI element");
    } else if (verb == "type") {
      e.type = ScriptEvent::Type::Text;
      std::string_view rest = line;
      // Drops just the one blank that separates the verb from the text. Further leading blanks
      // belong to the text: with three blanks after "type", two are typed.
      if (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
      while (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
      e.text = std::string(rest);
      if (e.text.empty()) return fail("type needs the text to type");
    } else if (verb == "quit") {
      e.type = ScriptEvent::Type::Quit;
      if (!Trim(line).empty()) return fail("unexpected text after quit");
    } else {
      return fail(fmt::format("unknown event '{}' (key, pad, pointer, click, type, quit)", verb));
    }
    out.events.push_back(std::move(e));
  }
  return true;
}

bool LoadInputScript(const std::string& path, InputScript& out, std::string& error) {
  // Binary mode passes the bytes on unchanged; the parser deals with '\r' itself. An empty file
  // gives an empty script, not an error.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = fmt::format("{}: cannot read the input script", path);
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return ParseInputScript(ss.str(), path, out, error);
}

void ScriptPlayer::Poll(InputEvents& sink, double now) {
  // Announces the pad once, on the first poll, so that the sink knows the device before its first
  // button or axis event.
  if (script_.usesPad && !padPlugged_) {
    padPlugged_ = true;
    sink.PadAdded(kVirtualPad);
  }
  auto screen = [this](glm::vec2 topLeft) {
    if (toScreen) return toScreen(topLeft);
    // Script points count y down from the top and the canvas counts it up from the bottom. On a
    // canvas 720 high, y = 100 becomes 620.
    const glm::vec2 size = ui::Canvas::Size();
    return ui::Canvas::CanvasToScreen({topLeft.x, size.y - topLeft.y});
  };
  // The small slack keeps rounding in the clock from delaying an event: ten steps of 0.1 add up to
  // just under 1.0, yet an event at 1.0 fires. After a long frame all overdue events fire in this
  // one call, in order.
  while (next_ < script_.events.size() && script_.events[next_].time <= now + 1e-6) {
    // The index advances before the event is handled, so Finished() is already true while the last
    // event's callback runs.
    const ScriptEvent& e = script_.events[next_++];
    using T = ScriptEvent::Type;
    switch (e.type) {
      case T::KeyDown: sink.KeyDown(e.key); break;
      case T::KeyUp: sink.KeyUp(e.key); break;
      case T::PadDown: sink.PadButtonChanged(kVirtualPad, e.button, true); break;
      case T::PadUp: sink.PadButtonChanged(kVirtualPad, e.button, false); break;
      case T::PadAxis: sink.PadAxisMoved(kVirtualPad, e.axis, e.value); break;
      case T::PointerDown:
        // The move comes first so that the pointer is in place when the press arrives, even if the
        // script has no move line before it.
        sink.PointerMove(InputEvents::kMousePointer, screen(e.point));
        sink.PointerDown(InputEvents::kMousePointer, screen(e.point));
        break;
      case T::PointerUp:
        sink.PointerMove(InputEvents::kMousePointer, screen(e.point));
        sink.PointerUp(InputEvents::kMousePointer, screen(e.point));
        break;
      case T::PointerMove: sink.PointerMove(InputEvents::kMousePointer, screen(e.point)); break;
      case T::Click: {
        std::optional<glm::vec2> at;
        if (findElement) {
          at = findElement(e.text);
        } else if (ui::Element* el = (ui::Layout(), ui::FindElement(e.text))) {
          // Layout has run just before the lookup, so the centre reflects the current layout. It
          // is turned to a top-left origin, the form findElement returns, so that screen() can
          // treat both alike.
          const glm::vec2 c = el->Centre();
          at = glm::vec2(c.x, ui::Canvas::Size().y - c.y);
        }
        if (!at) {
          // A miss is reported and playback goes on; the break leaves the switch, not the loop.
          if (onError) onError(fmt::format("line {}: click {}: no active UI element of that name", e.line, e.text));
          break;
        }
        const glm::vec2 p = screen(*at);
        sink.PointerMove(InputEvents::kMousePointer, p);
        sink.PointerDown(InputEvents::kMousePointer, p);
        sink.PointerUp(InputEvents::kMousePointer, p);
        break;
      }
      case T::Text: sink.TextInput(e.text); break;
      case T::Quit:
        // The player keeps no stopped state of its own; ending the run is up to the callback.
        if (onQuit) onQuit();
        break;
    }
  }
}

// Milliseconds, or 0.000 without a clock. Rounding cannot reorder times, so as long as the clock
// does not go back the stamps pass the parser's order check.
std::string InputRecorder::Stamp() const { return fmt::format("{:.3f}", clock_ ? clock_() : 0.0); }

void InputRecorder::Key(KeyCode key, const char* what) {
  const std::string name = KeyName(key);
  // A key without a name is left out, since the parser would reject its line.
  if (!name.empty()) out_ << Stamp() << " key " << what << ' ' << name << '\n';
}

void InputRecorder::PadAxisMoved(int, PadAxis axis, float value) {
  // The device id is ignored because a script has a single virtual pad; events of several pads
  // merge into one. A LeftY value of 0.5 is written as "lefty -0.5000".
  const char* name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(SdlAxisOf(axis)));
  if (name) out_ << Stamp() << " pad axis " << name << ' ' << fmt::format("{:.4f}", FromSdlSense(axis, value)) << '\n';
}

void InputRecorder::PadButtonChanged(int, PadButton button, bool down) {
  const std::string name = PadButtonName(button);
  if (!name.empty()) out_ << Stamp() << " pad " << (down ? "down " : "up ") << name << '\n';
}

void InputRecorder::Pointer(int pointerId, const char* what, glm::vec2 position) {
  if (pointerId != kMousePointer) return;
  glm::vec2 p;
  if (toCanvas) {
    p = toCanvas(position);
  } else {
    // The reverse of the player's default conversion: screen to canvas, then y measured from the
    // top. The two must change together.
    const glm::vec2 c = ui::Canvas::ScreenToCanvas(position);
    p = {c.x, ui::Canvas::Size().y - c.y};
  }
  out_ << Stamp() << " pointer " << what << ' ' << fmt::format("{:.1f} {:.1f}", p.x, p.y) << '\n';
}

void InputRecorder::TextInput(const std::string& utf8) {
  const std::string clean = ui::InputField::Clean(utf8, 0);
  // Text that is empty after cleaning writes no line, since the parser rejects "type" without
  // text.
  if (!clean.empty()) out_ << Stamp() << " type " << clean << '\n';
}

// The owner must call this, as no destructor does. The stream is held by reference and must still
// be alive.
void InputRecorder::Finish() {
  out_ << Stamp() << " quit\n";
  out_.flush();
}

}  // namespace platform
