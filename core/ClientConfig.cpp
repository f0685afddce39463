/*
 * Turns the client's JSON settings into a checked ClientConfig, or into a message saying what is
 * wrong. FromFile reads the text and hands it to Parse, which fills a default config through a
 * table of typed readers, settles the RSA key and ends with Validate. A failure at any step
 * returns no config, so callers never get a half-filled one. SealingProblem stands apart: a config
 * without a usable server key still loads, and that has to be asked for separately.
 */
#include "core/ClientConfig.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "net/RSA.h"

namespace pq {

namespace {

using nlohmann::json;

std::string Trim(std::string s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.back())) s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && space(s[start])) ++start;
  return s.substr(start);
}

// Makes a configured path usable: "~/k.pem" with HOME=/home/u gives /home/u/k.pem, and "k.pem"
// with baseDir /etc/app gives /etc/app/k.pem. Absolute paths pass unchanged, as do relative ones
// when baseDir is empty.
std::filesystem::path Resolve(const std::string& path, const std::filesystem::path& baseDir) {
  if (path.rfind("~/", 0) == 0) {
    const char* home = std::getenv("HOME");
    // Both characters of "~/" must go: a remainder starting with a slash would be an absolute path
    // and replace the home directory when joined.
    if (home && *home) return std::filesystem::path(home) / path.substr(2);
  }
  std::filesystem::path p(path);
  if (p.is_relative() && !baseDir.empty()) return baseDir / p;
  return p;
}

// Only a file that cannot be opened gives nullopt; an empty one gives an empty string.
std::optional<std::string> ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ClientConfigLoad ClientConfig::FromFile(const std::filesystem::path& file) {
  auto text = ReadFile(file);
  if (!text) return {std::nullopt, "cannot read the client configuration " + file.string()};
  // The file's own folder becomes the base, so a relative rsaPublicKeyFile does not depend on the
  // working directory.
  ClientConfigLoad load = Parse(*text, file.parent_path());
  if (!load.config) load.error = file.string() + ": " + load.error;
  return load;
}

