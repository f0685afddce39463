// House adverts end to end: the real server on loopback answers VAST from an operator file, and
// the desktop ad service loads it into a record, or reports a no-fill or a failure. Replies the
// real server never sends (malformed XML, a document that is not VAST) come from a scripted fake.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "ads/house/HouseAdService.h"
#include "ads/house/VastReader.h"
#include "net/HttpClient.h"
#include "server/HouseAds.h"
#include "tests/unit/FakeHttpServer.h"
#include "tests/unit/ServerTestClient.h"

namespace {

using nlohmann::json;
using pq::HouseAdOutcome;
using pq::HouseAdResult;

// Also handed straight to Parse and Load by the tests that start no server, so that a creative's
// file name is checked against real files.
const std::filesystem::path kCreatives = std::filesystem::path(PQ_ASSETS_DIR) / "server" / "web" / "ads";

// Characters that XML must escape, in a title and in addresses.
const std::string kTitle = "Tom & \"Jerry's\" <best> pebbles";
// The reader must give this back byte for byte: an escape left in, or undone twice, would change
// the "&b=<2>" part and fail the comparison.
const std::string kClick = "https://promo.example/go?a=1&b=<2>&c=\"3\"";
const std::string kExtraImpression = "https://track.example/i?ad=x&n='y'";

// A valid advert that tests vary by overwriting or erasing one member. It sets no
// skipAfterSeconds, so unless a test adds one the loaded record reports -1. The id has to differ
// between adverts of one configuration, whatever their format.
json Advert(const std::string& id, int duration, int weight = 1) {
  return {{"id", id},
          {"title", kTitle},
          {"creative", "wheel-bonus.svg"},
          {"width", 540},
          {"height", 960},
          {"durationSeconds", duration},
          {"clickThrough", kClick},
          {"impressions", json::array({kExtraImpression})},
          {"weight", weight}};
}

// The real server with the house adverts given as JSON text.
struct AdServer {
  // The file is written before the server is made, because the adverts are read while the server
  // starts and a file that cannot be used stops the start.
  explicit AdServer(const std::string& adsJson) {
    pqtest::WriteBytes(files / "house-ads.json", adsJson);
    server = std::make_unique<pqtest::TestServer>(
        "sqlite", [&](pqserver::ServerConfig& c) { c.houseAdsFile = files / "house-ads.json"; });
  }
  // Asks the server for its port on each call, so a test that stops the server takes the address
  // first.
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(server->Port()); }

  // Declared before the server, so it is destroyed after it: the folder with the advert file
  // outlives the server that was configured with it.
  pqtest::ScratchDir files;
  std::unique_ptr<pqtest::TestServer> server;
};

