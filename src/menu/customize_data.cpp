// Body colours and rims: the list file, the per-bike textures, and which a bike owns and wears.
#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menu/menu_data.h"
#include "menu/menu_manager.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "vehicle/bike_look.h"

using platform::Prefs;

namespace {

// Reads three numbers from 0 to 1 into `out`. On failure `error` names the exact spot, such as
// "customize.json: rims[2].color[1]", and `out` may already hold the components read before it.
bool ReadRgb(const nlohmann::json& j, const char* key, glm::vec3& out, std::string& error, const std::string& where) {
  if (!j.contains(key)) {
    error = fmt::format("{}.{}: missing", where, key);
    return false;
  }
  const auto& c = j[key];
  if (!c.is_array() || c.size() != 3) {
    error = fmt::format("{}.{}: expected [r, g, b]", where, key);
    return false;
  }
  for (size_t i = 0; i < 3; ++i) {
    if (!c[i].is_number() || c[i].get<double>() < 0.0 || c[i].get<double>() > 1.0) {
      error = fmt::format("{}.{}[{}]: expected a number from 0 to 1", where, key, i);
      return false;
    }
    out[static_cast<int>(i)] = c[i].get<float>();
  }
  return true;
}

// Appends the entries of one list to `out` and stops at the first bad one. Entries before it are
// already in `out` by then, which is why ParseCustomizeList clears both lists on failure.
bool ParseList(const nlohmann::json& j, const char* listName, bool colours, int bikeCount, const std::string& file,
               std::vector<VisualUpgrade>& out, std::string& error) {
  if (!j.contains(listName) || !j[listName].is_array() || j[listName].empty()) {
    error = fmt::format("{}: {}: expected a non-empty array", file, listName);
    return false;
  }
  const auto& arr = j[listName];
  for (size_t i = 0; i < arr.size(); ++i) {
    const auto& e = arr[i];
    const std::string where = fmt::format("{}: {}[{}]", file, listName, i);
    if (!e.is_object()) {
      error = where + ": expected an object";
      return false;
    }
    VisualUpgrade item;
    // The type is tested before the value is read, and the value is read as long long so that a
    // number too big for int is caught by the range check instead of being cut down to a valid
    // one.
    if (!e.contains("ID") || !e["ID"].is_number_integer() || e["ID"].get<long long>() < 0 ||
        e["ID"].get<long long>() > 1000000) {
      error = where + ".ID: expected a whole number from 0 to 1000000";
      return false;
    }
    item.ID = e["ID"].get<int>();
    // IDs must be unique within a list because the ownership keys are built from them: two items
    // with one ID would be bought together.
    for (const auto& other : out)
      if (other.ID == item.ID) {
        error = fmt::format("{}.ID: {} is used twice", where, item.ID);
        return false;
      }
    if (!e.contains("price") || !e["price"].is_number_integer() || e["price"].get<long long>() < 0 ||
        e["price"].get<long long>() > 100000000) {
      error = where + ".price: expected a whole number from 0 to 100000000";
      return false;
    }
    item.price = e["price"].get<int>();
    if (!e.contains("name") || !e["name"].is_string()) {
      error = where + ".name: expected a string";
      return false;
    }
    item.name = e["name"].get<std::string>();
    // Optional: with no "bikes", or an empty array, the item's list stays empty and MadeFor takes
    // it as fitting every bike. With 12 bikes the accepted indices are 0 to 11.
    if (e.contains("bikes")) {
      if (!e["bikes"].is_array()) {
        error = where + ".bikes: expected an array of bike indices";
        return false;
      }
      for (const auto& b : e["bikes"]) {
        if (!b.is_number_integer() || b.get<long long>() < 0 || b.get<long long>() >= bikeCount) {
          error = fmt::format("{}.bikes: expected bike indices from 0 to {}", where, bikeCount - 1);
          return false;
        }
        item.bikes.push_back(b.get<int>());
      }
    }
    if (colours) {
      // A stock colour needs no "main" or "second", since Entry gives it the bike's factory
      // texture. For the others, the first failing ReadRgb stops the test, so its message is the
      // one kept.
      item.stock = e.value("stock", false);
      if (!item.stock && (!ReadRgb(e, "main", item.main, error, where) || !ReadRgb(e, "second", item.second, error, where)))
        return false;
    } else if (!ReadRgb(e, "color", item.main, error, where)) {
      return false;
    }
    out.push_back(std::move(item));
  }
  return true;
}

}  // namespace

