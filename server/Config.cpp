/*
 * Reads the server's settings from JSON over a base configuration, checks them, and finds the
 * assets directory. Load reads the file and passes its text to Parse, which asks a Reader for each
 * known member; an absent member keeps the base value. Readers note the names asked for and keep
 * the first error, and a single error discards the whole result. Validate is a separate step that
 * neither Load nor Parse calls, so a configuration that parsed may still be refused there.
 */
#include "server/Config.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <unistd.h>

namespace pqserver {

namespace {

using nlohmann::json;

// Reads the members of one JSON object into settings, collecting the first error.
class Reader {
 public:
  // `where` is the prefix for messages, such as "google.", and is empty at the top level. The JSON
  // object is held by reference and must outlive the reader.
  Reader(const json& object, std::string where, std::filesystem::path baseDir)
      : object(object), where(std::move(where)), baseDir(std::move(baseDir)) {}

  void Text(const char* name, std::string& out) {
    if (const json* v = Take(name, json::value_t::string)) out = v->get<std::string>();
  }
  void Path(const char* name, std::filesystem::path& out) {
    std::string text;
    if (const json* v = Take(name, json::value_t::string)) {
      text = v->get<std::string>();
      // An empty text stays empty instead of becoming baseDir, since empty paths carry their own
      // meaning in the settings. With baseDir /etc/pq, "rules.json" becomes /etc/pq/rules.json,
      // while an absolute path is kept.
      out = text.empty() || std::filesystem::path(text).is_absolute() ? std::filesystem::path(text) : baseDir / text;
    }
  }
  void Bool(const char* name, bool& out) {
    const json* v = Find(name);
    if (!v) return;
    if (!v->is_boolean()) return Fail(name, "true or false");
    out = v->get<bool>();
  }
  // The range is tested on the long long before the cast, so the caller's bounds must fit T. A
  // number written as 5.0 is refused, because JSON parsing makes it a float.
  template <typename T>
  void Int(const char* name, T& out, long long min, long long max) {
    const json* v = Find(name);
    if (!v) return;
    if (!v->is_number_integer()) return Fail(name, "an integer");
    long long n = v->get<long long>();
    if (n < min || n > max) return Fail(name, "between " + std::to_string(min) + " and " + std::to_string(max));
    out = T(n);
  }
  // Accepts a single text as a list of one. The list replaces the base's list instead of adding to
  // it, and only after every item has proved to be a text.
  void TextList(const char* name, std::vector<std::string>& out) {
    const json* v = Find(name);
    if (!v) return;
    if (v->is_string()) {
      out = {v->get<std::string>()};
      return;
    }
    if (!v->is_array()) return Fail(name, "a text or a list of texts");
    std::vector<std::string> list;
    for (const auto& item : *v) {
      if (!item.is_string()) return Fail(name, "a text or a list of texts");
      list.push_back(item.get<std::string>());
    }
    out = std::move(list);
  }
  // Replaces the whole map of the base; keys found only there are gone once the file names this
  // setting.
  void TextMap(const char* name, std::map<std::string, std::string>& out) {
    const json* v = Find(name);
    if (!v) return;
    if (!v->is_object()) return Fail(name, "an object of texts");
    std::map<std::string, std::string> map;
    for (const auto& [key, item] : v->items()) {
      if (!item.is_string()) return Fail(name, "an object of texts");
      map[key] = item.get<std::string>();
    }
    out = std::move(map);
  }
  // Reads a nested object with its own reader, whose prefix grows by one level, so a bad value is
  // reported as "limits.guestsPerAddress.burst". The inner reader is finished here, and its error
  // is taken over only if this reader has none yet.
  void Object(const char* name, const std::function<void(Reader&)>& read) {
    const json* v = Find(name);
    if (!v) return;
    if (!v->is_object()) return Fail(name, "an object");
    Reader inner(*v, where + name + ".", baseDir);
    read(inner);
    inner.Finish();
    if (error.empty()) error = inner.error;
  }

  // Reports the first member nobody asked for.
  void Finish() {
    // Relies on `seen`, so it must run after the last getter; a member not asked for by then
    // counts as unknown.
    for (const auto& [key, value] : object.items()) {
      if (!seen.count(key) && error.empty()) error = "unknown setting \"" + where + key + "\"";
    }
  }

  // The first error found, or empty; getters go on reading after a failure but do not replace it.
  std::string error;

