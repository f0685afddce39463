/*
 * Reads adverts from a JSON file, checks them strictly and renders one at a time as a VAST
 * document. Load reads the file and hands its text to Parse, which runs ReadAd on each entry and
 * gives up at the first fault, so a caller gets either the whole set or an error text. Afterwards
 * Vast asks Next for an advert of the wanted format and writes the XML around it, or an empty
 * document when that format has none. Next is const but advances an atomic counter per format, so
 * concurrent calls share one rotation. Rendering relies on the checks made while loading.
 */
#include "server/HouseAds.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "protocol/PercentEncode.h"
#include "server/http/StaticFiles.h"

namespace pqserver {

namespace {

using nlohmann::json;

// FormatNamed searches this list, so a format missing here is refused as a key of the adverts file
// even if Name knows it.
constexpr std::array<AdFormat, 3> kFormats = {AdFormat::Interstitial, AdFormat::Rewarded, AdFormat::Banner};

// XML 1.0 cannot carry most control characters at all, not even as references.
bool XmlSafe(std::string_view text) {
  // The bytes are read as unsigned: where char is signed, the bytes of UTF-8 text above 0x7F would
  // be negative, fall below 0x20 and be refused.
  for (unsigned char c : text) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

bool WebAddress(std::string_view text) {
  auto starts = [&](std::string_view p) { return text.substr(0, p.size()) == p && text.size() > p.size(); };
  return (starts("http://") || starts("https://")) && text.find_first_of(" \t\r\n") == std::string_view::npos;
}

// Gives the HH:MM:SS form VAST uses for durations and offsets: 95 becomes 00:01:35, and the
// longest accepted duration, 600, becomes 00:10:00.
std::string Clock(int seconds) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buffer;
}

// Reads one advert, giving the first fault as "interstitial[0].title must be ...".
std::string ReadAd(const json& item, const std::string& where, AdFormat format, const StaticFiles& files, HouseAd& ad) {
  if (!item.is_object()) return where + " must be an object";
  // Unknown members are refused so that a misspelt optional one, say "wieght", is reported instead
  // of being silently ignored.
  static const std::set<std::string> kKnown = {"id",           "title",  "titles",          "creative",
                                               "width",        "height", "durationSeconds", "skipAfterSeconds",
                                               "clickThrough", "weight", "impressions"};
  for (const auto& [key, value] : item.items()) {
    if (!kKnown.count(key)) return "unknown member \"" + where + "." + key + "\"";
  }
  auto text = [&](const char* name, std::string& out, bool required) -> std::string {
    auto it = item.find(name);
    if (it == item.end()) return required ? where + "." + name + " is missing" : "";
    if (!it->is_string() || it->get<std::string>().empty()) return where + "." + name + " must be a non-empty text";
    out = it->get<std::string>();
    if (!XmlSafe(out)) return where + "." + name + " holds a control character";
    return "";
  };
  // The range is checked on the long long before narrowing to int, so an oversized number cannot
  // wrap into the range. A number written as 30.0 is a float to the JSON library and is refused
  // too. An absent optional member leaves `out` as it was.
  auto number = [&](const char* name, int& out, int min, int max, bool required) -> std::string {
    auto it = item.find(name);
    if (it == item.end()) return required ? where + "." + name + " is missing" : "";
    if (!it->is_number_integer() || it->get<long long>() < min || it->get<long long>() > max) {
      return where + "." + name + " must be an integer between " + std::to_string(min) + " and " + std::to_string(max);
    }
    out = int(it->get<long long>());
    return "";
  };
  // The braces run every read, left to right, before the loop looks at the results, so the fault
  // reported is the first in this order. It also fills durationSeconds, which bounds
  // skipAfterSeconds below.
  for (const std::string& fault :
       {text("id", ad.id, true), text("title", ad.title, true), text("creative", ad.creative, true),
        number("width", ad.width, 1, 4096, true), number("height", ad.height, 1, 4096, true),
        number("durationSeconds", ad.durationSeconds, 1, 600, true), text("clickThrough", ad.clickThrough, true),
        number("weight", ad.weight, 1, 1000, false)}) {
    if (!fault.empty()) return fault;
  }
  if (item.contains("skipAfterSeconds")) {
    if (format != AdFormat::Interstitial) return where + ".skipAfterSeconds is for interstitials only";
    // The advert's own duration is the upper bound: a 15 second advert takes 0 to 15. Zero is
    // accepted and makes Vast leave the skip offset out.
    if (auto fault = number("skipAfterSeconds", ad.skipAfterSeconds, 0, ad.durationSeconds, false); !fault.empty())
      return fault;
  }
  // Translations are optional, and a language without one falls back to the plain title in Vast.
  if (auto it = item.find("titles"); it != item.end()) {
    if (!it->is_object()) return where + ".titles must map \"zh\" and \"tc\" to texts";
    for (const auto& [language, title] : it->items()) {
      if (language != "zh" && language != "tc") return where + ".titles." + language + " is not a language (zh, tc)";
      if (!title.is_string() || title.get<std::string>().empty())
        return where + ".titles." + language + " must be a non-empty text";
      if (!XmlSafe(title.get<std::string>())) return where + ".titles." + language + " holds a control character";
      ad.titles[language] = title.get<std::string>();
    }
  }
  if (!WebAddress(ad.clickThrough)) return where + ".clickThrough must be an http:// or https:// address";
  if (auto it = item.find("impressions"); it != item.end()) {
    if (!it->is_array()) return where + ".impressions must be a list of addresses";
    for (const auto& address : *it) {
      // The type test comes first because get<std::string> throws on any other JSON type.
      if (!address.is_string() || !WebAddress(address.get<std::string>()) || !XmlSafe(address.get<std::string>()))
        return where + ".impressions must be a list of http:// or https:// addresses";
      ad.impressions.push_back(address.get<std::string>());
    }
  }
  // The path is looked up under the same prefix that Vast puts in the creative's address, so a
  // creative that cannot be resolved stops the load instead of being advertised.
  auto file = files.Resolve(std::string(HouseAds::kCreativePrefix) + ad.creative);
  if (!file) return where + ".creative \"" + ad.creative + "\" is not a servable file of the creatives directory";
  // The type comes from the resolved file, not from the JSON, and is what Vast later announces for
  // the creative.
  ad.contentType = StaticFiles::ContentType(*file);
  if (ad.contentType.rfind("image/", 0) != 0) return where + ".creative \"" + ad.creative + "\" is not a picture";
  return "";
}

}  // namespace

// Copies the adverts but not the turn counters, which are atomics and cannot be copied, so a copy
// does not take over the rotation's position.
HouseAds::HouseAds(const HouseAds& other) : ads(other.ads) {}

HouseAds HouseAds::Empty() { return HouseAds(); }

std::optional<AdFormat> HouseAds::FormatNamed(std::string_view name) {
  for (AdFormat f : kFormats) {
    if (name == Name(f)) return f;
  }
  return std::nullopt;
}

// These names serve both as the keys of the adverts file and as the format value in the impression
// address, so changing one affects both.
const char* HouseAds::Name(AdFormat format) {
  switch (format) {
    case AdFormat::Interstitial:
      return "interstitial";
    case AdFormat::Rewarded:
      return "rewarded";
    case AdFormat::Banner:
      return "banner";
  }
  return "";
}

HouseAdsLoad HouseAds::Load(const std::filesystem::path& file, const std::filesystem::path& creativeDir) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {std::nullopt, "cannot read the house adverts file " + file.string()};
  std::ostringstream text;
  text << in.rdbuf();
  HouseAdsLoad load = Parse(text.str(), creativeDir);
  // Parse knows nothing of the file, so its path is put in front of the fault here.
  if (!load.ads) load.error = file.string() + ": " + load.error;
  return load;
}

