/*
 * Turns a link into a handler call: FormatUrl folds it, Split cuts out the key and the query, and
 * ActionMap gives the handler for the key. Registration folds with the same `format` field, so
 * changing it after routes exist leaves their keys in the old case. The events around a handler
 * keep their subscribers in immutable lists that are copied, changed and swapped in, so raising
 * one needs no lock held over the handlers.
 */
#include "links/KoraRouter.h"

#include <algorithm>

namespace pq {

namespace {

bool SchemeStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool SchemeChar(char c) { return SchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }
// The cast matters where char is signed: bytes of 0x80 and above would be negative there and pass
// for control characters.
bool Control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// An authority the way a URI may write it: no blank or control character, nothing a URI
// leaves out of it, and a port, when one follows the host, of digits only.
bool ValidAuthority(std::string_view authority) {
  for (char c : authority)
    if (c == ' ' || c == '\\' || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' || c == '^' ||
        c == '`')
      return false;
  // User info before the last "@" is skipped, so a colon in "user:pw@host" is not taken for the
  // port's.
  std::string_view host =
      authority.substr(authority.rfind('@') == std::string_view::npos ? 0 : authority.rfind('@') + 1);
  std::size_t bracket = host.rfind(']');
  std::size_t colon = host.rfind(':');
  // Colons inside brackets belong to an IPv6 address: in "[::1]" the last colon precedes the
  // bracket and there is no port, while "[::1]:80" leaves "80" to check. An empty port, as in
  // "host:", passes.
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket)) return true;
  std::string_view port = host.substr(colon + 1);
  return std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// ---------------------------------------------------------------- events

int KoraRouter::RouteEvent::Add(Handler handler) {
  // The id is drawn once, outside the loop, so retries keep it. A failed exchange loads the
  // current list into `old`, and the copy is built again from that; the handler is copied rather
  // than moved because a retry needs it.
  const int id = nextId_.fetch_add(1);
  std::shared_ptr<const List> old = list_.load();
  while (true) {
    auto next = std::make_shared<List>(*old);
    next->emplace_back(id, handler);
    if (list_.compare_exchange_weak(old, std::shared_ptr<const List>(std::move(next)))) return id;
  }
}

void KoraRouter::RouteEvent::Remove(int id) {
  std::shared_ptr<const List> old = list_.load();
  while (true) {
    auto next = std::make_shared<List>(*old);
    std::erase_if(*next, [id](const auto& entry) { return entry.first == id; });
    if (list_.compare_exchange_weak(old, std::shared_ptr<const List>(std::move(next)))) return;
  }
}

bool KoraRouter::RouteEvent::empty() const { return list_.load()->empty(); }

void KoraRouter::RouteEvent::Raise(const RouteInfo& info) const {
  // Holding the list keeps it alive while handlers add or remove others. A handler removed during
  // the raise can therefore still be called once more.
  std::shared_ptr<const List> now = list_.load();  // the handlers as they were when raised
  for (const auto& [id, handler] : *now) handler(info);
}

// ---------------------------------------------------------------- router

KoraRouter& KoraRouter::Instance() {
  static KoraRouter router;
  return router;
}

// The whole link is folded, query values included: under LowerCase "?Name=Ann" reaches the handler
// as "?name=ann". Sensitive leaves the text as it is.
std::string KoraRouter::FormatUrl(std::string_view url) const {
  std::string out(url);
  if (format == URLFormat::LowerCase)
    for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  else if (format == URLFormat::UpperCase)
    for (char& c : out) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}

// For example, "?a=1&a=2&=x&b" gives a = "1,2", and x and b with empty values. The map sorts by
// key, so the order in the link is lost.
std::map<std::string, std::string> KoraRouter::ParseQueryPart(std::string_view queryPart) {
  std::map<std::string, std::string> query;
  if (queryPart.empty()) return query;
  std::string_view rest = queryPart.substr(1);  // the "?"
  while (!rest.empty()) {
    std::size_t amp = rest.find('&');
    std::string_view piece = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (piece.empty()) continue;
    std::size_t eq = piece.find('=');
    std::string_view key = piece.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    if (key.empty()) {  // "=v": the empty part is dropped and the value stands as the key
      if (value.empty()) continue;
      key = value;
      value = {};
    }
    auto [it, fresh] = query.try_emplace(std::string(key), value);
    if (!fresh) it->second.append(",").append(value);
  }
  return query;
}

std::optional<KoraRouter::Parts> KoraRouter::Split(std::string_view url) {
  if (std::any_of(url.begin(), url.end(), Control)) return std::nullopt;
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !SchemeStart(url[0])) return std::nullopt;
  if (!std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), SchemeChar)) return std::nullopt;
  if (url.substr(colon + 1, 2) != "//") return std::nullopt;
  const std::size_t start = colon + 3;
  std::size_t end = url.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = url.size();
  std::string_view authority = url.substr(start, end - start);
  if (!ValidAuthority(authority)) return std::nullopt;

  Parts parts;
  parts.key = std::string(url.substr(0, end));
  std::size_t question = url.find('?', end);
  std::size_t hash = url.find('#', end);
  if (question != std::string_view::npos && (hash == std::string_view::npos || question < hash))
    parts.query =
        std::string(url.substr(question, hash == std::string_view::npos ? std::string_view::npos : hash - question));
  return parts;
}

bool KoraRouter::SubscribeUrl(std::string_view url, Handler handler) {
  // The url is stored whole, without Split. It must end at the authority, since OpenUrl looks up
  // nothing beyond it and a key with a path would not be found.
  std::string key = FormatUrl(url);
  if (!handler || key.empty()) return false;
  return ActionMap.try_emplace(std::move(key), std::move(handler)).second;
}

bool KoraRouter::OpenUrl(std::string_view url, std::optional<nlohmann::json> userInfo) {
  std::string s = FormatUrl(url);
  if (s.empty()) return false;
  std::optional<Parts> parts = Split(s);
  if (!parts) return false;
  auto it = ActionMap.find(parts->key);
  if (it == ActionMap.end()) return false;
  RouteInfo info{s, ParseQueryPart(parts->query), std::move(userInfo)};
  // A copy: the handler may register routes, which would move the one it runs from.
  Handler handler = it->second;
  // The events are raised only once a handler has been found, so subscribers hear nothing of a
  // link without a route, and they cannot stop the one being opened.
  if (!WillOpenRoute.empty()) WillOpenRoute.Raise(info);
  handler(info);
  if (!DidOpenRoute.empty()) DidOpenRoute.Raise(info);
  return true;
}

bool KoraRouter::CanOpenUrl(std::string_view url) const {
  std::string s = FormatUrl(url);
  if (s.empty()) return false;
  std::optional<Parts> parts = Split(s);
  return parts && ActionMap.count(parts->key) > 0;
}

}  // namespace pq
