// The house adverts as the desktop ad service's source, against the real game server on
// loopback: each format arrives with its picture ready to decode, an empty format is a no-fill,
// a server that is down or a creative that is not a picture is a failure, and the game server
// client going away in the middle of a load never leaves it unanswered or reaches a freed
// client.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "EngineTestSupport.h"
#include "ads/KoraAdsManager.h"
#include "ads/house/HouseAdSource.h"
#include "ads/networks/AdBehaviour.h"
#include "ads/networks/DesktopAdService.h"
#include "engine/GameObject.h"
#include "engine/Sprite.h"
#include "framework/LangManager.h"
#include "net/NetManager.h"
#include "net/PictureBytes.h"
#include "tests/unit/FakeAdWorkers.h"
#include "tests/unit/ServerTestClient.h"

namespace {

using nlohmann::json;
using pq::AdFormat;
using pq::AdsPlatform;
using pq::DesktopAdLoad;
using pq::HouseAdOutcome;

// The pictures that ship with the server, found through the assets directory set at build time, so
// most creatives in these tests are real ones.
const std::filesystem::path kShippedCreatives = std::filesystem::path(PQ_ASSETS_DIR) / "server" / "web" / "ads";

// Builds one entry of the house adverts file. Title and click address are derived from the id, so
// "inter-1" must come back as "Pebbles inter-1", and a test can tell which advert it received.
json Advert(const std::string& id, const std::string& creative, int width, int height, int duration) {
  return {{"id", id},
          {"title", "Pebbles " + id},
          {"creative", creative},
          {"width", width},
          {"height", height},
          {"durationSeconds", duration},
          {"clickThrough", "https://promo.example/" + id}};
}

// A small PNG made on the spot, so that a raster creative goes the whole way too.
std::string PngBytes(const std::filesystem::path& scratch) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 6, 4, 32, SDL_PIXELFORMAT_RGBA32);
  // A check that goes on, followed by a return, because the ASSERT macros cannot be used in a
  // function that returns a value.
  EXPECT_NE(s, nullptr);
  if (!s) return {};
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 200, 120, 40, 255));
  const std::filesystem::path file = scratch / "made.png";
  EXPECT_EQ(IMG_SavePNG(s, file.c_str()), 0) << IMG_GetError();
  SDL_FreeSurface(s);
  return pqtest::ReadBytes(file);
}

// Decodes a run-time sprite's bytes the way the renderer does; its pixel size, or 0 × 0.
std::pair<int, int> Decoded(const engine::Sprite& sprite) {
  // The stream reads straight from the sprite's bytes without copying them, so the sprite has to
  // live until the decoding is done.
  SDL_RWops* rw = SDL_RWFromConstMem(sprite.encoded.data(), static_cast<int>(sprite.encoded.size()));
  // The 1 makes the loader close the stream, also when decoding fails.
  SDL_Surface* s = rw ? IMG_Load_RW(rw, 1) : nullptr;
  if (!s) return {0, 0};
  std::pair<int, int> size{s->w, s->h};
  SDL_FreeSurface(s);
  return size;
}