// One load through the service, polled until its one outcome arrives (bounded in time); a
// second callback for the same load fails the test.
HouseAdResult LoadOnce(const std::string& baseUrl, const std::string& format, const std::string& network = "Kora",
                       const std::string& language = "") {
  // The client is declared ahead of the service that is built on it, so the service is destroyed
  // first.
  pq::HttpClient http;
  pq::HouseAdService service(http, baseUrl, 5);
  // Set before Load, as the language is part of what is asked for; the empty default asks for
  // none.
  service.language = language;
  std::optional<HouseAdResult> result;
  int calls = 0;
  // The callback runs from http.Poll below, on this thread, so the plain locals it writes need no
  // lock.
  service.Load(format, network, [&](HouseAdResult r) {
    ++calls;
    result = std::move(r);
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!result && std::chrono::steady_clock::now() < deadline) http.Poll(0.02);
  // The loop above ends at the first outcome. These extra polls, up to 0.05 s together, give a
  // wrongly repeated callback the chance to arrive before the calls are counted.
  for (int i = 0; i < 5; ++i) http.Poll(0.01);
  EXPECT_EQ(calls, 1) << "one outcome per load";
  // A load must no longer be counted once its outcome has been delivered.
  EXPECT_EQ(service.loading(), 0u);
  // Running out of time becomes a Failed result with its own message, so callers compare a normal
  // result and never read an empty optional.
  return result.value_or(HouseAdResult{HouseAdOutcome::Failed, {}, "no outcome within 10 s"});
}

TEST(HouseAdsTest, EveryFormatLoadsTheConfiguredAdvertWithItsTextIntact) {
  json interstitial = Advert("inter-1", 8);
  // Only the interstitial gets a skip time: 3 seconds into an advert of 8.
  interstitial["skipAfterSeconds"] = 3;
  json banner = Advert("banner-1", 30);
  banner["creative"] = "banner-pebbles.svg";
  banner["width"] = 640;
  banner["height"] = 100;
  AdServer ads(json{{"interstitial", json::array({interstitial})},
                    {"rewarded", json::array({Advert("reward-1", 15)})},
                    {"banner", json::array({banner})}}
                   .dump());
  ASSERT_TRUE(ads.server->Running());
  const std::string base = ads.BaseUrl();

  // One row per format with the values expected in the record; a skip of -1 stands for an advert
  // that cannot be skipped.
  struct Case {
    std::string format, id, creative;
    int width, height;
    double duration, skip;
    bool banner;
  };
  for (const Case& c : {Case{"interstitial", "inter-1", "wheel-bonus.svg", 540, 960, 8, 3, false},
                        Case{"rewarded", "reward-1", "wheel-bonus.svg", 540, 960, 15, -1, false},
                        Case{"banner", "banner-1", "banner-pebbles.svg", 640, 100, 30, -1, true}}) {
    SCOPED_TRACE(c.format);
    // The space and the ampersand in the network name test two layers. They must be
    // percent-encoded in the impression address, giving "Kora%20%26%20Co", and the address must
    // then survive the XML. A bare ampersand would start a new query parameter.
    HouseAdResult r = LoadOnce(base, c.format, "Kora & Co");
    // Asserted rather than expected, since the fields checked below mean something only for a
    // loaded advert.
    ASSERT_EQ(r.outcome, HouseAdOutcome::Loaded) << r.message;
    EXPECT_EQ(r.ad.adId, c.id);
    EXPECT_EQ(r.ad.title, kTitle);
    EXPECT_EQ(r.ad.clickThrough, kClick);
    // The configuration holds a bare file name, while the record must hold a full address on the
    // server that answered.
    EXPECT_EQ(r.ad.mediaUrl, base + "/ads/files/" + c.creative);
    EXPECT_EQ(r.ad.mediaType, "image/svg+xml");
    EXPECT_EQ(r.ad.width, c.width);
    EXPECT_EQ(r.ad.height, c.height);
    EXPECT_DOUBLE_EQ(r.ad.durationSeconds, c.duration);
    EXPECT_DOUBLE_EQ(r.ad.skipAfterSeconds, c.skip);
    EXPECT_EQ(r.ad.banner, c.banner);
    // The size is asserted because the two lines below index the list. The order matters too: the
    // server's own address comes first and the configured ones follow, which the rotation test
    // relies on when it keeps just the first.
    ASSERT_EQ(r.ad.impressionUrls.size(), 2u);
    EXPECT_EQ(r.ad.impressionUrls[0],
              base + "/ads/impression?format=" + c.format + "&ad=" + c.id + "&network=Kora%20%26%20Co");
    EXPECT_EQ(r.ad.impressionUrls[1], kExtraImpression);

    // The creative the document names is served.
    auto picture = pqtest::HttpCall(ads.server->Port(), "GET", "/ads/files/" + c.creative);
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.contentType, "image/svg+xml");
    // Looks into the body as well, so that an empty or wrong file sent with the right type is
    // noticed.
    EXPECT_NE(picture.body.find("<svg"), std::string::npos);
  }
}

