/*
 * Turns the text of a VAST document into one advert record, or into a message saying why there is
 * none. Read parses the XML, walks the Ad elements in document order and offers each Creative to
 * ReadLinear, then to ReadNonLinear; the first success ends the search. Both fill the record
 * through small helpers that turn an absent element or attribute into an empty string. The parsed
 * tree dies when Read returns, so the helpers hand out copies of its text.
 */
#include "ads/house/VastReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <string>

namespace pq {

namespace {

using tinyxml2::XMLElement;

// Null and all-blank text both give an empty string, which callers take as "not there".
// Pretty-printed documents put line breaks around addresses, hence the trimming.
std::string Trimmed(const char* text) {
  std::string_view v = text ? text : "";
  const char* kSpace = " \t\r\n";
  std::size_t begin = v.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  return std::string(v.substr(begin, v.find_last_not_of(kSpace) - begin + 1));
}

std::string TextOf(const XMLElement* e) { return e ? Trimmed(e->GetText()) : std::string(); }

std::string Attribute(const XMLElement* e, const char* name) {
  const char* v = e ? e->Attribute(name) : nullptr;
  return v ? v : "";
}

// skipoffset is a clock or a percentage of the duration.
double SkipOffset(const std::string& text, double duration) {
  // -1 stands for no usable offset, as 0 would mean skippable from the start.
  if (text.empty()) return -1;
  if (text.back() == '%') {
    char* end = nullptr;
    double percent = std::strtod(text.c_str(), &end);
    // The number must end exactly at the percent sign, so "25x%" is refused. "25%" of a 30 second
    // advert gives 7.5.
    if (end != text.c_str() + text.size() - 1 || percent < 0 || percent > 100) return -1;
    return duration * percent / 100;
  }
  return VastReader::ParseClock(text).value_or(-1);
}

// Writes to `ad` only once a positive duration and a media address are found. A refused creative
// therefore leaves the record as it was, and Read can offer the same record to the next one.
bool ReadLinear(const XMLElement* linear, HouseAdRecord& ad) {
  auto duration = VastReader::ParseClock(TextOf(linear->FirstChildElement("Duration")));
  if (!duration || *duration <= 0) return false;
  const XMLElement* files = linear->FirstChildElement("MediaFiles");
  for (const XMLElement* file = files ? files->FirstChildElement("MediaFile") : nullptr; file;
       file = file->NextSiblingElement("MediaFile")) {
    std::string url = TextOf(file);
    if (url.empty()) continue;
    ad.mediaUrl = url;
    ad.mediaType = Attribute(file, "type");
    // A missing or non-numeric size reads as 0 and does not disqualify the file.
    ad.width = file->IntAttribute("width");
    ad.height = file->IntAttribute("height");
    break;
  }
  if (ad.mediaUrl.empty()) return false;
  ad.durationSeconds = *duration;
  ad.skipAfterSeconds = SkipOffset(Attribute(linear, "skipoffset"), *duration);
  const XMLElement* clicks = linear->FirstChildElement("VideoClicks");
  ad.clickThrough = TextOf(clicks ? clicks->FirstChildElement("ClickThrough") : nullptr);
  return true;
}

// Takes the first NonLinear that has a resource address. The suggested duration is optional here,
// unlike a Linear's: absent or malformed, it becomes 0.
bool ReadNonLinear(const XMLElement* ads, HouseAdRecord& ad) {
  for (const XMLElement* n = ads->FirstChildElement("NonLinear"); n; n = n->NextSiblingElement("NonLinear")) {
    const XMLElement* resource = n->FirstChildElement("StaticResource");
    std::string url = TextOf(resource);
    if (url.empty()) continue;
    ad.mediaUrl = url;
    ad.mediaType = Attribute(resource, "creativeType");
    ad.width = n->IntAttribute("width");
    ad.height = n->IntAttribute("height");
    ad.durationSeconds = VastReader::ParseClock(Attribute(n, "minSuggestedDuration")).value_or(0);
    ad.clickThrough = TextOf(n->FirstChildElement("NonLinearClickThrough"));
    ad.banner = true;
    return true;
  }
  return false;
}

}  // namespace

const char* ToString(HouseAdOutcome outcome) {
  switch (outcome) {
    case HouseAdOutcome::Loaded:
      return "loaded";
    case HouseAdOutcome::NoFill:
      return "no-fill";
    case HouseAdOutcome::Failed:
      return "failed";
  }
  return "";
}

std::optional<double> VastReader::ParseClock(std::string_view text) {
  // HH:MM:SS with an optional fraction; every part digits only.
  if (text.size() < 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  // Reads `n` digits from `at`, or gives -1 at the first other character. It does not check the
  // length, so the caller must know that at + n lies within the text.
  auto digits = [&](std::size_t at, std::size_t n) -> int {
    int value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  int h = digits(0, 2), m = digits(3, 2), s = digits(6, 2);
  if (h < 0 || m < 0 || m > 59 || s < 0 || s > 59) return std::nullopt;
  double fraction = 0;
  if (text.size() > 8) {
    // The length first: more digits than milliseconds would not fit the int they are read into.
    if (text[8] != '.' || text.size() == 9 || text.size() - 9 > 3) return std::nullopt;
    int f = digits(9, text.size() - 9);
    if (f < 0) return std::nullopt;
    fraction = f;
    // One division per digit puts the point back: ".25" is read as 25, then becomes 2.5 and 0.25,
    // so "00:01:30.25" gives 90.25.
    for (std::size_t i = 9; i < text.size(); ++i) fraction /= 10;
  }
  return h * 3600.0 + m * 60.0 + s + fraction;
}

HouseAdResult VastReader::Read(std::string_view xml) {
  HouseAdResult result;
  tinyxml2::XMLDocument doc;
  // The length is passed because a string_view need not end in a null character.
  if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
    result.message = std::string("the advert is not well-formed XML: ") + doc.ErrorStr();
    return result;
  }
  const XMLElement* root = doc.RootElement();
  if (!root || std::string_view(root->Name()) != "VAST") {
    result.message = "the advert document is not VAST (root element <" + std::string(root ? root->Name() : "") + ">)";
    return result;
  }
  if (!root->FirstChildElement("Ad")) {
    result.outcome = HouseAdOutcome::NoFill;
    result.message = "the VAST document holds no advert";
    return result;
  }
  for (const XMLElement* adElement = root->FirstChildElement("Ad"); adElement;
       adElement = adElement->NextSiblingElement("Ad")) {
    const XMLElement* inLine = adElement->FirstChildElement("InLine");
    if (!inLine) continue;  // a Wrapper would need a second load; house adverts never use one
    // A fresh record for each Ad, so the title and impression addresses of an unusable one cannot
    // leak into the next.
    HouseAdRecord ad;
    ad.adId = Attribute(adElement, "id");
    ad.title = TextOf(inLine->FirstChildElement("AdTitle"));
    for (const XMLElement* i = inLine->FirstChildElement("Impression"); i; i = i->NextSiblingElement("Impression")) {
      if (std::string url = TextOf(i); !url.empty()) ad.impressionUrls.push_back(url);
    }
    const XMLElement* creatives = inLine->FirstChildElement("Creatives");
    for (const XMLElement* c = creatives ? creatives->FirstChildElement("Creative") : nullptr; c;
         c = c->NextSiblingElement("Creative")) {
      const XMLElement* linear = c->FirstChildElement("Linear");
      const XMLElement* nonLinear = c->FirstChildElement("NonLinearAds");
      if ((linear && ReadLinear(linear, ad)) || (nonLinear && ReadNonLinear(nonLinear, ad))) {
        result.outcome = HouseAdOutcome::Loaded;
        result.ad = std::move(ad);
        return result;
      }
    }
  }
  result.outcome = HouseAdOutcome::NoFill;
  result.message = "the VAST document holds no usable advert";
  return result;
}

}  // namespace pq
