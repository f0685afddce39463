/*
 * Holds one process-wide table of advert behaviours, a row per network and a cell per format, and
 * changes it from JSON. Apply patches a copy of the table, going through PatchNetwork for a row
 * and Patch for a cell, and stores the copy only when the whole document was accepted. Errors
 * travel up as text, each level adding its place to the path, and an empty string means success.
 * There is no locking.
 */
#include "ads/networks/AdBehaviour.h"

#include <array>
#include <fstream>
#include <sstream>

namespace pq {

namespace {

constexpr int kNetworks = 7;  // AdsPlatform values 0..6
constexpr int kFormats = 3;

using Table = std::array<std::array<AdBehaviour, kFormats>, kNetworks>;

// Built at first use with the defaults of AdBehaviour, so it is ready even for code that runs
// during static initialisation.
Table& Behaviours() {
  static Table table{};
  return table;
}

// The networks that "*" stands for and that ToJson lists. The table also has rows for the
// remaining platform values, so that a platform's number can serve directly as its index.
constexpr AdsPlatform kNetworkList[] = {AdsPlatform::Applovin, AdsPlatform::Google, AdsPlatform::IronSource,
                                        AdsPlatform::Pangle, AdsPlatform::Unity};
constexpr AdFormat kFormatList[] = {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded};

// Sets the fields `patch` names on `b`; an unknown field or a value of the wrong kind is an
// error naming it.
std::string Patch(AdBehaviour& b, const nlohmann::json& patch, const std::string& where) {
  // Fields are written as they are met, so an error can leave `b` half patched. That does no harm
  // while callers pass a cell of a copy, as Apply does.
  if (!patch.is_object()) return where + " is not an object";
  for (const auto& [key, value] : patch.items()) {
    const std::string at = where + "." + key;
    auto flag = [&](bool& field) -> std::string {
      if (!value.is_boolean()) return at + " must be true or false";
      field = value.get<bool>();
      return "";
    };
    auto number = [&](double& field, double min) -> std::string {
      if (!value.is_number()) return at + " must be a number";
      const double v = value.get<double>();
      // The bound is cut to a whole number for the message, which suits the bounds in use, 0 and
      // -1.
      if (v < min) return at + " must be at least " + std::to_string(static_cast<int>(min));
      field = v;
      return "";
    };
    std::string error;
    if (key == "fill")
      error = flag(b.fill);
    else if (key == "loadError")
      error = flag(b.loadError);
    else if (key == "showFail")
      error = flag(b.showFail);
    else if (key == "closeEarly")
      error = flag(b.closeEarly);
    else if (key == "loadSeconds")
      error = number(b.loadSeconds, 0);
    else if (key == "rewardAfterCloseMs")
      error = number(b.rewardAfterCloseMs, -1);
    else if (key == "seconds")
      error = number(b.seconds, -1);
    else
      error =
          at + " is not a behaviour (fill, loadSeconds, loadError, showFail, closeEarly, rewardAfterCloseMs, seconds)";
    if (!error.empty()) return error;
  }
  return "";
}

// Applies one network's part ({"banner": {...}, "*": {...}}) to its row; "*" first.
std::string PatchNetwork(std::array<AdBehaviour, kFormats>& row, const nlohmann::json& part, const std::string& where) {
  if (!part.is_object()) return where + " is not an object";
  // "*" goes first wherever it stands in the document, so a named format overrides it. With "*"
  // setting fill to false and "banner" setting it to true, only the banner fills.
  if (part.contains("*"))
    for (AdBehaviour& b : row)
      if (std::string e = Patch(b, part["*"], where + ".*"); !e.empty()) return e;
  for (const auto& [key, value] : part.items()) {
    if (key == "*") continue;
    std::optional<AdFormat> format = FormatNamed(key);
    if (!format) return where + "." + key + " is not a format (banner, interstitial, rewarded or *)";
    if (std::string e = Patch(row[static_cast<int>(*format)], value, where + "." + key); !e.empty()) return e;
  }
  return "";
}

}  // namespace

AdBehaviour& AdBehaviours::Of(AdsPlatform network, AdFormat format) {
  // The remainders keep both indexes inside the table; a network value of 7 would land on row 0.
  // The reference stays valid for the whole run, since Apply and Reset overwrite the cells in
  // place.
  return Behaviours()[static_cast<size_t>(network) % kNetworks][static_cast<size_t>(format) % kFormats];
}

void AdBehaviours::Reset() {
  for (auto& row : Behaviours()) row.fill(AdBehaviour{});
}

std::string AdBehaviours::Apply(const nlohmann::json& document) {
  if (!document.is_object()) return "the advert behaviour is not a JSON object";
  // Starting from the current table makes documents add up: fields that a document leaves out keep
  // the values set earlier.
  Table next = Behaviours();  // all or nothing
  if (document.contains("*"))
    for (AdsPlatform network : kNetworkList)
      if (std::string e = PatchNetwork(next[static_cast<int>(network)], document["*"], "*"); !e.empty()) return e;
  for (const auto& [key, value] : document.items()) {
    if (key == "*") continue;
    std::optional<AdsPlatform> network = PlatformNamed(key);
    // These two are platform values but carry no behaviour here, so naming them is an error like
    // an unknown name.
    if (!network || *network == AdsPlatform::None || *network == AdsPlatform::FaceBook)
      return key + " is not an advert network (Applovin, Google, IronSource, Pangle, Unity or *)";
    if (std::string e = PatchNetwork(next[static_cast<int>(*network)], value, key); !e.empty()) return e;
  }
  Behaviours() = next;
  return "";
}

std::string AdBehaviours::ApplyFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return "advert behaviour file " + file.string() + ": cannot be read";
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, malformed text comes back as a discarded value, tested next.
  nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
  if (document.is_discarded()) return "advert behaviour file " + file.string() + ": not valid JSON";
  if (std::string e = Apply(document); !e.empty()) return "advert behaviour file " + file.string() + ": " + e;
  return "";
}

nlohmann::json AdBehaviours::ToJson() {
  nlohmann::json out = nlohmann::json::object();
  for (AdsPlatform network : kNetworkList) {
    nlohmann::json row = nlohmann::json::object();
    for (AdFormat format : kFormatList) {
      const AdBehaviour& b = Of(network, format);
      row[ToString(format)] = {
          {"fill", b.fill},         {"loadSeconds", b.loadSeconds}, {"loadError", b.loadError},
          {"showFail", b.showFail}, {"closeEarly", b.closeEarly},   {"rewardAfterCloseMs", b.rewardAfterCloseMs},
          {"seconds", b.seconds}};
    }
    out[ToString(network)] = std::move(row);
  }
  return out;
}

}  // namespace pq