// Runs a real game server on loopback and puts a root object with the client and the house advert
// source in front of it. A test calls StartServer, then MakeRoot with the server's address, then
// Ask or LoadOnce; the files must be in place before the server starts and the server must run
// before its port can be read.
class HouseAdSourceTest : public pqtest::EngineTest {
 protected:
  void TearDown() override {
    // The engine and its objects go first, while the static state they use still exists; that
    // state is reset afterwards so the next test begins without a manager or a source.
    engine_.reset();
    pq::KoraAdsManager::Instance = {};
    pq::DesktopAdService::Reset();
    pq::AdBehaviours::Reset();
    EngineTest::TearDown();
  }
  // The real server with `ads` as its house adverts file; its creatives are the shipped ones
  // plus `extra` (name to bytes).
  void StartServer(const json& ads, const std::map<std::string, std::string>& extra = {}) {
    std::filesystem::create_directories(files / "web" / "ads");
    // copy_file fails if the target exists already, so a test that starts a server more than once
    // has to remove the web directory in between.
    for (const auto& entry : std::filesystem::directory_iterator(kShippedCreatives))
      std::filesystem::copy_file(entry.path(), files / "web" / "ads" / entry.path().filename());
    for (const auto& [name, bytes] : extra) pqtest::WriteBytes(files / "web" / "ads" / name, bytes);
    pqtest::WriteBytes(files / "house-ads.json", ads.dump());
    server = std::make_unique<pqtest::TestServer>("sqlite", [&](pqserver::ServerConfig& c) {
      c.houseAdsFile = files / "house-ads.json";
      c.webDir = files / "web";
    });
    // ASSERT leaves this function alone, not the test that called it.
    ASSERT_TRUE(server->Running());
  }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(server->Port()); }

  // The root object as the boot scene makes it: the client, then the source beside it (or
  // the other way round).
  void MakeRoot(const std::string& baseUrl, bool sourceFirst = false) {
    pq::ClientSettings settings;
    // Both addresses are the same, so the client reaches this server whichever of the two it
    // picks.
    settings.productionBaseUrl = settings.developmentBaseUrl = baseUrl;
    root = engine::GameObject::Create("GameRoot");
    // The order of adding is a parameter because the components of a destroyed object go one after
    // the other, and the source has to cope with the client going before or after it.
    if (sourceFirst) source = root->AddComponent<pq::HouseAdSource>();
    net = root->AddComponent<pq::NetManager>(settings);
    if (!sourceFirst) source = root->AddComponent<pq::HouseAdSource>();
    // A handle and not a plain pointer, so the source can find out that the client is gone.
    source->net = engine::MakeHandle(net);
  }

  // Counts the answers besides keeping the last one, since a load that is answered twice is as
  // wrong as one that is not answered.
  struct Answers {
    int calls = 0;
    DesktopAdLoad last;
  };
  // Starts a load and returns without running a frame. The callback shares ownership of the
  // result, so an answer that comes late still has somewhere to go.
  std::shared_ptr<Answers> Ask(AdFormat format, AdsPlatform network = AdsPlatform::Applovin) {
    auto answers = std::make_shared<Answers>();
    source->Load(format, network, [answers](DesktopAdLoad load) {
      ++answers->calls;
      answers->last = std::move(load);
    });
    return answers;
  }
  // Runs frames until the first answer (at most 12 s), then a few more to catch a second one.
  DesktopAdLoad LoadOnce(AdFormat format, AdsPlatform network = AdsPlatform::Applovin) {
    auto answers = Ask(format, network);
    // Ends as soon as an answer is there; the 12 s are just the limit for a load that hangs.
    E().Advance(12, [&] { return answers->calls > 0; });
    Frames(5);
    EXPECT_EQ(answers->calls, 1) << "one answer per load";
    return answers->last;
  }

  // Declared before the server and therefore destroyed after it, so the server's files remain for
  // as long as it runs.
  pqtest::ScratchDir files;
  std::unique_ptr<pqtest::TestServer> server;
  engine::GameObject* root = nullptr;
  pq::NetManager* net = nullptr;
  pq::HouseAdSource* source = nullptr;
};

