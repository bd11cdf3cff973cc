/*
 * Builds two screens entirely in code: the start scene, and the pages and buttons laid over the
 * garage menu. The first is built by the function registered under "Start", the second by a
 * callback that Install adds to the menu's companions. Both builders keep their canvas switched
 * off while they create elements and fill the components' handles, and switch it on near the end,
 * so the order of steps inside them matters. The pop-ups' components sit on the canvas, not on the
 * page they show and hide, and clicks reach them through handles that do nothing once the target
 * is gone.
 */
#include "shell/start_scene.h"

#include <fmt/format.h>

#include "menu/garage_scene.h"
#include "menu/menu_manager.h"
#include "menu/menu_ui.h"
#include "menu/player_data.h"
#include "platform/adverts.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "shell/ad.h"
#include "shell/animators.h"
#include "shell/pages.h"
#include "shell/publisher_buttons.h"

using namespace platform;
namespace ui = platform::ui;

namespace shell {

namespace {

constexpr glm::vec4 kCard{0.07f, 0.09f, 0.14f, 0.97f};
constexpr glm::vec4 kGold{1.0f, 0.82f, 0.30f, 1.0f};
constexpr glm::vec4 kDim{0.72f, 0.77f, 0.85f, 1.0f};
constexpr glm::vec4 kGo{0.10f, 0.55f, 0.25f, 0.95f};
// The one figure behind the button's "+500", the coins paid in and the amount the pop-up is given,
// so the three agree when it changes.
constexpr int kCoinsVideoReward = 500;

// The garage's text, centred.
ui::Text* Label(ui::Element* parent, const std::string& name, const std::string& text, glm::vec2 anchor, glm::vec2 pos,
                glm::vec2 size, float fontSize, glm::vec4 colour = glm::vec4(1.0f)) {
  return menuui::Label(parent, name, text, anchor, pos, size, fontSize, TextAnchor::MiddleCenter, colour);
}
using menuui::MakeButton;

// A page: a modal dimmed panel named after its component, with a box in the middle. Escape closes it.
std::pair<ui::Panel*, ui::Panel*> PageWithBox(ui::Element* root, const std::string& name, glm::vec2 boxSize,
                                              std::function<void()> close) {
  // The box is a child of the page, so switching the page's object off hides both.
  auto* page = ui::Add<ui::Panel>(root, name);
  page->Stretch();
  page->modal = true;
  page->raycastTarget = true;
  page->color = {0, 0, 0, 0.6f};
  if (close) page->onBack.Add(std::move(close));
  auto* box = ui::Add<ui::Panel>(page, "Box");
  box->Place(ui::Anchors::Centre, {0, 0}, boxSize);
  box->color = kCard;
  return {page, box};
}

// Calls `op` on the component while it exists.
template <typename T>
std::function<void()> Call(T* c, void (T::*op)()) {
  // The function holds a handle, not c itself: a button may outlive the component, and its click
  // is then dropped instead of reaching a destroyed object.
  Handle<T> h(c);
  return [h, op] {
    if (T* t = h.Get()) (t->*op)();
  };
}

// Drawn on the first call and kept for the rest of the run, so building the start scene again does
// not draw it again.
TextureRef ChevronTexture() {
  static TextureRef t = [] {
    auto tex = Texture::Create("Chevrons", 64, 16);
    tex->wrap = TextureWrap::Repeat;
    tex->filter = TextureFilter::Bilinear;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 64; ++x) {
        // Each row is shifted by its distance from row 8, which bends the stripes into chevrons.
        // In row 8, x = 0 to 5 is painted; in row 0 the shift is 8, so x = 8 to 13 is. The period
        // of 16 divides the width of 64, so the pattern repeats without a seam.
        const int u = (x + std::abs(y - 8)) % 16;
        const bool on = u < 6;
        tex->SetPixel(x, y, on ? glm::vec4(1.0f, 0.75f, 0.2f, 0.9f) : glm::vec4(1.0f, 1.0f, 1.0f, 0.0f));
      }
    return tex;
  }();
  return t;
}

// Used by both screens. The component goes on the canvas so that it stays active while its page is
// off; the caller gets it back to connect whatever should open it.
ExitPopUp* BuildExitPopUp(GameObject* canvas, ui::Element* root) {
  auto* exit = canvas->AddComponent<ExitPopUp>();
  auto [page, box] = PageWithBox(root, "ExitPopUp", {560, 280}, Call(exit, &ExitPopUp::Close));
  Label(box, "Title", "退出游戏", ui::Anchors::Top, {0, -40}, {500, 50}, 36, kGold);
  Label(box, "Desc", "确定要退出游戏吗？", ui::Anchors::Centre, {0, 10}, {500, 40}, 28);
  auto* yes = MakeButton(box, "YesBtn", "确定", ui::Anchors::Bottom, {-110, 50}, {180, 58}, Call(exit, &ExitPopUp::Yes));
  auto* no = MakeButton(box, "NoBtn", "取消", ui::Anchors::Bottom, {110, 50}, {180, 58}, Call(exit, &ExitPopUp::Close));
  no->normalColor = kGo;
  exit->ExitInNoNet = Handle<GameObject>(page->gameObject());
  exit->PopUp = Handle<GameObject>(box->gameObject());
  exit->YesBtn = yes;
  exit->NoBtn = no;
  // The page starts hidden whatever the state of the canvas, so switching the canvas on does not
  // bring up the question.
  page->gameObject()->SetActive(false);
  return exit;
}

}  // namespace

