// The UI snapshot: what is on screen, as one JSON line.
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/scene.h"
#include "platform/ui/ui.h"

namespace platform::ui {

namespace {
// Two decimals keep the line short: 0.12345 is written as 0.12.
double Round2(double v) { return std::round(v * 100.0) / 100.0; }

nlohmann::ordered_json Colour(const glm::vec4& c) {
  return {Round2(c.r), Round2(c.g), Round2(c.b), Round2(c.a)};
}
}  // namespace

// ActiveElements() lays the UI out again first, so the rectangles fit the present state of the
// objects rather than the last frame. The elements come in drawing order, so a later entry lies
// over an earlier one.
std::string SnapshotJson(double time) {
  using J = nlohmann::ordered_json;
  const glm::vec2 size = Canvas::Size();
  J elements = J::array();
  for (Element* e : ActiveElements()) {
    J j;
    j["name"] = e->gameObject()->name;
    j["kind"] = KindName(e->kind());
    if (std::string t = e->SnapshotText(); !t.empty()) j["text"] = t;
    auto* sel = dynamic_cast<Selectable*>(e);
    j["color"] = Colour(sel ? sel->StateColor() : e->color);
    // Picture coordinates: origin top-left, y down.
    const Rect r = e->WorldRect();
    // Canvas y grows upwards and r.y is the bottom edge. With a canvas 1000 high, y 100 and h 50
    // give a top of 850.
    j["rect"] = {Round2(r.x), Round2(size.y - r.y - r.h), Round2(r.w), Round2(r.h)};
    if (sel) j["interactable"] = sel->interactable;
    if (auto* img = dynamic_cast<Image*>(e); img && img->fillMethod != FillMethod::None)
      j["fill"] = Round2(img->fillAmount);
    if (auto* s = dynamic_cast<Slider*>(e)) j["value"] = Round2(s->value());
    if (auto* t = dynamic_cast<Toggle*>(e)) j["value"] = t->isOn();
    if (auto* d = dynamic_cast<Dropdown*>(e)) j["value"] = d->value();
    elements.push_back(std::move(j));
  }
  J root;
  root["time"] = Round2(time);
  root["scene"] = SceneManager::ActiveScene().name();
  root["canvas"] = {Round2(size.x), Round2(size.y)};
  root["elements"] = std::move(elements);
  // Indent -1 keeps the output on one line. Invalid UTF-8 in a name or text is replaced; the
  // default handler would throw.
  return root.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace platform::ui