CustomizeList ParseCustomizeList(const std::string& text, const std::string& file, int bikeCount) {
  CustomizeList out;
  // The last argument turns exceptions off: malformed text gives a discarded value, which the next
  // check reports like any other wrong shape.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    out.error = file + ": expected a JSON object with \"bodyColors\" and \"rims\"";
    return out;
  }
  // The rims are parsed only if the colours were good, so `error` describes the first fault. The
  // caller gets either both lists filled or an error with both empty, never half a file.
  if (!ParseList(j, "bodyColors", true, bikeCount, file, out.bodyColors, out.error) ||
      !ParseList(j, "rims", false, bikeCount, file, out.rims, out.error)) {
    out.bodyColors.clear();
    out.rims.clear();
    return out;
  }
  // One entry per bike; its texture is made when first worn (most are never shown in a run).
  for (auto* list : {&out.bodyColors, &out.rims})
    for (VisualUpgrade& item : *list) item.visualUpgrade.resize(static_cast<size_t>(std::max(bikeCount, 0)));
  return out;
}

CustomizeList LoadCustomizeList(int bikeCount) {
  auto text = platform::Resources::ReadDataFile("customize.json");
  if (!text) {
    CustomizeList out;
    out.error = platform::Resources::DataDir() + "/customize.json: cannot be read";
    return out;
  }
  return ParseCustomizeList(*text, "customize.json", bikeCount);
}

namespace {

bool MadeFor(const VisualUpgrade& item, int bikeIndex) {
  return item.bikes.empty() || std::find(item.bikes.begin(), item.bikes.end(), bikeIndex) != item.bikes.end();
}

// The item's texture on the bike, made on first use. Null when the item has no entry for it.
platform::TextureRef Entry(const VisualUpgrade& item, int bikeIndex, bool colour, const std::string& resourceName) {
  // The texture slots are sized to the bike count when the file is parsed, so an index past them
  // means a bike the list was not loaded for.
  if (bikeIndex < 0 || bikeIndex >= static_cast<int>(item.visualUpgrade.size()) || !MadeFor(item, bikeIndex))
    return nullptr;
  // The item is const yet its slot is filled through this reference, so the slot's fields are a
  // mutable cache. Once a texture is stored, a later change to the item's colours does not redraw
  // it.
  const BodyColorAndRims& e = item.visualUpgrade[static_cast<size_t>(bikeIndex)];
  if (!e.texture) {
    e.vehicle_name = resourceName;
    if (!colour) e.texture = vehicle::RimTexture(item.main);
    else if (item.stock) e.texture = vehicle::BikeBodyTexture(bikeIndex);
    else e.texture = vehicle::BikeBodyTexture(bikeIndex, item.main, item.second);
  }
  return e.texture;
}

void LogMissing(bool colour, int bikeIndex) {
  platform::Log::Warning(fmt::format(
      "You haven't properly configured {} customizations for this vehicle! Ensure you have assigned a material for "
      "your vehicle and the index [{}] of this customization exists or isn't null.",
      colour ? "color" : "rim", bikeIndex));
}

}  // namespace

// A colour index outside the list returns null quietly; a valid colour with no texture for this
// bike also returns null but logs a warning. RimTexture follows the same pattern.
platform::TextureRef MenuData::ColorTexture(int colorIndex, int bikeIndex) const {
  if (colorIndex < 0 || colorIndex >= static_cast<int>(bodyColors.size())) return nullptr;
  auto t = Entry(bodyColors[static_cast<size_t>(colorIndex)], bikeIndex, true,
                 ValidVehicle(bikeIndex) ? menuVehicles[static_cast<size_t>(bikeIndex)].resourceName : "");
  if (!t) LogMissing(true, bikeIndex);
  return t;
}

platform::TextureRef MenuData::RimTexture(int rimIndex, int bikeIndex) const {
  if (rimIndex < 0 || rimIndex >= static_cast<int>(rims.size())) return nullptr;
  auto t = Entry(rims[static_cast<size_t>(rimIndex)], bikeIndex, false,
                 ValidVehicle(bikeIndex) ? menuVehicles[static_cast<size_t>(bikeIndex)].resourceName : "");
  if (!t) LogMissing(false, bikeIndex);
  return t;
}