TEST_F(HouseAdSourceTest, EveryFormatArrivesWithItsPictureReadyToDecode) {
  json interstitial = Advert("inter-1", "wheel-bonus.svg", 540, 960, 8);
  // The one advert that sets this value, so it may be closed after 3 s; the other two leave it out
  // and get the source's default.
  interstitial["skipAfterSeconds"] = 3;
  StartServer({{"interstitial", json::array({interstitial})},
               {"rewarded", json::array({Advert("reward-1", "made.png", 600, 400, 15)})},
               {"banner", json::array({Advert("banner-1", "banner-pebbles.svg", 640, 100, 30)})}},
              {{"made.png", PngBytes(files.Path())}});
  MakeRoot(BaseUrl());

  struct Case {
    AdFormat format;
    AdsPlatform network;
    std::string id;
    float width, height;
    double seconds, closableAfter;
  };
  // Each format is asked for on behalf of a different network. The adverts are the same for all of
  // them; the network comes back as a name on the creative.
  for (const Case& c : {Case{AdFormat::Interstitial, AdsPlatform::Pangle, "inter-1", 540, 960, 8, 3},
                        Case{AdFormat::Rewarded, AdsPlatform::Applovin, "reward-1", 600, 400, 15,
                             pq::HouseAdSource::kClosableAfterSeconds},
                        Case{AdFormat::Banner, AdsPlatform::Unity, "banner-1", 640, 100, 30,
                             pq::HouseAdSource::kClosableAfterSeconds}}) {
    SCOPED_TRACE(c.id);
    DesktopAdLoad load = LoadOnce(c.format, c.network);
    ASSERT_EQ(load.outcome, HouseAdOutcome::Loaded) << load.message;
    ASSERT_TRUE(load.ad);
    const pq::AdCreative& creative = load.ad->creative;
    EXPECT_EQ(creative.format, c.format);
    EXPECT_EQ(creative.network, pq::ToString(c.network));
    EXPECT_EQ(creative.title, "Pebbles " + c.id);
    EXPECT_EQ(creative.clickThrough, "https://promo.example/" + c.id);
    EXPECT_DOUBLE_EQ(creative.seconds, c.seconds);
    EXPECT_DOUBLE_EQ(creative.closableAfter, c.closableAfter);
    EXPECT_EQ(load.ad->record.adId, c.id);
    ASSERT_TRUE(creative.picture);
    EXPECT_TRUE(creative.picture->file.empty()) << "a run-time sprite";
    // The two sizes differ on purpose: the file made.png is 6 by 4 pixels, while its advert says
    // 600 by 400, and the sprite must take the latter.
    EXPECT_FLOAT_EQ(creative.picture->width, c.width) << "the size the advert gives";
    EXPECT_FLOAT_EQ(creative.picture->height, c.height);
    auto [w, h] = Decoded(*creative.picture);
    EXPECT_GT(w, 0) << IMG_GetError();
    EXPECT_GT(h, 0);
  }
  // A load that stayed in the source's list after its answer would pile up and could be answered
  // again.
  EXPECT_EQ(source->loading(), 0u) << "answered loads are let go";

  // The impression goes to the server's impression address.
  DesktopAdLoad shown = LoadOnce(AdFormat::Rewarded);
  ASSERT_EQ(shown.outcome, HouseAdOutcome::Loaded) << shown.message;
  source->Impression(*shown.ad);
  // The impression has no callback to wait for, so frames run until the client has no request
  // open; the server's counter is read after that.
  E().Advance(5, [&] { return !net->http().busy(); });
  std::string metrics = pqtest::MetricsCall(server->Port()).body;
  // Looks at the server's own count of requests answered with 204, which proves that the
  // impression arrived and was accepted.
  EXPECT_NE(metrics.find("pq_requests_total{path=\"/ads/impression\",status=\"204\""), std::string::npos) << metrics;
}

TEST_F(HouseAdSourceTest, TheTitleComesInThePlayersLanguage) {
  json ad = Advert("levels", "wheel-bonus.svg", 540, 960, 8);
  // There is no entry for English, so language 0 has to fall back to the plain title.
  ad["titles"] = {{"zh", "新关卡"}, {"tc", "新關卡"}};
  StartServer({{"interstitial", json::array({ad})}}, {});
  MakeRoot(BaseUrl());
  // One client serves all three loads and only the language changes between them, so the title has
  // to be chosen anew on each load.
  for (auto [lang, title] : {std::pair{2, "新關卡"}, std::pair{1, "新关卡"}, std::pair{0, "Pebbles levels"}}) {
    pq::LangManager::GetInstance().ChangeLang(lang);
    DesktopAdLoad load = LoadOnce(AdFormat::Interstitial);
    ASSERT_EQ(load.outcome, HouseAdOutcome::Loaded) << load.message;
    EXPECT_EQ(load.ad->creative.title, title) << "language " << lang;
  }
  // The language is held by a singleton that outlives the engine, so it is put back for the tests
  // that follow.
  pq::LangManager::GetInstance().ChangeLang(0);
}