// ------------------------------------------------------------------ the start scene

void StrtGameBtn::Start() {
  // The click is bound here and not where the button is made, so btn must be filled before this
  // component starts.
  if (ui::Button* b = btn.Get()) b->onClick.Add(Call(this, &StrtGameBtn::StartGame));
  if (GameObject* notice = p.Get()) {
    if (advice) {
      notice->SetActive(false);
    } else {
      // Static, so it outlasts the scene: the first start scene of a run leaves the notice up for
      // two seconds, later ones hide it at once. It is set before the timer runs out, so leaving
      // early still counts as shown.
      advice = true;
      // The delayed operation keeps a handle because the notice may be gone by the time it runs.
      Handle<GameObject> h(notice);
      DefineOperation("HideNotice", [h] {
        if (GameObject* g = h.Get()) g->SetActive(false);
      });
      Invoke("HideNotice", 2.0f);
    }
  }
}

void StrtGameBtn::StartGame() {
  Adverts::Report(AdvertMoment::Start);
  // Position 1 is whatever scene was registered second, so this depends on "Start" having been
  // registered first.
  SceneManager::LoadScene(1);
}

void FullScreenController::OnCreate() {
  // A fresh save stays empty until the garage has started it (an empty save is a first start).
  if (!Prefs().HasKey("FullScreen") && !Prefs().HasKey("EnableFullScreen")) return;
  // Copied once, when the component is created; a later change of "FullScreen" is not followed
  // until the next one is created. Only 1 counts as on: a stored 2 would give 0.
  Prefs().SetInt("EnableFullScreen", Prefs().GetInt("FullScreen") == 1 ? 1 : 0);
}