// Recomputes `unlocked` on the shared items for one bike, so it has to run again when another bike
// is looked at. Free items are unlocked for any index; for an unknown bike nothing else is.
void MenuData::CheckForUnlockedCustomizations(int bikeIndex) {
  const std::string r = ValidVehicle(bikeIndex) ? menuVehicles[static_cast<size_t>(bikeIndex)].resourceName : "";
  for (VisualUpgrade& c : bodyColors)
    c.unlocked = c.price == 0 || (!r.empty() && Prefs().GetInt(fmt::format("BodyColor{}{}", c.ID, r)) == 1);
  for (VisualUpgrade& c : rims)
    c.unlocked = c.price == 0 || (!r.empty() && Prefs().GetInt(fmt::format("VehicleRim{}{}", c.ID, r)) == 1);
}

namespace {
// Records the item as owned, remembers it as worn and puts its texture into the menu's table for
// the bike. It neither checks the price nor takes payment, so that belongs to the caller.
void Apply(MenuData& menu, std::vector<VisualUpgrade>& list, int index, int bikeIndex, const char* ownedPrefix,
           const char* currentPrefix, bool colour) {
  if (index < 0 || index >= static_cast<int>(list.size()) || !menu.ValidVehicle(bikeIndex)) return;
  VisualUpgrade& item = list[static_cast<size_t>(index)];
  const std::string& r = menu.menuVehicles[static_cast<size_t>(bikeIndex)].resourceName;
  item.unlocked = true;
  // The key is prefix, ID and the bike's resource name, the same form
  // CheckForUnlockedCustomizations reads. Changing one without the other would lose what players
  // own.
  const std::string owned = fmt::format("{}{}{}", ownedPrefix, item.ID, r);
  if (!Prefs().HasKey(owned)) Prefs().SetInt(owned, 1);
  // What is worn is saved as a position in the list, while ownership is saved by ID. Reordering
  // customize.json therefore changes what saved bikes wear but not what they own.
  Prefs().SetInt(currentPrefix + r, index);
  auto t = colour ? menu.ColorTexture(index, bikeIndex) : menu.RimTexture(index, bikeIndex);
  MenuBikeTables& tables = MenuManager::mee();
  auto& column = colour ? tables.BikeMaterial : tables.RimMaterial;
  // With no texture for this bike the table keeps the one it had.
  if (t && bikeIndex < static_cast<int>(column.size())) column[static_cast<size_t>(bikeIndex)] = t;
}
}  // namespace

void MenuData::ApplyColorCustomization(int colorIndex, int bikeIndex) {
  Apply(*this, bodyColors, colorIndex, bikeIndex, "BodyColor", "CurrentBodyColor", true);
}

void MenuData::ApplyRimCustomization(int rimIndex, int bikeIndex) {
  Apply(*this, rims, rimIndex, bikeIndex, "VehicleRim", "CurrentRim", false);
}

void MenuData::LoadCustomizations() {
  MenuBikeTables& tables = MenuManager::mee();
  for (size_t i = 0; i < menuVehicles.size(); ++i) {
    const int bike = static_cast<int>(i);
    const std::string& r = menuVehicles[i].resourceName;
    // Only what the bike wears is put back; a stored index outside the lists (a shorter list, a
    // damaged save) leaves the bike in its factory finish.
    if (auto c = Prefs().Get("CurrentBodyColor" + r); c && c->type == platform::PrefType::Int) {
      // The stored type was tested just above, because std::get throws when the value holds
      // another type.
      const int k = std::get<int>(c->value);
      if (k >= 0 && k < static_cast<int>(bodyColors.size()) && i < tables.BikeMaterial.size())
        if (auto t = ColorTexture(k, bike)) tables.BikeMaterial[i] = t;
    }
    if (auto c = Prefs().Get("CurrentRim" + r); c && c->type == platform::PrefType::Int) {
      const int k = std::get<int>(c->value);
      if (k >= 0 && k < static_cast<int>(rims.size()) && i < tables.RimMaterial.size())
        if (auto t = RimTexture(k, bike)) tables.RimMaterial[i] = t;
    }
  }
}

// Turns an ID into the position the other methods take. The -1 for an unknown ID falls outside
// their range checks, so passing it on to ColorTexture or ApplyColorCustomization does nothing.
int MenuData::ColorIndexById(int id) const {
  for (size_t i = 0; i < bodyColors.size(); ++i)
    if (bodyColors[i].ID == id) return static_cast<int>(i);
  return -1;
}

int MenuData::RimIndexById(int id) const {
  for (size_t i = 0; i < rims.size(); ++i)
    if (rims[i].ID == id) return static_cast<int>(i);
  return -1;
}