TEST(HouseAdsTest, TheTitleComesInTheAskedLanguageAndElseInEnglish) {
  json ad = Advert("levels", 8);
  // Adds translations beside the plain title, which stays as the English text and the fallback.
  ad["titles"] = {{"zh", "50 个新关卡"}, {"tc", "50 個新關卡"}};
  AdServer ads(json{{"interstitial", json::array({ad})}}.dump());
  ASSERT_TRUE(ads.server->Running());
  struct Case {
    std::string language, title;
  };
  // "zh" and "tc" have their own entry. "en" has none and takes the plain title, as do a load with
  // no language and "fr", which the configuration does not accept as a key of titles.
  for (const Case& c : {Case{"zh", "50 个新关卡"}, Case{"tc", "50 個新關卡"}, Case{"en", kTitle}, Case{"", kTitle},
                        Case{"fr", kTitle}}) {
    SCOPED_TRACE("language \"" + c.language + "\"");
    HouseAdResult r = LoadOnce(ads.BaseUrl(), "interstitial", "Unity", c.language);
    ASSERT_EQ(r.outcome, HouseAdOutcome::Loaded) << r.message;
    EXPECT_EQ(r.ad.title, c.title);
  }
}

// Requests go directly to the server here, so that each one advances the rotation by one and
// nothing else does while the adverts are counted.
TEST(HouseAdsTest, AdvertsRotateByWeightAndImpressionsAreCounted) {
  AdServer ads(json{{"rewarded", json::array({Advert("heavy", 10, 2), Advert("light", 10, 1)})}}.dump());
  ASSERT_TRUE(ads.server->Running());
  std::map<std::string, int> seen;
  // The weights 2 and 1 make a round of three, so nine requests are three whole rounds: 3 x 2 = 6
  // for "heavy" and 3 x 1 = 3 for "light".
  for (int i = 0; i < 9; ++i) {
    auto reply = pqtest::HttpCall(ads.server->Port(), "GET", "/ads/vast?format=rewarded&network=n");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, "application/xml; charset=utf-8");
    HouseAdResult r = pq::VastReader::Read(reply.body);
    ASSERT_EQ(r.outcome, HouseAdOutcome::Loaded) << r.message;
    ++seen[r.ad.adId];
  }
  // Exact counts can be expected because the rotation follows the weights strictly; a random draw
  // with the same weights would often miss them.
  EXPECT_EQ(seen["heavy"], 6);
  EXPECT_EQ(seen["light"], 3);

  // The service sends the server's impression address (the extra one is not on loopback, so a
  // copy without it is reported).
  HouseAdResult r = LoadOnce(ads.BaseUrl(), "rewarded");
  ASSERT_EQ(r.outcome, HouseAdOutcome::Loaded);
  // Keeps index 0, the address on this server, and drops the configured one.
  r.ad.impressionUrls.resize(1);
  pq::HttpClient http;
  {
    // The service lives in an inner scope and is gone before the client it uses and before the
    // metrics are read.
    pq::HouseAdService service(http, ads.BaseUrl());
    service.ReportImpression(r.ad);
    // Reports have no callback here, so the test waits on loading(), which counts a report until
    // it has finished.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (service.loading() > 0 && std::chrono::steady_clock::now() < deadline) http.Poll(0.02);
    EXPECT_EQ(service.loading(), 0u);
  }
  // Read after the report has finished, as the request would otherwise possibly not be counted
  // yet. The text searched for ends before the number, so path and status are checked, not how
  // often.
  std::string metrics = pqtest::MetricsCall(ads.server->Port()).body;
  EXPECT_NE(metrics.find("pq_requests_total{path=\"/ads/impression\",status=\"204\""), std::string::npos) << metrics;
}