 private:
  const json* Find(const char* name) {
    // Noted before the lookup and the type checks, so a member of the wrong type is not also taken
    // for an unknown one.
    seen.insert(name);
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
  }
  // Both callers ask for a string, which is why the message can speak of a text whatever `type`
  // is.
  const json* Take(const char* name, json::value_t type) {
    const json* v = Find(name);
    if (v && v->type() != type) {
      Fail(name, "a text");
      return nullptr;
    }
    return v;
  }
  void Fail(const char* name, const std::string& expected) {
    if (error.empty()) error = "setting \"" + where + name + "\" must be " + expected;
  }

  const json& object;
  std::string where;
  std::filesystem::path baseDir;
  std::set<std::string> seen;
};

}  // namespace

ConfigLoad Config::Load(const std::filesystem::path& file, ServerConfig base) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {std::nullopt, "cannot read the settings file " + file.string()};
  std::ostringstream text;
  text << in.rdbuf();
  // Made absolute so that relative paths in the file do not depend on the working directory when
  // they are used later.
  auto dir = std::filesystem::absolute(file).parent_path();
  ConfigLoad load = Parse(text.str(), dir, std::move(base));
  if (!load.config) load.error = file.string() + ": " + load.error;
  return load;
}

ConfigLoad Config::Parse(const std::string& text, const std::filesystem::path& baseDir, ServerConfig base) {
  // The false turns exceptions off: malformed text comes back as a discarded value and is reported
  // like any other error.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return {std::nullopt, "the settings are not a JSON object"};
  // Settings are written into this local copy, which is dropped if any of them is bad, so no
  // half-read configuration gets out.
  ServerConfig c = std::move(base);
  Reader r(doc, "", baseDir);
  r.Text("listen", c.listen);
  r.Path("dataDir", c.dataDir);
  r.Text("db", c.db);
  r.Text("sqliteSynchronous", c.sqliteSynchronous);
  r.Int("dbPoolSize", c.dbPoolSize, 0, 256);
  r.Text("packageIdentifier", c.packageIdentifier);
  r.Text("aesKey", c.aesKey);
  r.Text("aesIv", c.aesIv);
  r.Path("rulesFile", c.rulesFile);
  r.Path("webDir", c.webDir);
  r.Path("houseAdsFile", c.houseAdsFile);
  r.Text("publicBaseUrl", c.publicBaseUrl);
  r.Text("giftPageUrl", c.giftPageUrl);
  r.Object("google", [&](Reader& g) {
    g.TextList("issuers", c.google.issuers);
    g.Text("audience", c.google.audience);
    g.Path("jwksFile", c.google.jwksFile);
    g.TextMap("pemKeys", c.google.pemKeys);
    g.Int("leewaySeconds", c.google.leewaySeconds, 0, 3600);
    g.Bool("keysFromIssuers", c.google.keysFromIssuers);
    g.Int("keyRefetchSeconds", c.google.keyRefetchSeconds, 1, 86400);
    g.Int("keyFetchTimeoutSeconds", c.google.keyFetchTimeoutSeconds, 1, 60);
  });
  r.Object("http", [&](Reader& h) {
    h.Int("ioThreads", c.ioThreads, 0, 64);
    h.Int("workers", c.workers, 0, 256);
    // Between 1 KiB and 64 MiB (64 << 20 = 67108864 bytes).
    h.Int("maxBodyBytes", c.maxBodyBytes, 1024, 64ll << 20);
    h.Int("idleTimeoutSeconds", c.idleTimeoutSeconds, 1, 3600);
    h.Int("writeTimeoutSeconds", c.writeTimeoutSeconds, 1, 3600);
    h.Int("maxConnections", c.maxConnections, 1, 1 << 20);
    h.Int("headTimeoutSeconds", c.headTimeoutSeconds, 1, 3600);
    h.Int("bodyTimeoutSeconds", c.bodyTimeoutSeconds, 1, 3600);
    h.Int("peerSharePercent", c.peerSharePercent, 1, 100);
    h.Int("shutdownGraceSeconds", c.shutdownGraceSeconds, 0, 3600);
  });
  r.Int("sessionTtlDays", c.sessionTtlDays, 1, 3650);
  r.Int("idempotencyRetentionDays", c.idempotencyRetentionDays, 1, 3650);
  r.Object("limits", [&](Reader& l) {
    // Each rate limit is an object of its own, and leaving out `burst` or `perHour` keeps that
    // half of the base's limit.
    auto limit = [&](const char* name, RateLimitSetting& out) {
      l.Object(name, [&](Reader& b) {
        b.Int("burst", out.burst, 0, 1 << 20);
        b.Int("perHour", out.perHour, 0, 1 << 24);
      });
    };
    limit("guestsPerAddress", c.limits.guestsPerAddress);
    limit("guestsPerDevice", c.limits.guestsPerDevice);
    limit("sessionsPerAddress", c.limits.sessionsPerAddress);
    limit("sessionsPerDevice", c.limits.sessionsPerDevice);
    l.Int("sessionsPerPlayer", c.limits.sessionsPerPlayer, 0, 1 << 20);
  });
  r.Text("logLevel", c.logLevel);
  r.Text("metricsToken", c.metricsToken);
  r.Int("envelopeMaxAgeSeconds", c.envelopeMaxAgeSeconds, 1, 7 * 24 * 3600);
  r.Int("envelopeClockSkewSeconds", c.envelopeClockSkewSeconds, 0, 24 * 3600);
  // Comes after every read above; a new setting must be read before this line or files that use it
  // are refused.
  r.Finish();
  if (!r.error.empty()) return {std::nullopt, r.error};
  return {std::move(c), {}};
}