void BuildStartScene() {
  GameObject* cam = CreateObject("Main Camera");
  cam->tag = "MainCamera";
  auto* c = cam->AddComponent<Camera>();
  c->clearFlags = CameraClearFlags::SolidColor;
  c->backgroundColor = {0.03f, 0.04f, 0.07f, 1.0f};

  // The advert scheduler lives from the first scene on.
  if (!AD::exists()) CreateObject("AD")->AddComponent<AD>();
  GameObject* keep = CreateObject("FullScreenController");
  keep->AddComponent<FullScreenController>();

  GameObject* canvas = ui::CreateCanvas("StartCanvas", 0);
  // Off until the whole tree stands, so that StrtGameBtn finds its button and its notice when it
  // starts.
  canvas->SetActive(false);
  auto* root = ui::Add<ui::Panel>(canvas, "startRoot");
  root->Stretch();
  // A dusk sky over a dark road: two bands and the road's lane marks scrolling towards the title.
  auto* sky = ui::Add<ui::Image>(root, "sky");
  // The 260 goes with the horizon strip below: centred at 272 and 24 high, it begins at 272 - 12 =
  // 260. Move the two together.
  sky->Stretch(0, 260, 0, 0);
  sky->color = {0.10f, 0.13f, 0.24f, 1.0f};
  auto* glow = ui::Add<ui::Image>(root, "horizon");
  glow->Place(ui::Anchors::Bottom, {0, 272}, {4000, 24});
  glow->color = {0.85f, 0.42f, 0.16f, 0.85f};
  auto* road = ui::Add<ui::Image>(root, "road");
  road->Stretch(0, 0, 0, 460);
  road->color = {0.09f, 0.09f, 0.10f, 1.0f};
  auto* lanes = ui::Add<ui::Image>(root, "ArrowPanel");
  lanes->Place(ui::Anchors::Bottom, {0, 130}, {4000, 40});
  lanes->texture = ChevronTexture();
  // 4000 / 64 * 0.5 = 31.25 repeats across the strip, so each 64-texel copy covers 128 units and
  // one chevron of 16 texels covers 32. Values above 1 need the texture's Repeat wrap.
  lanes->uvRect = {0, 0, 4000.0f / 64.0f * 0.5f, 1};
  auto* arrows = lanes->gameObject()->AddComponent<ArrowPanelAnimation>();
  arrows->AnimationSpeed = 1.2f;
  arrows->ToLeft = true;

  auto* wheel = ui::Add<ui::Image>(root, "wheel");
  wheel->Place(ui::Anchors::Centre, {0, 150}, {150, 150});
  wheel->circle = true;
  wheel->innerRadius = 0.62f;
  wheel->color = kGold;
  // Both bars are children of the wheel, so the one rotateThis on the wheel turns them too. They
  // reach 70 units from the centre, inside the wheel's radius of 75.
  auto* spokes = ui::Add<ui::Image>(wheel, "spokes");
  spokes->Place(ui::Anchors::Centre, {0, 0}, {140, 10});
  spokes->color = kGold;
  auto* spokes2 = ui::Add<ui::Image>(wheel, "spokes2");
  spokes2->Place(ui::Anchors::Centre, {0, 0}, {10, 140});
  spokes2->color = kGold;
  auto* spin = wheel->gameObject()->AddComponent<rotateThis>();
  spin->rotationSpeedX = 0.0f;
  spin->rotationSpeedZ = -120.0f;

  auto* title = Label(root, "gameTitle", "SLIPSTREAM", ui::Anchors::Centre, {0, 30}, {900, 110}, 104, kGold);
  title->outlineColor = {0, 0, 0, 0.9f};
  title->outlineWidth = 3.0f;
  Label(root, "gameSubtitle", "摩托竞速", ui::Anchors::Centre, {0, -48}, {600, 50}, 38, kDim);

  // No click handler is passed, since StrtGameBtn::Start adds it through btn; one given here as
  // well would start the game twice.
  auto* start = MakeButton(root, "StrtGameBtn", "开始游戏", ui::Anchors::Centre, {0, -150}, {340, 80}, nullptr, 38);
  start->normalColor = kGo;
  start->gameObject()->AddComponent<ScaleObj>();
  auto* strt = canvas->AddComponent<StrtGameBtn>();
  strt->btn = start;

  // Empty on purpose: the component below writes the text half a second after it starts, and only
  // if its isSessionNavteCount is true.
  auto* count = Label(root, "SessionCount", "", ui::Anchors::BottomLeft, {110, 20}, {200, 26}, 18, kDim);
  count->gameObject()->AddComponent<Session_N_PageNav_CountDisplay>();
  Label(root, "version", "v1.0", ui::Anchors::BottomRight, {-50, 20}, {80, 26}, 18, kDim);

  // The notice shown on the first visit of a run.
  auto* notice = ui::Add<ui::Panel>(root, "notice");
  notice->Stretch();
  notice->color = {0.02f, 0.03f, 0.05f, 0.96f};
  // The notice takes the pointer while it is up, so a tap on it does not reach the start button
  // behind it.
  notice->raycastTarget = true;
  Label(notice, "noticeTitle", "健康游戏忠告", ui::Anchors::Centre, {0, 110}, {600, 56}, 40, kGold);
  auto* body = Label(notice, "noticeText",
                     "抵制不良游戏，拒绝盗版游戏。\n注意自我保护，谨防受骗上当。\n适度游戏益脑，沉迷游戏伤身。\n合理安排时间，享受健康生活。",
                     ui::Anchors::Centre, {0, -40}, {700, 200}, 30);
  body->lineSpacing = 1.3f;
  // Has to be set before the canvas goes on. With p empty, StrtGameBtn::Start would skip the
  // notice and leave it covering the screen.
  strt->p = Handle<GameObject>(notice->gameObject());

  BuildExitPopUp(canvas, root);
  canvas->SetActive(true);
}