TEST_F(HouseAdSourceTest, TheDesktopAdServiceTakesItsAdvertsFromTheSourceWhileItLives) {
  pqtest::NoNetworks noNetworks;
  StartServer({{"banner", json::array({Advert("banner-1", "banner-pebbles.svg", 640, 100, 30)})}});
  engine::GameObject::Create("KoraAdsManager")->AddComponent<pq::KoraAdsManager>();
  // Takes away the service's own loading time, so the wait below is for the server.
  pq::AdBehaviours::Of(AdsPlatform::Unity, AdFormat::Banner).loadSeconds = 0;
  MakeRoot(BaseUrl());
  // Checked before any frame has run: adding the component is enough to register the source.
  EXPECT_TRUE(pq::DesktopAdService::HasSource()) << "set on Awake";

  int calls = 0;
  DesktopAdLoad load;
  // Goes through the ad service and not to the source directly, so the hand-over between them is
  // what is tested.
  pq::DesktopAdService::Load(AdsPlatform::Unity, AdFormat::Banner, [&](DesktopAdLoad l) {
    ++calls;
    load = std::move(l);
  });
  E().Advance(12, [&] { return calls > 0; });
  ASSERT_EQ(calls, 1);
  ASSERT_EQ(load.outcome, HouseAdOutcome::Loaded) << load.message;
  EXPECT_EQ(load.ad->creative.network, "Unity");
  EXPECT_EQ(load.ad->record.adId, "banner-1");
  ASSERT_TRUE(load.ad->creative.picture);
  EXPECT_GT(Decoded(*load.ad->creative.picture).first, 0);

  // Destruction takes effect at the end of a frame, hence the frame before the check.
  engine::Destroy(root);
  Frames(1);
  EXPECT_FALSE(pq::DesktopAdService::HasSource()) << "unset when the source goes";
}

TEST_F(HouseAdSourceTest, AFormatWithoutAdvertsIsANoFillAndAServerThatIsDownAFailure) {
  StartServer({{"interstitial", json::array({Advert("only", "wheel-bonus.svg", 540, 960, 5)})}});
  MakeRoot(BaseUrl());
  DesktopAdLoad none = LoadOnce(AdFormat::Rewarded);
  // A no-fill is an answer in its own right and not a failure: the server was reached and simply
  // had nothing for this format.
  EXPECT_EQ(none.outcome, HouseAdOutcome::NoFill) << none.message;
  EXPECT_FALSE(none.ad);

  engine::Destroy(root);
  Frames(1);
  MakeRoot("http://127.0.0.1:1");  // nothing listens there
  DesktopAdLoad down = LoadOnce(AdFormat::Interstitial);
  EXPECT_EQ(down.outcome, HouseAdOutcome::Failed);
  EXPECT_FALSE(down.ad);
  EXPECT_NE(down.message.find("cannot be reached"), std::string::npos) << down.message;
  // The message names the network and the format as well as the cause, so a log line tells which
  // load failed.
  EXPECT_NE(down.message.find("Applovin interstitial"), std::string::npos) << down.message;
}

