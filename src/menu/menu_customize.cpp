// The customise screen: previews of body colours and rims on the showcase bike, the basket, and
// applying what the bike owns.
#include "menu/menu_manager.h"
#include "menu/menu_ui.h"
#include "platform/format.h"

using menuui::SetText;
using menuui::Show;

void MenuManager::SelectColor(int c) { Preview(true, c); }
void MenuManager::SelectRim(int r) { Preview(false, r); }

void MenuManager::Preview(bool colour, int id) {
  platform::MaterialRef& material = colour ? bodyMaterial : rimMaterial;
  if (!material) return;
  const int index = colour ? data.ColorIndexById(id) : data.RimIndexById(id);
  if (index < 0) return;
  // The look before the first preview of its kind, for the revert.
  platform::TextureRef& before = colour ? lastColTex : lastRimTex;
  if (!before) before = material->mainTexture;
  const VisualUpgrade& item = (colour ? data.bodyColors : data.rims)[static_cast<size_t>(index)];
  (colour ? selectedColorID : selectedRimID) = index;
  (colour ? bodyColPrice : rimPrice) = item.unlocked ? 0 : item.price;
  if (auto t = colour ? data.ColorTexture(index, data.vehicleIndex) : data.RimTexture(index, data.vehicleIndex))
    material->mainTexture = t;
  UpdateUI();
}

void MenuManager::RevertCustomizationChanges() {
  if (lastColTex && bodyMaterial) bodyMaterial->mainTexture = lastColTex;
  if (lastRimTex && rimMaterial) rimMaterial->mainTexture = lastRimTex;
  incartCr = bodyColPrice = rimPrice = upgradePrice = 0;
  selectedColorID = selectedRimID = selectedUpgradeID = -1;
  lastColTex.reset();
  lastRimTex.reset();
}

void MenuManager::ApplyCustomizationChanges() {
  // The apply button is for what the bike owns; a basket with a price goes through Buy.
  if (bodyColPrice + rimPrice + upgradePrice > 0) return;
  if (selectedColorID >= 0) data.ApplyColorCustomization(selectedColorID, data.vehicleIndex);
  if (selectedRimID >= 0) data.ApplyRimCustomization(selectedRimID, data.vehicleIndex);
  lastColTex.reset();
  lastRimTex.reset();
  Back();
}

void MenuManager::RefreshCustomizeScreen() {
  incartCr = bodyColPrice + rimPrice + upgradePrice;
  auto label = [](const VisualUpgrade& item) {
    return item.unlocked ? std::string("已拥有") : platform::Format::N0(item.price);
  };
  for (size_t i = 0; i < colorPriceTexts.size() && i < data.bodyColors.size(); ++i)
    SetText(colorPriceTexts[i], label(data.bodyColors[i]));
  for (size_t i = 0; i < rimPriceTexts.size() && i < data.rims.size(); ++i)
    SetText(rimPriceTexts[i], label(data.rims[i]));
  if (platform::GameObject* p = colorsPanel.Get()) p->SetActive(true);
  Show(apply, incartCr < 1 && (selectedColorID >= 0 || selectedRimID >= 0));
  Show(buy, incartCr > 0);
  SetText(itemPrice, "$ " + platform::Format::N0(incartCr));
  // What is on the bike now, by name (the item buttons show only swatches and prices).
  std::string chosen;
  if (selectedColorID >= 0) chosen = data.bodyColors[static_cast<size_t>(selectedColorID)].name;
  if (selectedRimID >= 0) chosen += (chosen.empty() ? "" : " · ") + data.rims[static_cast<size_t>(selectedRimID)].name + "轮毂";
  SetText(selectedItems, chosen);
  SetText(menuState, "订制");
}