TEST(HouseAdsTest, AFormatWithNothingConfiguredIsANoFill) {
  // The two ways to have nothing: "rewarded" is left out altogether, and "banner" is present with
  // an empty list.
  AdServer ads(json{{"interstitial", json::array({Advert("only", 5)})}, {"banner", json::array()}}.dump());
  ASSERT_TRUE(ads.server->Running());
  for (const char* format : {"rewarded", "banner"}) {
    HouseAdResult r = LoadOnce(ads.BaseUrl(), format);
    EXPECT_EQ(r.outcome, HouseAdOutcome::NoFill) << format << ": " << r.message;
  }
  // The same server still fills the format that has an advert, so the no-fills above come from the
  // format and not from the whole file.
  EXPECT_EQ(LoadOnce(ads.BaseUrl(), "interstitial").outcome, HouseAdOutcome::Loaded);

  // An empty object is a valid configuration: the server starts and answers 200 with a VAST
  // element that holds no Ad.
  AdServer none("{}");
  ASSERT_TRUE(none.server->Running());
  auto reply = pqtest::HttpCall(none.server->Port(), "GET", "/ads/vast?format=interstitial");
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("<VAST version=\"4.0\" xmlns=\"http://www.iab.com/VAST\"/>"), std::string::npos)
      << reply.body;
  EXPECT_EQ(LoadOnce(none.BaseUrl(), "interstitial").outcome, HouseAdOutcome::NoFill);
}

TEST(HouseAdsTest, UnreachableOrRefusingServersAndBadRepliesFail) {
  AdServer ads(json{{"interstitial", json::array({Advert("a", 5)})}}.dump());
  ASSERT_TRUE(ads.server->Running());
  // An unknown format is answered 400 with an empty VAST: a failure, not a no-fill.
  HouseAdResult unknown = LoadOnce(ads.BaseUrl(), "popup");
  // The status decides before the document does: the same kind of empty VAST under status 200 is a
  // no-fill in the test above.
  EXPECT_EQ(unknown.outcome, HouseAdOutcome::Failed);
  EXPECT_NE(unknown.message.find("HTTP 400"), std::string::npos) << unknown.message;

  // Taken while the server still runs, because BaseUrl asks it for the port.
  const std::string stoppedUrl = ads.BaseUrl();
  ads.server->Runner().Stop();
  HouseAdResult stopped = LoadOnce(stoppedUrl, "interstitial");
  EXPECT_EQ(stopped.outcome, HouseAdOutcome::Failed);
  EXPECT_NE(stopped.message.find("cannot be reached"), std::string::npos) << stopped.message;

  // Covers an address where no server was running at all, beside the one stopped above; both must
  // give the same message.
  pqtest::ClosedPort closed;
  HouseAdResult refused = LoadOnce(closed.BaseUrl(), "interstitial");
  EXPECT_EQ(refused.outcome, HouseAdOutcome::Failed);
  EXPECT_NE(refused.message.find("cannot be reached"), std::string::npos) << refused.message;

  struct Case {
    std::string body;
    HouseAdOutcome outcome;
    std::string message;
  };
  for (const Case& c : {
           // The first two bodies do not parse as XML, one cut off inside a title and one being
           // JSON. The third parses but has the wrong root element, hence its different message.
           Case{"<VAST version=\"4.0\"><Ad id=\"x\"><InLine><AdTitle>cut", HouseAdOutcome::Failed, "not well-formed"},
           Case{"{\"code\":1}", HouseAdOutcome::Failed, "not well-formed"},
           Case{"<html><body>hello</body></html>", HouseAdOutcome::Failed, "not VAST"},
           // A wrapper only, and a Linear without a media file: nothing to show.
           Case{"<VAST version=\"4.0\"><Ad id=\"w\"><Wrapper><VASTAdTagURI>http://127.0.0.1/x</VASTAdTagURI>"
                "</Wrapper></Ad></VAST>",
                HouseAdOutcome::NoFill, "no usable"},
           Case{"<VAST version=\"4.0\"><Ad id=\"m\"><InLine><AdTitle>t</AdTitle><Creatives><Creative><Linear>"
                "<Duration>00:00:05</Duration><MediaFiles/></Linear></Creative></Creatives></InLine></Ad></VAST>",
                HouseAdOutcome::NoFill, "no usable"},
       }) {
    SCOPED_TRACE(c.body);
    // A new fake for each case, so no reply set for an earlier body can answer a later one.
    pqtest::FakeHttpServer fake;
    ASSERT_TRUE(fake.ok());
    pqtest::FakeReply reply = pqtest::FakeReply::Status(200, c.body);
    // Even the JSON and HTML bodies are labelled as XML, so the outcome has to come from reading
    // the body and not from its type.
    reply.headers = {{"Content-Type", "application/xml"}};
    fake.SetDefault(reply);
    HouseAdResult r = LoadOnce(fake.BaseUrl(), "interstitial");
    EXPECT_EQ(r.outcome, c.outcome) << r.message;
    EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
  }
}