TEST_F(HouseAdSourceTest, ACreativeThatIsNotAPictureOrCannotBeTakenIsAFailure) {
  // The bytes are served under the creative's name, and the message is a piece of the text the
  // failure must contain. The oversized picture holds the allowed number of bytes in blanks alone,
  // so its tags put it over the limit.
  struct Case {
    const char* name;
    std::string creative, bytes;
    bool removeAfterStart;
    const char* message;
  } cases[] = {
      {"text under a picture's name", "notes.png", "these are not the pixels you are looking for", false,
       "is not a picture"},
      {"a web page under a picture's name", "page.svg", "<!DOCTYPE html><html><body><svg></svg></body></html>", false,
       "is not a picture"},
      {"larger than a picture may be", "huge.svg",
       "<svg xmlns=\"http://www.w3.org/2000/svg\">" + std::string(pq::HouseAdSource::kMaxPictureBytes, ' ') + "</svg>",
       false, "could not be taken"},
      {"gone from the server", "gone.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", true, "answered HTTP 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartServer({{"interstitial", json::array({Advert("bad", c.creative, 540, 960, 5)})}}, {{c.creative, c.bytes}});
    // Removed once the server is up: the advert is still offered, but the request for its picture
    // gets a 404.
    if (c.removeAfterStart) std::filesystem::remove(files / "web" / "ads" / c.creative);
    MakeRoot(BaseUrl());
    DesktopAdLoad load = LoadOnce(AdFormat::Interstitial);
    EXPECT_EQ(load.outcome, HouseAdOutcome::Failed);
    EXPECT_FALSE(load.ad);
    EXPECT_NE(load.message.find(c.message), std::string::npos) << load.message;
    engine::Destroy(root);
    Frames(1);
    // The server stops before its directory is removed, and the directory has to be gone before
    // the next case copies the shipped pictures into it again.
    server.reset();
    std::filesystem::remove_all(files / "web");
  }
}

TEST_F(HouseAdSourceTest, EveryLoadIsAnsweredOnceWhicheverOfItsObjectsGoesFirst) {
  StartServer({{"interstitial", json::array({Advert("inter-1", "wheel-bonus.svg", 540, 960, 5)})}});

  // The client goes after 0, 1, 2 ... frames: with the VAST document in flight, then the
  // picture, until the load was answered before it went. An open load fails at the next frame.
  bool answeredFirst = false;
  int failedOpen = 0;
  // Each round lets the client live one frame longer, so over the rounds it goes at every stage of
  // a load. The search ends with the first load that was answered in time, and 400 keeps a broken
  // load from running for ever.
  for (int frames = 0; !answeredFirst && frames < 400; ++frames) {
    SCOPED_TRACE("the client goes after " + std::to_string(frames) + " frames");
    MakeRoot(BaseUrl());
    auto load = Ask(AdFormat::Interstitial);
    for (int i = 0; i < frames; ++i) {
      Frames(1);
      // Frames can pass faster than real time, so a real millisecond is given to the server and
      // the network.
      SDL_Delay(1);
    }
    // Read before the client is destroyed, since its going makes an open load fail and that answer
    // must not count.
    answeredFirst = load->calls > 0;
    // Only the client goes here; the source stays and has to answer for it.
    engine::Destroy(net);
    Frames(3);
    EXPECT_EQ(load->calls, 1);
    // A reply polled in the frame the client is deleted at its end still arrives whole.
    if (load->last.outcome == HouseAdOutcome::Loaded) {
      EXPECT_TRUE(load->last.ad);
    }
    // Adds 1 for a failed load. The first round, where no frame runs before the client goes,
    // should already give one.
    failedOpen += load->last.outcome == HouseAdOutcome::Failed;
    // One round is enough for this: with the client already gone, a new load has nothing to wait
    // for, so it fails inside the call and no frame is run.
    if (frames == 0) {
      auto later = Ask(AdFormat::Interstitial);
      EXPECT_EQ(later->calls, 1) << "answered inside the call";
      EXPECT_EQ(later->last.outcome, HouseAdOutcome::Failed);
      EXPECT_NE(later->last.message.find("no game server client"), std::string::npos) << later->last.message;
    }
    engine::Destroy(root);
    Frames(1);
  }
  EXPECT_TRUE(answeredFirst) << "a load on loopback is answered within 400 frames";
  EXPECT_GT(failedOpen, 0) << "some of the loads were still open when the client went";

  // The whole root object goes, its components in either order: the open load fails once.
  for (bool sourceFirst : {false, true}) {
    SCOPED_TRACE(sourceFirst ? "source made first" : "client made first");
    MakeRoot(BaseUrl(), sourceFirst);
    auto open = Ask(AdFormat::Interstitial);
    // One frame gets the load under way, so it is still open when everything is destroyed.
    Frames(1);
    engine::Destroy(root);
    Frames(3);
    EXPECT_EQ(open->calls, 1);
    EXPECT_EQ(open->last.outcome, HouseAdOutcome::Failed);
  }
}

TEST(PictureBytes, OnlyPictureBytesCount) {
  const std::string png = "\x89PNG\r\n\x1A\n" + std::string(20, '\0');
  // A bitmap starts with "BM", four bytes of file size and four reserved bytes that are zero.
  // Those zeros set it apart from text such as "BMW of the year", which has letters in their
  // place.
  const std::string bmp = "BM" + std::string(4, '\x10') + std::string(4, '\0') + std::string(30, '\x01');
  // The text cases turn on the root element: a byte order mark, an XML declaration, comments and a
  // doctype may come before it, but it must be exactly svg, so "svgx" and an svg inside html are
  // refused. The WEBP sample states its length of 16, because its zero bytes would otherwise end
  // the string early.
  struct Case {
    std::string bytes;
    bool picture;
  } cases[] = {
      {png, true},
      {"\xFF\xD8\xFF\xE0 jfif", true},
      {"GIF89a......", true},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), true},
      {bmp, true},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", true},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- art -->\n<!DOCTYPE svg>\n<svg>", true},
      {"", false},
      {"PNG", false},
      {"BMW of the year", false},
      {"<svgx/>", false},
      {"<html><svg/></html>", false},
      {"<?xml version=\"1.0\"?><VAST/>", false},
      {"{\"svg\": true}", false},
      {"<!-- never closed <svg>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(pq::PictureBytes::IsPicture(c.bytes), c.picture) << c.bytes;
}

}  // namespace