void RegisterStartScene() {
  // A second call finds the name and returns; registering again would add another scene position.
  for (int k = 0; k < SceneManager::SceneCount(); ++k)
    if (SceneManager::NameAt(k) == "Start") return;
  SceneManager::Register("Start", [](Scene&) { BuildStartScene(); });
}

// ------------------------------------------------------------------ the menu's pages

void AddMenuPages(MenuManager& m) {
  // Taken from a reference, so it is not null; the cases to allow for below are the menu's panel
  // handles, each of which may be empty.
  MenuManager* menu = &m;
  // Built inactive, so that every page is created with its fields set (and hides itself).
  GameObject* canvas = ui::CreateCanvas("PublisherCanvas", 50);
  canvas->SetActive(false);
  auto* root = ui::Add<ui::Panel>(canvas, "publisherRoot");
  root->Stretch();

  // On the main screen: rating, sharing, the welcome gift, free coins, and the publisher's own
  // buttons along the bottom.
  GameObject* mainPanel = menu ? menu->mainPanel.Get() : nullptr;
  // As a child of the main panel the strip shows and hides with the main screen. Without that
  // panel it falls back to this canvas.
  auto* strip = ui::Add<ui::Panel>(mainPanel ? mainPanel : canvas, "publisherButtons");
  strip->Place(ui::Anchors::Right, {-40, -20}, {250, 330});
  // With the pivot at its right edge, that edge and not the middle stands 40 units in from the
  // side of the screen.
  strip->pivot = {1.0f, 0.5f};

  // Rating.
  auto* rate = canvas->AddComponent<RatePage>();
  {
    auto [page, box] = PageWithBox(root, "RatePage", {600, 360}, Call(rate, &RatePage::Close));
    rate->page = Handle<GameObject>(page->gameObject());
    rate->PopUp = Handle<GameObject>(box->gameObject());
    Label(box, "Title", "给我们评分", ui::Anchors::Top, {0, -36}, {540, 50}, 36, kGold);
    rate->Desc = Label(box, "Desc", "喜欢这个游戏吗？点星星告诉我们！", ui::Anchors::Top, {0, -90}, {540, 40}, 26);
    // Two rows lie on top of each other: outlined stars that take the clicks, and gold ones handed
    // to the page through FillStars.
    auto* empty = ui::Add<ui::Panel>(box, "Stars");
    empty->Place(ui::Anchors::Centre, {0, 0}, {500, 80});
    auto* filled = ui::Add<ui::Panel>(box, "FillStars");
    filled->Place(ui::Anchors::Centre, {0, 0}, {500, 80});
    for (int i = 1; i <= RatePage::kStars; ++i) {
      // Star 1 stands at -200, star 3 at 0 and star 5 at 200, so the row is centred for five
      // stars; another kStars needs another start value.
      const glm::vec2 at{-200.0f + 100.0f * static_cast<float>(i - 1), 0.0f};
      Handle<RatePage> h(rate);
      // StarClick takes the star's number, which Call cannot pass, so each button keeps its own
      // copy of i.
      auto* star = MakeButton(empty, std::to_string(i), "☆", ui::Anchors::Centre, at, {80, 80}, [h, i] {
        if (RatePage* r = h.Get()) r->StarClick(i);
      }, 56);
      star->textColor = kDim;
      auto* fill = Label(filled, std::to_string(i), "★", ui::Anchors::Centre, at, {80, 80}, 56, kGold);
      // Added in the order of the loop, so star i is entry i - 1.
      rate->FillStars.emplace_back(fill->gameObject());
    }
    auto* rateBtn = MakeButton(box, "RateBtn", "去评分", ui::Anchors::Bottom, {0, 44}, {220, 58}, [h = Handle<RatePage>(rate)] {
      if (RatePage* r = h.Get()) {
        r->RateClick();
        r->ThankYouClick();  // on a desktop there is no store to send the player to
      }
    });
    rateBtn->normalColor = kGo;
    rate->RateBtn = rateBtn;
    // Same place and size as RateBtn, so the two would cover each other if both were active; the
    // page gets a handle to each.
    rate->ThankYouBtn = MakeButton(box, "ThankYouBtn", "谢谢反馈", ui::Anchors::Bottom, {0, 44}, {220, 58},
                                   Call(rate, &RatePage::ThankYouClick));
    MakeButton(box, "CloseBtn", "×", ui::Anchors::TopRight, {-30, -30}, {44, 44}, Call(rate, &RatePage::Close), 30);
  }
  // The strip's buttons are 56 high with gaps of 10, hence steps of 66: -30, -96, -162 and -228. A
  // fifth at -294 would end at -322, still inside the strip's 330.
  auto* rateUs = MakeButton(strip, "RateBtnHandler", "评分", ui::Anchors::Top, {0, -30}, {230, 56}, Call(rate, &RatePage::Open));
  rateUs->gameObject()->AddComponent<RateBtnHandler>()->button = rateUs;

  // Sharing.
  auto* share = canvas->AddComponent<SharePage>();
  {
    auto [page, box] = PageWithBox(root, "SharePage", {600, 320}, Call(share, &SharePage::Close));
    share->page = Handle<GameObject>(page->gameObject());
    share->PopUp = Handle<GameObject>(box->gameObject());
    Label(box, "Title", "分享给好友", ui::Anchors::Top, {0, -36}, {540, 50}, 36, kGold);
    share->Desc = Label(box, "Desc", "邀请好友一起来飙车吧！", ui::Anchors::Centre, {0, 10}, {540, 40}, 28);
    auto* go = MakeButton(box, "ShareBtn", "分享", ui::Anchors::Bottom, {0, 44}, {220, 58}, Call(share, &SharePage::ShareClick));
    go->normalColor = kGo;
    share->CloseBtn = MakeButton(box, "CloseBtn", "×", ui::Anchors::TopRight, {-30, -30}, {44, 44}, Call(share, &SharePage::Close), 30);
  }
  MakeButton(strip, "SharePageBtn", "分享", ui::Anchors::Top, {0, -96}, {230, 56}, Call(share, &SharePage::Open));

  // Welcome gift.
  auto* gift = canvas->AddComponent<WelcomeGiftPage>();
  {
    auto [page, box] = PageWithBox(root, "WelcomeGiftPage", {600, 320}, Call(gift, &WelcomeGiftPage::Close));
    gift->page = Handle<GameObject>(page->gameObject());
    gift->PopUp = Handle<GameObject>(box->gameObject());
    Label(box, "Title", "新手礼包", ui::Anchors::Top, {0, -36}, {540, 50}, 36, kGold);
    gift->Desc = Label(box, "Desc", "欢迎来到车库！祝你一路领先。", ui::Anchors::Centre, {0, 10}, {540, 40}, 28);
    auto* claim = MakeButton(box, "ClaimBtn", "领取", ui::Anchors::Bottom, {0, 44}, {220, 58}, Call(gift, &WelcomeGiftPage::claimBtnClick));
    claim->normalColor = kGo;
    gift->ClaimBtn = claim;
    MakeButton(box, "CloseBtn", "×", ui::Anchors::TopRight, {-30, -30}, {44, 44}, Call(gift, &WelcomeGiftPage::Close), 30);
  }
  MakeButton(strip, "WelcomeGiftBtn", "新手礼包", ui::Anchors::Top, {0, -162}, {230, 56}, Call(gift, &WelcomeGiftPage::Open));

  // Coins: the video, then the pop-up that says what it paid.
  auto* coins = canvas->AddComponent<CoinsAddedPopUp>();
  // The video's reward arrives later, when the menu may already be gone, so the callbacks keep
  // handles instead of pointers.
  Handle<MenuManager> menuRef(menu);
  Handle<GameObject> canvasRef(canvas);
  auto coinsVideo = [canvasRef, menuRef] {
    Adverts::RequestVideo(canvasRef.Get(), [menuRef] {
      // The coins are paid first and whatever has become of the menu; the refresh and the pop-up
      // follow only if their objects still exist. Paying first also means that UpdateUI runs with
      // the new total.
      PlayerData::AddCurrency(kCoinsVideoReward);
      if (MenuManager* m = menuRef.Get()) m->UpdateUI();
      if (CoinsAddedPopUp* p = CoinsAddedPopUp::instance()) p->Show(kCoinsVideoReward);
    });
  };
  {
    auto [page, box] = PageWithBox(root, "CoinsAddedPopUp", {560, 320}, Call(coins, &CoinsAddedPopUp::Close));
    coins->page = Handle<GameObject>(page->gameObject());
    coins->PopUp = Handle<GameObject>(box->gameObject());
    Label(box, "Title", "金币到账", ui::Anchors::Top, {0, -36}, {500, 50}, 36, kGold);
    coins->Desc = Label(box, "Desc", "看视频获得金币", ui::Anchors::Top, {0, -86}, {500, 36}, 26, kDim);
    coins->RewardDesc = Label(box, "RewardDesc", "", ui::Anchors::Centre, {0, -6}, {500, 70}, 60, {0.45f, 1.0f, 0.45f, 1.0f});
    // Runs the same function as the strip's button, so another video pays again and shows this
    // pop-up again.
    MakeButton(box, "VideoBtn", "再看一次", ui::Anchors::Bottom, {-110, 44}, {190, 58}, coinsVideo);
    coins->CloseBtn = MakeButton(box, "CloseBtn", "好的", ui::Anchors::Bottom, {110, 44}, {190, 58}, Call(coins, &CoinsAddedPopUp::Close));
  }
  auto* free = MakeButton(strip, "CoinsVideo", fmt::format("看视频 +{}", kCoinsVideoReward), ui::Anchors::Top, {0, -228},
                          {230, 56}, coinsVideo);
  free->normalColor = {0.80f, 0.50f, 0.05f, 0.95f};

  // The menu advert, shown on coming back from a race.
  auto* ad = canvas->AddComponent<MenuAdPage>();
  {
    // Put together without PageWithBox because an image takes the place of the box; the dimming,
    // the modal flag and the Escape handler therefore have to be set here.
    auto* page = ui::Add<ui::Panel>(root, "MenuAdPage");
    page->Stretch();
    page->modal = true;
    page->raycastTarget = true;
    page->color = {0, 0, 0, 0.6f};
    page->onBack.Add(Call(ad, &MenuAdPage::Close));
    auto* img = ui::Add<ui::Image>(page, "MenuAdImg");
    img->Place(ui::Anchors::Centre, {0, 0}, {720, 405});
    img->color = {0.14f, 0.30f, 0.55f, 1.0f};
    Label(img, "adText", "新赛道 · 新摩托\n更多精彩，尽在车库", ui::Anchors::Centre, {0, 0}, {640, 200}, 44, kGold)->lineSpacing = 1.3f;
    ad->page = Handle<GameObject>(page->gameObject());
    ad->MenuAdImg = img;
    ad->CloseBtn = MakeButton(img, "CloseBtn", "×", ui::Anchors::TopRight, {-28, -28}, {48, 48}, Call(ad, &MenuAdPage::Close), 30);
  }

  // The publisher's buttons: hidden until the native side says otherwise.
  auto* publisher = ui::Add<ui::Panel>(mainPanel ? mainPanel : canvas, "publisherLinks");
  publisher->Place(ui::Anchors::Bottom, {0, 24}, {1000, 40});
  // The canvas being off does not cover these buttons when their parent is the main panel, so this
  // panel needs its own off and on.
  publisher->gameObject()->SetActive(false);  // they register once their fields are set
  auto link = [&](const char* name, const char* text, float x) {
    // No click handler here: NativeButton::Bind adds one on the first registration, and the mail
    // line gets none.
    return MakeButton(publisher, name, text, ui::Anchors::Centre, {x, 0}, {180, 36}, nullptr, 20);
  };
  link("PolicyManager", "隐私政策", -300)->gameObject()->AddComponent<PolicyManager>();
  link("MoreGameManager", "更多游戏", -100)->gameObject()->AddComponent<MoreGameManager>();
  link("ZhuxiaoManager", "注销账号", 100)->gameObject()->AddComponent<ZhuxiaoManager>();
  auto* mail = link("EmailManager", "", 330);
  mail->size = {300, 36};
  // The address goes into this label, through EmailManager::Shown; the button's own caption stays
  // empty.
  auto* mailText = Label(mail, "EmailNum", "", ui::Anchors::Centre, {0, 0}, {300, 36}, 18);
  mail->gameObject()->AddComponent<EmailManager>()->EmailNum = mailText;
  publisher->gameObject()->SetActive(true);

  // Loading hints, inside the garage's loading screen.
  if (GameObject* loading = menu ? menu->loadingPanel.Get() : nullptr) {
    auto* lp = ui::Add<ui::Panel>(loading->GetComponent<ui::Element>(), "LoadingPage");
    lp->Stretch();
    auto* page = lp->gameObject()->AddComponent<LoadingPage>();
    page->page = Handle<GameObject>(lp->gameObject());
    page->Hint_txt = Label(lp, "Hint_txt", "", ui::Anchors::Centre, {0, -110}, {900, 40}, 26, kDim);
    // The hints name keys and rules that are settled elsewhere: left Shift for nitro, Enter to
    // right the bike, V for the view, prizes for the first three. A change to any of them needs a
    // change here.
    page->HelpText = {"小提示：左 Shift 开启氮气，直道上用最划算。", "小提示：入弯前松开油门，出弯再加速。",
                      "小提示：摔车后按回车键扶正摩托。", "小提示：前三名才有奖励，第一名拿全额。",
                      "小提示：金币可以购买更快的摩托和新关卡。", "小提示：按 V 键切换视角。"};
  }

  // The main screen's entry and the level screen's.
  if (mainPanel) {
    auto* tween = mainPanel->AddComponent<MenuTweener>();
    // Only what is not pressed moves: a tap lands where the button stands.
    for (const char* n : {"gameTitle", "gameSubtitle"})
      if (Transform* t = mainPanel->transform().Find(n)) tween->fromLeft_obj.emplace_back(t->gameObject());
    // These must match the names given to the strip's buttons above; one that is not found is left
    // out without an error.
    for (const char* n : {"RateBtnHandler", "SharePageBtn", "WelcomeGiftBtn", "CoinsVideo"})
      if (Transform* t = strip->transform().Find(n)) tween->scalefrom_obj.emplace_back(t->gameObject());
  }
  if (GameObject* levels = menu ? menu->trackSelectPanel.Get() : nullptr) {
    auto* tween = levels->AddComponent<Trackstweener>();
    // The slash makes a path: the child is looked up inside trackCard. If the garage's screen
    // renames either part, the text just loses its entrance.
    for (const char* n : {"trackCard/trackLength", "trackCard/trackName"})
      if (Transform* t = levels->transform().Find(n)) tween->fromRight_obj.emplace_back(t->gameObject());
    for (const char* n : {"raceButton", "buyTrackButton"})
      if (Transform* t = levels->transform().Find(n)) tween->scalefrom_obj.emplace_back(t->gameObject());
  }

  // Escape on the main screen, and the main screen's quit button, ask first.
  ExitPopUp* exit = BuildExitPopUp(canvas, root);
  if (mainPanel)
    if (Transform* q = mainPanel->transform().Find("Quit"))
      if (auto* b = q->gameObject()->GetComponent<ui::Button>()) {
        // Removes the handlers the menu put on its quit button. If they stayed, a press would run
        // them as well as opening the question.
        b->onClick.Clear();
        b->onClick.Add(Call(exit, &ExitPopUp::Open));
      }

  canvas->SetActive(true);
  // Comes after the canvas is switched on, because the pages hide themselves as they are created
  // and would take an advert shown earlier down again.
  if (MenuManager::ComingForLevels) ad->showMenuAd();
}

void Install() {
  // Lasts for the whole run. A second entry in the list would give every menu scene two sets of
  // pages and buttons.
  static bool installed = false;
  if (installed) return;
  installed = true;
  MenuSceneCompanions().push_back([](MenuManager& menu) { AddMenuPages(menu); });
}

}  // namespace shell