TEST(HouseAdsTest, ClocksAndSkipOffsetsAreRead) {
  // 1 x 3600 + 2 x 60 + 3 = 3723 seconds.
  EXPECT_EQ(pq::VastReader::ParseClock("01:02:03"), 3723.0);
  EXPECT_EQ(pq::VastReader::ParseClock("00:00:01.5"), 1.5);
  // In order: empty text, an hour of one digit, a minute past 59, a letter among the seconds, a
  // point with no digits after it, and a fraction of four digits.
  for (const char* bad : {"", "1:02:03", "00:60:00", "00:00:0x", "00:00:01.", "00:00:01.5000",
                          // a fraction too long for an int
                          "00:00:01.33333333333"}) {
    EXPECT_FALSE(pq::VastReader::ParseClock(bad).has_value()) << bad;
  }
  // Builds an advert of 20 seconds whose skip offset is the argument. The media address sits in
  // CDATA with a space on either side and a bare ampersand inside.
  auto linear = [](const std::string& skip) {
    return pq::VastReader::Read(
        "<VAST version=\"4.0\"><Ad id=\"s\"><InLine><Creatives><Creative><Linear skipoffset=\"" + skip +
        "\"><Duration>00:00:20</Duration><MediaFiles><MediaFile type=\"image/png\">"
        "<![CDATA[ http://127.0.0.1/p.png?a=1&b=2 ]]></MediaFile></MediaFiles></Linear>"
        "</Creative></Creatives></InLine></Ad></VAST>");
  };
  // A percentage is taken of the Duration: 25% of 20 s is 5 s. A clock value, as in the next
  // check, is used as it stands.
  EXPECT_DOUBLE_EQ(linear("25%").ad.skipAfterSeconds, 5);
  EXPECT_DOUBLE_EQ(linear("00:00:04").ad.skipAfterSeconds, 4);
  // An offset that cannot be read is treated like none at all and gives -1.
  EXPECT_DOUBLE_EQ(linear("soon").ad.skipAfterSeconds, -1);
  // The spaces around the address are trimmed, and the ampersand needs no escape because it stands
  // in CDATA.
  EXPECT_EQ(linear("").ad.mediaUrl, "http://127.0.0.1/p.png?a=1&b=2");
}