ClientConfigLoad ClientConfig::Parse(const std::string& text, const std::filesystem::path& baseDir) {
  // With exceptions turned off, malformed text comes back as a discarded value, tested next.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) return {std::nullopt, "not JSON"};
  if (!doc.is_object()) return {std::nullopt, "the configuration must be a JSON object"};

  ClientConfig c;
  std::string keyFile;
  using Reader = std::function<bool(const json&)>;
  auto text_ = [](std::string& out) -> Reader {
    return [&out](const json& v) {
      if (!v.is_string()) return false;
      out = v.get<std::string>();
      return true;
    };
  };
  auto seconds = [](double& out) -> Reader {
    return [&out](const json& v) {
      if (!v.is_number() || v.get<double>() <= 0) return false;
      out = v.get<double>();
      return true;
    };
  };
  // The parser stores only whole numbers without a minus sign as unsigned, so -1 and 1.5 are
  // refused here, and so is 1.0.
  auto bytes = [](std::size_t& out) -> Reader {
    return [&out](const json& v) {
      if (!v.is_number_unsigned() || v.get<std::uint64_t>() == 0) return false;
      out = static_cast<std::size_t>(v.get<std::uint64_t>());
      return true;
    };
  };
  // The readers hold references to c and keyFile, so both must outlive this table, and c may be
  // moved out only after the last reader has run. The text beside each reader completes the "must
  // be" message.
  const std::map<std::string, std::pair<Reader, const char*>> members = {
      {"productionBaseUrl", {text_(c.net.productionBaseUrl), "a text"}},
      {"developmentBaseUrl", {text_(c.net.developmentBaseUrl), "a text"}},
      {"postTimeoutSeconds", {seconds(c.net.postTimeoutSeconds), "a positive number"}},
      {"getTimeoutSeconds", {seconds(c.net.getTimeoutSeconds), "a positive number"}},
      {"imageTimeoutSeconds", {seconds(c.net.imageTimeoutSeconds), "a positive number"}},
      {"imageRetryWaitSeconds", {seconds(c.net.imageRetryWaitSeconds), "a positive number"}},
      {"maxReplyBytes", {bytes(c.net.maxReplyBytes), "a positive whole number"}},
      {"maxImageBytes", {bytes(c.net.maxImageBytes), "a positive whole number"}},
      {"packageIdentifier", {text_(c.net.crypto.packageIdentifier), "a text"}},
      {"aesKey", {text_(c.net.crypto.aesKey), "a text"}},
      {"aesIv", {text_(c.net.crypto.aesIv), "a text"}},
      {"rsaPublicKey", {text_(c.net.crypto.rsaPublicKey), "a text"}},
      {"rsaPublicKeyFile", {text_(keyFile), "a text"}},
      {"privacyUrl", {text_(c.privacyUrl), "a text"}},
      {"storeUrl", {text_(c.storeUrl), "a text"}},
      {"googleAndroidClientId", {text_(c.googleAndroidClientId), "a text"}},
      {"googleIosClientId", {text_(c.googleIosClientId), "a text"}},
      {"googleIssuer", {text_(c.googleIssuer), "a text"}},
      {"googleClientSecret", {text_(c.googleClientSecret), "a text"}},
      {"facebookAppId", {text_(c.facebookAppId), "a text"}},
      {"analyticsKey", {text_(c.analyticsKey), "a text"}},
      {"installReferrer", {text_(c.installReferrer), "a text"}},
  };
  // Walks the document rather than the table: a setting left out keeps its default, while a
  // misspelt name is an error instead of being silently ignored.
  for (const auto& [name, value] : doc.items()) {
    auto it = members.find(name);
    if (it == members.end()) return {std::nullopt, "unknown setting \"" + name + "\""};
    if (!it->second.first(value)) return {std::nullopt, "\"" + name + "\" must be " + it->second.second};
  }

  if (!keyFile.empty()) {
    // Presence alone counts as a clash, even if rsaPublicKey is an empty text. An empty
    // rsaPublicKeyFile, however, counts as not given.
    if (doc.contains("rsaPublicKey"))
      return {std::nullopt, "give the server's public key either as rsaPublicKey or as rsaPublicKeyFile, not both"};
    std::filesystem::path path = Resolve(keyFile, baseDir);
    auto key = ReadFile(path);
    if (!key) return {std::nullopt, "cannot read the server's public key " + path.string()};
    // Key files usually end in a newline, which must not become part of the key.
    c.net.crypto.rsaPublicKey = Trim(*key);
  } else {
    c.net.crypto.rsaPublicKey = Trim(c.net.crypto.rsaPublicKey);
  }

  // Runs on the merged result, so defaults that no setting replaced are checked as well.
  if (std::string why = Validate(c); !why.empty()) return {std::nullopt, why};
  return {std::move(c), {}};
}

std::string ClientConfig::Validate(const ClientConfig& config) {
  auto isHttp = [](const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; };
  if (!isHttp(config.net.productionBaseUrl)) return "productionBaseUrl must start with http:// or https://";
  if (!isHttp(config.net.developmentBaseUrl)) return "developmentBaseUrl must start with http:// or https://";
  if (!config.googleIssuer.empty() && !isHttp(config.googleIssuer))
    return "googleIssuer must start with http:// or https:// (or be empty: no Google sign-in)";
  // AES-128 takes a 16-byte key, and the IV is one 16-byte block. The size counts bytes, not
  // characters, so a non-ASCII letter in UTF-8 uses up more than one.
  if (config.net.crypto.aesKey.size() != 16) return "aesKey must be 16 bytes";
  if (config.net.crypto.aesIv.size() != 16) return "aesIv must be 16 bytes";
  if (config.net.crypto.packageIdentifier.empty()) return "packageIdentifier must not be empty";
  const std::string& key = config.analyticsKey;
  const bool keyShape = key.size() == 20 && std::all_of(key.begin(), key.end(), [](char c) {
                          return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                        });
  if (!key.empty() && !keyShape)
    return "analyticsKey must be 20 upper-case letters and digits, or empty for no analytics";
  return {};
}

// Returns an empty text when the key parses. An absent key gets its own message before the parser
// is tried.
std::string ClientConfig::SealingProblem(const ClientConfig& config) {
  const std::string& key = config.net.crypto.rsaPublicKey;
  if (key.empty()) return "no server public key (rsaPublicKeyFile)";
  if (!RSA().GetPublicKeyParameter(key)) return "the server public key is not a Base64 RSA public key";
  return {};
}

}  // namespace pq