HouseAdsLoad HouseAds::Parse(const std::string& text, const std::filesystem::path& creativeDir) {
  // With the last argument false, malformed text gives a discarded value instead of an exception.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return {std::nullopt, "the house adverts are not a JSON object"};
  HouseAds result;
  StaticFiles files(std::string(kCreativePrefix), creativeDir);
  // Kept outside the loop over formats, so an id must be unique in the whole file; the impression
  // address identifies an advert by it.
  std::set<std::string> ids;
  for (const auto& [key, list] : doc.items()) {
    auto format = FormatNamed(key);
    if (!format) return {std::nullopt, "unknown format \"" + key + "\" (interstitial, rewarded or banner)"};
    if (!list.is_array()) return {std::nullopt, key + " must be a list of adverts"};
    for (std::size_t i = 0; i < list.size(); ++i) {
      HouseAd ad;
      std::string where = key + "[" + std::to_string(i) + "]";
      if (std::string fault = ReadAd(list[i], where, *format, files, ad); !fault.empty()) return {std::nullopt, fault};
      if (!ids.insert(ad.id).second) return {std::nullopt, where + ".id \"" + ad.id + "\" is used twice"};
      result.ads[std::size_t(*format)].push_back(std::move(ad));
    }
  }
  return {std::move(result), {}};
}

// Covers the five characters XML reserves, so the result fits both element text and quoted
// attributes. Text already escaped is escaped again: "&amp;" becomes "&amp;amp;".
std::string HouseAds::Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string HouseAds::EmptyVast(std::string_view why) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // "--" may not appear inside a comment.
  std::string reason(why);
  // Searches again from the start after each replacement, since one can leave a new pair: "---"
  // becomes "- --" and then "- - -".
  for (std::size_t at; (at = reason.find("--")) != std::string::npos;) reason.replace(at, 2, "- -");
  if (!reason.empty()) out += "<!-- " + reason + " -->\n";
  return out + "<VAST version=\"4.0\" xmlns=\"http://www.iab.com/VAST\"/>\n";
}