TEST(HouseAdsTest, BadConfigurationIsRefusedWithTheFaultNamed) {
  // Sets or adds a single member of an otherwise valid interstitial, so a refusal can be put down
  // to that member alone.
  auto with = [](const char* member, json value) {
    json ad = Advert("a", 10);
    ad[member] = std::move(value);
    return json{{"interstitial", json::array({ad})}}.dump();
  };
  // The two adverts are in different formats, which shows that ids must be unique over the whole
  // file and not just within one list.
  json twice = {{"interstitial", json::array({Advert("same", 5)})}, {"rewarded", json::array({Advert("same", 5)})}};
  json skippableReward = Advert("r", 10);
  // 2 is within the advert's 10 seconds, so the refusal is for the format and not for the range.
  skippableReward["skipAfterSeconds"] = 2;
  json noTitle = Advert("t", 10);
  // Erased rather than emptied: a missing title and an empty one have different messages.
  noTitle.erase("title");
  struct Case {
    std::string text, fault;
  };
  for (const Case& c : {
           // The faults name the place by format, index and member. Some limits depend on the
           // advert: a skip of 11 is refused because the duration is 10. The second use of an id
           // is the one reported, at rewarded[0].
           Case{"[1]", "not a JSON object"},
           Case{R"({"popup": []})", "unknown format \"popup\""},
           Case{R"({"banner": {}})", "banner must be a list"},
           Case{with("colour", "red"), "unknown member \"interstitial[0].colour\""},
           Case{json{{"interstitial", json::array({noTitle})}}.dump(), "interstitial[0].title is missing"},
           Case{with("title", ""), "interstitial[0].title must be a non-empty text"},
           Case{with("title", "bell\x07"), "interstitial[0].title holds a control character"},
           Case{with("durationSeconds", 0), "interstitial[0].durationSeconds must be an integer between 1 and 600"},
           Case{with("skipAfterSeconds", 11), "interstitial[0].skipAfterSeconds must be an integer between 0 and 10"},
           Case{json{{"rewarded", json::array({skippableReward})}}.dump(),
                "rewarded[0].skipAfterSeconds is for interstitials only"},
           Case{with("clickThrough", "javascript:alert(1)"), "interstitial[0].clickThrough must be an http://"},
           Case{with("impressions", json::array({"ftp://x"})), "interstitial[0].impressions must be a list of http://"},
           Case{with("creative", "missing.svg"), "interstitial[0].creative \"missing.svg\" is not a servable file"},
           Case{with("creative", "../house-ads.json"), "is not a servable file"},
           Case{with("weight", 0), "interstitial[0].weight must be an integer between 1 and 1000"},
           Case{with("titles", "新关卡"), "interstitial[0].titles must map"},
           Case{with("titles", {{"fr", "Nouveaux niveaux"}}), "interstitial[0].titles.fr is not a language"},
           Case{with("titles", {{"zh", ""}}), "interstitial[0].titles.zh must be a non-empty text"},
           Case{twice.dump(), "rewarded[0].id \"same\" is used twice"},
       }) {
    auto load = pqserver::HouseAds::Parse(c.text, kCreatives);
    EXPECT_FALSE(load.ads.has_value()) << c.text;
    EXPECT_NE(load.error.find(c.fault), std::string::npos) << c.text << "\n  error: " << load.error;
  }
  // The counterpart to the refusals: the same helper with an allowed value is accepted, so its
  // base advert is not at fault.
  EXPECT_TRUE(pqserver::HouseAds::Parse(with("weight", 3), kCreatives).ads.has_value());

  // The server does not start on a bad file, and says which file and what is wrong.
  pqtest::ScratchDir dir;
  pqtest::WriteBytes(dir / "ads.json", with("durationSeconds", "long"));
  // Keys are made first, so that the advert file is what stops the start.
  ASSERT_TRUE(pqserver::KeyGen::Generate(dir / "data").ok);
  pqserver::ServerConfig config;
  // Port 0 lets the system pick a free port, so the test cannot clash with one in use.
  config.listen = "127.0.0.1:0";
  config.dataDir = dir / "data";
  config.webDir = std::filesystem::path(PQ_ASSETS_DIR) / "server" / "web";
  config.houseAdsFile = dir / "ads.json";
  std::string error;
  // A refused start returns null and puts the reason in the error text.
  auto runner = pqserver::ServerRunner::Start(config, error);
  EXPECT_EQ(runner, nullptr);
  EXPECT_NE(error.find("house adverts " + (dir / "ads.json").string() + ": interstitial[0].durationSeconds"),
            std::string::npos)
      << error;
}

TEST(HouseAdsTest, TheShippedConfigurationLoads) {
  // Loaded against the real creatives folder, so a picture that the shipped file names but the
  // assets lack fails here too.
  auto load = pqserver::HouseAds::Load(std::filesystem::path(PQ_ASSETS_DIR) / "server" / "house-ads.json", kCreatives);
  ASSERT_TRUE(load.ads.has_value()) << load.error;
  // Every format needs at least one advert, as an empty list would load without error and then
  // answer with a no-fill.
  for (auto format : {pqserver::AdFormat::Interstitial, pqserver::AdFormat::Rewarded, pqserver::AdFormat::Banner}) {
    EXPECT_FALSE(load.ads->Ads(format).empty()) << pqserver::HouseAds::Name(format);
  }
}

}  // namespace