// Splits at the last colon, so "[::1]:80" gives host "::1" and port 80. Both an empty host (":80")
// and an empty port ("host:") are refused. `host` and `port` are written only on success.
bool Config::SplitListen(const std::string& listen, std::string& host, unsigned short& port) {
  std::size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= listen.size()) return false;
  std::string h = listen.substr(0, colon);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  std::string p = listen.substr(colon + 1);
  // Digits only, and at most five of them, keeps std::stoul from throwing; 99999 gets through here
  // and is stopped by the 65535 check. Port 0 is accepted.
  if (p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned long n = std::stoul(p);
  if (n > 65535) return false;
  host = h;
  port = (unsigned short)n;
  return true;
}

std::filesystem::path Config::AssetsDir() {
  // A directory counts only if it contains "server"; the error code makes an unreadable path a
  // plain no instead of an exception.
  auto usable = [](const std::filesystem::path& dir) {
    std::error_code ec;
    return !dir.empty() && std::filesystem::is_directory(dir / "server", ec);
  };
  // A variable that names an unusable directory is passed over, and the search goes on with the
  // next choice.
  if (const char* env = std::getenv("PQ_ASSETS_DIR"); env && usable(env)) return env;
#ifdef PQ_ASSETS_DIR
  if (usable(PQ_ASSETS_DIR)) return PQ_ASSETS_DIR;
#endif
  std::vector<std::filesystem::path> candidates;
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    auto dir = exe.parent_path();
    // For /opt/pq/build/bin/server this tries /opt/pq/build/bin/assets, /opt/pq/build/assets and
    // /opt/pq/assets, nearest first.
    candidates = {dir / "assets", dir.parent_path() / "assets", dir.parent_path().parent_path() / "assets"};
  }
  candidates.push_back(std::filesystem::current_path(ec) / "assets");
  for (const auto& dir : candidates) {
    if (usable(dir)) return dir;
  }
  return {};
}

// Stops at the first problem, so later ones show up only once it is fixed. No file or address is
// opened here; only the values are looked at.
std::string Config::Validate(const ServerConfig& c) {
  std::string host;
  unsigned short port = 0;
  if (!SplitListen(c.listen, host, port)) return "listen address \"" + c.listen + "\" is not HOST:PORT";
  // 16 bytes is the key length of AES-128, and the IV has to fill one 16-byte AES block.
  if (c.aesKey.size() != 16) return "aesKey must be 16 bytes";
  if (c.aesIv.size() != 16) return "aesIv must be 16 bytes";
  if (c.packageIdentifier.empty()) return "packageIdentifier must not be empty";
  if (c.dataDir.empty()) return "dataDir must not be empty";
  if (c.sqliteSynchronous != "full" && c.sqliteSynchronous != "normal")
    return "sqliteSynchronous \"" + c.sqliteSynchronous + "\" is not full or normal";
  if (!c.google.issuers.empty() && c.google.audience.empty()) return "google.audience is needed with google.issuers";
  // An empty token passes, as it means the metrics are not served.
  if (!c.metricsToken.empty() && c.metricsToken.size() < 16) return "metricsToken must be at least 16 characters";
  // spdlog's from_str answers `off` for names it does not know, so `off` is believed only when the
  // text really is "off".
  if (spdlog::level::from_str(c.logLevel) == spdlog::level::off && c.logLevel != "off") {
    return "logLevel \"" + c.logLevel + "\" is not one of trace, debug, info, warn, error, critical, off";
  }
  return {};
}

}  // namespace pqserver