// Weighted rotation in list order: with weights 3 and 1 the total is 4, so turns 0, 1 and 2 give
// the first advert and turn 3 the second. The pointer refers into this object's own list.
const HouseAd* HouseAds::Next(AdFormat format) const {
  const auto& list = ads[std::size_t(format)];
  if (list.empty()) return nullptr;
  unsigned total = 0;
  for (const auto& ad : list) total += unsigned(ad.weight);
  // The atomic increment hands concurrent callers different counts; relaxed order is enough
  // because no other data depends on the counter.
  unsigned turn = turns[std::size_t(format)].fetch_add(1, std::memory_order_relaxed) % total;
  for (const auto& ad : list) {
    if (turn < unsigned(ad.weight)) return &ad;
    turn -= unsigned(ad.weight);
  }
  return &list.back();
}

// Each call for a format that has adverts uses up one turn of its rotation, whether or not the
// advert is ever shown.
std::string HouseAds::Vast(AdFormat format, std::string_view network, std::string_view baseUrl,
                           std::string_view language) const {
  const HouseAd* ad = Next(format);
  if (!ad) return EmptyVast();
  auto translated = ad->titles.find(std::string(language));
  const std::string& title = translated == ad->titles.end() ? ad->title : translated->second;
  const std::string base(baseUrl);
  const std::string creativeUrl = base + std::string(kCreativePrefix) + ad->creative;
  // The server's own impression address counts the showing per advert and network.
  std::string impression = base + std::string(kImpressionPath) + "?format=" + Name(format) +
                           "&ad=" + pq::protocol::PercentEncode(ad->id) +
                           "&network=" + pq::protocol::PercentEncode(network);
  // Values taken from the adverts and the addresses go through Escape; for the impression address
  // this turns the "&" between its parameters into "&amp;", which an XML reader turns back.
  std::ostringstream x;
  x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    << "<VAST version=\"4.0\" xmlns=\"http://www.iab.com/VAST\">\n"
    << "  <Ad id=\"" << Escape(ad->id) << "\">\n"
    << "    <InLine>\n"
    << "      <AdSystem version=\"1\">Pebble Quest house adverts</AdSystem>\n"
    << "      <AdTitle>" << Escape(title) << "</AdTitle>\n"
    << "      <Impression id=\"house\">" << Escape(impression) << "</Impression>\n";
  for (std::size_t i = 0; i < ad->impressions.size(); ++i) {
    x << "      <Impression id=\"extra-" << i << "\">" << Escape(ad->impressions[i]) << "</Impression>\n";
  }
  x << "      <Creatives>\n"
    << "        <Creative id=\"" << Escape(ad->id) << "-creative\" adId=\"" << Escape(ad->id) << "\">\n";
  // A banner is a non-linear advert with a static picture and a suggested duration. The other
  // formats are linear, with the picture as the media file and a fixed duration.
  if (format == AdFormat::Banner) {
    x << "          <NonLinearAds>\n"
      << "            <NonLinear id=\"" << Escape(ad->id) << "\" width=\"" << ad->width << "\" height=\"" << ad->height
      << "\" minSuggestedDuration=\"" << Clock(ad->durationSeconds) << "\">\n"
      << "              <StaticResource creativeType=\"" << Escape(ad->contentType) << "\">" << Escape(creativeUrl)
      << "</StaticResource>\n"
      << "              <NonLinearClickThrough>" << Escape(ad->clickThrough) << "</NonLinearClickThrough>\n"
      << "            </NonLinear>\n"
      << "          </NonLinearAds>\n";
  } else {
    x << "          <Linear";
    // Without this attribute a VAST player is offered no skip point. The file can set one for
    // interstitials only, as ReadAd refuses it elsewhere.
    if (ad->skipAfterSeconds > 0) x << " skipoffset=\"" << Clock(ad->skipAfterSeconds) << "\"";
    x << ">\n"
      << "            <Duration>" << Clock(ad->durationSeconds) << "</Duration>\n"
      << "            <MediaFiles>\n"
      << "              <MediaFile delivery=\"progressive\" type=\"" << Escape(ad->contentType) << "\" width=\""
      << ad->width << "\" height=\"" << ad->height << "\">" << Escape(creativeUrl) << "</MediaFile>\n"
      << "            </MediaFiles>\n"
      << "            <VideoClicks>\n"
      << "              <ClickThrough id=\"" << Escape(ad->id) << "\">" << Escape(ad->clickThrough)
      << "</ClickThrough>\n"
      << "            </VideoClicks>\n"
      << "          </Linear>\n";
  }
  x << "        </Creative>\n"
    << "      </Creatives>\n"
    << "    </InLine>\n"
    << "  </Ad>\n"
    << "</VAST>\n";
  return x.str();
}

}  // namespace pqserver
