// The development identity provider, answered in-process (OidcProvider::Handle) with a clock
// the tests move: authorization requests checked before any page is shown, codes bound to the
// client, the redirect address and the PKCE verifier, good once and for a short time, identity
// tokens that the game server's verifier accepts with the provider's published keys,
// revocation, accounts without a picture and pictures in colours of their own, and the signing
// key kept owner-only across restarts, on loopback only.
#include <gtest/gtest.h>

#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "server/IdTokenVerifier.h"
#include "server/http/FormBody.h"
#include "tests/unit/OpensslTool.h"
#include "tools/oidc/OidcProvider.h"
#include "tools/oidc/SigningKey.h"

namespace {

using nlohmann::json;
using pqserver::HttpRequest;
using pqserver::HttpResponse;

// Plays the browser, the client and the game server against one identity provider, by calling its
// request handler directly. A sign-in runs through three helpers: Request gives the authorization
// fields, Code posts them with consent and takes the code from the redirect, and Exchange gives
// the fields that trade that code for tokens. Tests change one field of a valid set at a time to
// see what is refused. The constants below tie the steps together, since client, redirect address
// and verifier must match in both halves. Provider and tests read the same clock, so time passes
// only when a test adds to it.
constexpr const char* kClient = "client-a";
constexpr const char* kRedirect = "http://127.0.0.1:4711/signin";
const std::string kVerifier = "verifier-of-forty-three-characters-or-more-0123";

// Percent-encodes each byte outside letters, digits and the four marks below, so "a@b c" becomes
// "a%40b%20c". The unsigned char matters: a negative char would be invalid input for isalnum and
// would print as more than two hex digits.
std::string Encode(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += char(c);
    } else {
      // Room for the percent sign, two digits and the closing null.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// Joins the fields in the map's order, sorted by name. Only values are encoded, so names must be
// plain already; an empty value is still sent, as "name=".
std::string Form(const std::map<std::string, std::string>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) out += (out.empty() ? "" : "&") + name + "=" + Encode(value);
  return out;
}

// Gives the first header with exactly this spelling, or an empty string when there is none, which
// the tests read as "not sent".
std::string HeaderOf(const HttpResponse& r, const std::string& name) {
  for (const auto& [key, value] : r.headers)
    if (key == name) return value;
  return {};
}

// Without a '?' find returns npos, and adding 1 wraps to 0, so the whole text is parsed as the
// query. A missing field and an empty one both give an empty string.
std::string QueryValue(const std::string& url, const std::string& name) {
  auto query = pqserver::FormBody::Parse(url.substr(url.find('?') + 1));
  if (!query || !query->count(name)) return {};
  return query->at(name);
}

class OidcProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    spdlog::set_level(spdlog::level::warn);  // one line per request otherwise
    Start();
  }

  // Port 0 lets the system choose a free port, so the issuer address is known only after the
  // start. Calling this again restarts the provider on the same data directory, with whatever the
  // earlier one stored there.
  void Start(const std::string& listen = "127.0.0.1:0", const std::string& secret = {}) {
    pqoidc::OidcSettings settings;
    settings.dataDir = dir / "oidc";
    settings.listen = listen;
    settings.clientIds = {kClient};
    settings.codeLifetimeSeconds = 60;
    settings.clientSecret = secret;
    std::string error;
    // The old provider has to go first: the assignment alone would keep it alive until the new one
    // had already started on the same directory.
    provider.reset();
    provider = pqoidc::OidcProvider::Start(settings, error, [this] { return now.load(); });
    ASSERT_TRUE(provider) << error;
  }

  // For a GET the form becomes the query and is repeated in the target after a '?'; for other
  // methods it is the body.
  HttpResponse Call(const std::string& method, const std::string& path, const std::string& form = {},
                    std::vector<std::pair<std::string, std::string>> headers = {}) {
    HttpRequest r;
    r.method = method;
    r.path = path;
    r.headers = std::move(headers);
    (method == "GET" ? r.query : r.body) = form;
    r.target = path + (method == "GET" && !form.empty() ? "?" + form : "");
    return provider->Handle(r);
  }

  // A fresh copy of a valid request for each caller, who may then spoil one field. The challenge
  // is the base64url SHA-256 of kVerifier, the value that Exchange later reveals.
  std::map<std::string, std::string> Request(const std::string& redirect = kRedirect) {
    return {{"client_id", kClient},
            {"redirect_uri", redirect},
            {"response_type", "code"},
            {"scope", "openid email profile"},
            {"state", "state-1"},
            {"nonce", "nonce-1"},
            {"code_challenge", pqoidc::Base64Url(pqoidc::Sha256(kVerifier))},
            {"code_challenge_method", "S256"}};
  }

  // The sign-in form answered with "allow": the code in the redirect.
  std::string Code(const std::string& email = "ann@example.com") {
    auto fields = Request();
    fields["decision"] = "allow";
    fields["name"] = "Ann";
    fields["email"] = email;
    HttpResponse r = Call("POST", "/authorize", Form(fields));
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failure the returned code is simply empty.
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(QueryValue(HeaderOf(r, "Location"), "state"), "state-1");
    return QueryValue(HeaderOf(r, "Location"), "code");
  }

  // The client and redirect address repeat those of Request, and the verifier is the text whose
  // hash was sent there as the challenge.
  std::map<std::string, std::string> Exchange(const std::string& code) {
    return {{"grant_type", "authorization_code"},
            {"code", code},
            {"client_id", kClient},
            {"redirect_uri", kRedirect},
            {"code_verifier", kVerifier}};
  }

  pqtest::ScratchDir dir;
  // In seconds: a code lives 60 of them and an identity token 3600.
  std::atomic<std::int64_t> now{1'800'000'000};
  // Declared last so that it is destroyed first: the provider's clock callback reads now, and its
  // files lie in dir.
  std::unique_ptr<pqoidc::OidcProvider> provider;
};

TEST_F(OidcProviderTest, AuthorizationRequestsAreCheckedBeforeAnyPageIsShown) {
  struct Case {
    std::string name;
    std::string key, value;
    int status;
    std::string redirectError;  // the error sent back to the client, when one is
  };
  // A bad client or redirect address gets a plain 400, as there is no address that may be
  // redirected to. Once both are good, other errors travel back to the client in a 302. An empty
  // value here is sent as an empty field, not left out.
  std::vector<Case> cases = {
      {"a good request shows the form", "", "", 200, ""},
      {"an unknown client", "client_id", "client-b", 400, ""},
      {"a redirect off this machine", "redirect_uri", "http://evil.example/signin", 400, ""},
      {"a host that only begins like loopback", "redirect_uri", "http://127.0.0.1.evil.example/signin", 400, ""},
      {"credentials before the host", "redirect_uri", "http://me@evil.example@127.0.0.1/x", 400, ""},
      {"a fragment", "redirect_uri", "http://127.0.0.1:4711/signin#x", 400, ""},
      {"no PKCE challenge", "code_challenge", "", 302, "invalid_request"},
      {"the plain PKCE method", "code_challenge_method", "plain", 302, "invalid_request"},
      {"another response type", "response_type", "token", 302, "unsupported_response_type"},
      {"no openid scope", "scope", "email", 302, "invalid_scope"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fields = Request();
    if (!c.key.empty()) fields[c.key] = c.value;
    HttpResponse r = Call("GET", "/authorize", Form(fields));
    EXPECT_EQ(r.status, c.status);
    std::string location = HeaderOf(r, "Location");
    if (c.status == 302) {
      // rfind with position 0 looks only at the start, so this checks that the address begins with
      // kRedirect.
      EXPECT_EQ(location.rfind(kRedirect, 0), 0u) << location;
      EXPECT_EQ(QueryValue(location, "error"), c.redirectError);
      EXPECT_EQ(QueryValue(location, "state"), "state-1");
    } else {
      EXPECT_TRUE(location.empty()) << "nobody is redirected to: " << location;
    }
    if (c.status == 200) {
      // The form has to carry these fields itself, since the POST that answers it sends the whole
      // request again.
      for (const char* hidden : {"code_challenge", "state", "nonce", "redirect_uri"})
        EXPECT_NE(r.body.find(std::string("name=\"") + hidden + "\""), std::string::npos) << hidden;
      EXPECT_NE(r.body.find("value=\"deny\""), std::string::npos);
    }
  }

  // Deny, and a form without a usable e-mail (shown again, no code).
  auto denied = Request();
  denied["decision"] = "deny";
  HttpResponse deny = Call("POST", "/authorize", Form(denied));
  EXPECT_EQ(deny.status, 302);
  EXPECT_EQ(QueryValue(HeaderOf(deny, "Location"), "error"), "access_denied");
  EXPECT_TRUE(QueryValue(HeaderOf(deny, "Location"), "code").empty());
  auto blank = Request();
  blank["decision"] = "allow";
  blank["email"] = "not an address";
  HttpResponse again = Call("POST", "/authorize", Form(blank));
  EXPECT_EQ(again.status, 400);
  EXPECT_TRUE(HeaderOf(again, "Location").empty());
  EXPECT_NE(again.body.find("<form"), std::string::npos);
}

TEST_F(OidcProviderTest, ACodeIsGoodOnceForItsClientRedirectAndVerifierAndBuysATokenTheServerAccepts) {
  struct Case {
    std::string name;
    std::string key, value;
    std::int64_t later = 0;
  };
  // The provider gives codes 60 seconds, so 61 is the first whole second past the limit.
  std::vector<Case> refused = {
      {"another client", "client_id", "client-b"},
      {"another redirect address", "redirect_uri", "http://127.0.0.1:4712/signin"},
      {"a wrong verifier", "code_verifier", "another-verifier-of-forty-three-characters-00"},
      {"no verifier", "code_verifier", ""},
      {"another grant type", "grant_type", "refresh_token"},
      {"a code past its minute", "", "", 61},
      {"a made-up code", "code", "made-up"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    // Each case needs its own code, as most refusals spend the one they were given.
    std::string code = Code();
    ASSERT_FALSE(code.empty());
    auto fields = Exchange(code);
    if (!c.key.empty()) fields[c.key] = c.value;
    // The clock is not set back afterwards; later cases are unaffected, because their codes are
    // issued at the new time.
    now += c.later;
    HttpResponse r = Call("POST", "/token", Form(fields));
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(json::parse(r.body).value("error", ""),
              c.key == "grant_type" ? "unsupported_grant_type" : "invalid_grant");
    // The made-up code never touched the real one, so that case is left out, as is the wrong grant
    // type. For the expired code the second try would fail by age as well.
    if (c.key != "grant_type" && c.key != "code") {
      // The code was spent by the failed try: the right answer cannot use it any more.
      EXPECT_EQ(Call("POST", "/token", Form(Exchange(code))).status, 400);
    }
  }

  std::string code = Code();
  HttpResponse good = Call("POST", "/token", Form(Exchange(code)));
  ASSERT_EQ(good.status, 200) << good.body;
  EXPECT_EQ(HeaderOf(good, "Cache-Control"), "no-store");
  json tokens = json::parse(good.body);
  // This replay does not cancel the tokens already issued: the access token still opens /userinfo
  // further down.
  EXPECT_EQ(Call("POST", "/token", Form(Exchange(code))).status, 400) << "a code is good once";

  // The game server's verifier accepts the token with the keys the provider publishes.
  HttpResponse jwks = Call("GET", "/jwks");
  ASSERT_EQ(jwks.status, 200);
  // The verifier reads its keys from a file, so the published key set is saved just as the
  // provider sent it.
  pqtest::WriteBytes(dir / "jwks.json", jwks.body);
  pqserver::GoogleSignInConfig config;
  // Taken from the running provider, since the address holds the port the system chose.
  config.issuers = {provider->Issuer()};
  config.audience = kClient;
  config.jwksFile = dir / "jwks.json";
  std::string error;
  auto verifier = pqserver::IdTokenVerifier::Create(config, error);
  ASSERT_TRUE(verifier) << error;
  auto check = verifier->Verify(tokens.value("id_token", ""), now);
  ASSERT_TRUE(check.claims) << check.error;
  EXPECT_EQ(check.claims->email, "ann@example.com");
  EXPECT_EQ(check.claims->name, "Ann");
  // The loop above moved the clock by 61, so now is 1'800'000'061 and the token ends at
  // 1'800'003'661.
  EXPECT_EQ(check.claims->expiresAt, now + 3600);
  // The same e-mail, in any case, is the same account; another is another.
  auto subjectOf = [&](const std::string& email) {
    json t = json::parse(Call("POST", "/token", Form(Exchange(Code(email)))).body);
    return verifier->Verify(t.value("id_token", ""), now).claims->subject;
  };
  EXPECT_EQ(subjectOf("ANN@example.com"), check.claims->subject);
  EXPECT_NE(subjectOf("bo@example.com"), check.claims->subject);

  // The access token opens /userinfo until it is revoked.
  std::vector<std::pair<std::string, std::string>> bearer = {
      {"authorization", "Bearer " + tokens.value("access_token", "")}};
  EXPECT_EQ(Call("GET", "/userinfo", "", bearer).status, 200);
  EXPECT_EQ(Call("POST", "/revoke", Form({{"token", tokens.value("access_token", "")}})).status, 200);
  EXPECT_EQ(Call("GET", "/userinfo", "", bearer).status, 401);

  // A provider with a client secret wants it at the token endpoint, and spends no code without.
  Start("127.0.0.1:0", "the-secret");
  std::string guarded = Code();
  for (const char* secret : {"", "wrong"}) {
    auto fields = Exchange(guarded);
    // The empty entry stands for a request without the field at all, not one with an empty secret.
    if (*secret) fields["client_secret"] = secret;
    HttpResponse r = Call("POST", "/token", Form(fields));
    EXPECT_EQ(r.status, 401) << secret;
    EXPECT_EQ(json::parse(r.body).value("error", ""), "invalid_client");
  }
  // The same code still works after two refusals, which shows that the secret is checked before
  // the code is spent, unlike the wrong fields tried earlier.
  auto fields = Exchange(guarded);
  fields["client_secret"] = "the-secret";
  EXPECT_EQ(Call("POST", "/token", Form(fields)).status, 200);
}

TEST_F(OidcProviderTest, TheSigningKeyIsMadeOnceForItsOwnerAndTheProviderListensOnLoopbackOnly) {
  struct stat info {};
  // The key file exists already, because SetUp has started a provider on this directory.
  ASSERT_EQ(::stat(pqoidc::SigningKey::FileIn(dir / "oidc").c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: 0600 is read and write for the
  // owner and nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string keys = Call("GET", "/jwks").body;
  Start();
  EXPECT_EQ(Call("GET", "/jwks").body, keys) << "a restart keeps the key";
  json discovery = json::parse(Call("GET", "/.well-known/openid-configuration").body);
  // The restart may have picked another port, so the document is compared with the present issuer
  // and not a remembered one.
  EXPECT_EQ(discovery.value("issuer", ""), provider->Issuer());
  EXPECT_EQ(discovery.value("jwks_uri", ""), provider->Issuer() + "/jwks");
  // The whole array is compared, so offering "plain" as well would fail here, in line with its
  // refusal at /authorize.
  EXPECT_EQ(discovery["code_challenge_methods_supported"], json::array({"S256"}));

  // Both wildcard addresses, a private network address and a host name: each must stop the start,
  // with an error that says why.
  for (const char* listen : {"0.0.0.0:0", "192.168.1.10:0", "[::]:0", "pebble.example:0"}) {
    pqoidc::OidcSettings settings;
    settings.dataDir = dir / "oidc";
    settings.listen = listen;
    settings.clientIds = {kClient};
    std::string error;
    EXPECT_FALSE(pqoidc::OidcProvider::Start(settings, error)) << listen;
    EXPECT_NE(error.find("loopback"), std::string::npos) << error;
  }
}

TEST_F(OidcProviderTest, AnAccountWithoutAPictureHasNoPictureClaimAndOthersAPebbleOfTheirOwn) {
  // The account's claims, in the identity token and at /userinfo, signed in with or without
  // the "No profile picture" box.
  pqtest::WriteBytes(dir / "jwks.json", Call("GET", "/jwks").body);
  pqserver::GoogleSignInConfig config;
  config.issuers = {provider->Issuer()};
  config.audience = kClient;
  config.jwksFile = dir / "jwks.json";
  std::string error;
  auto verifier = pqserver::IdTokenVerifier::Create(config, error);
  ASSERT_TRUE(verifier) << error;
  // Signs in, trades the code and returns two views of the account: the claims of the verified
  // identity token and the JSON from /userinfo.
  auto claimsOf = [&](const std::string& email, bool noPicture) {
    auto fields = Request();
    fields["decision"] = "allow";
    fields["email"] = email;
    // The field is sent only when the box is ticked, the way a browser submits a checkbox.
    if (noPicture) fields["nopicture"] = "1";
    HttpResponse r = Call("POST", "/authorize", Form(fields));
    json tokens = json::parse(Call("POST", "/token", Form(Exchange(QueryValue(HeaderOf(r, "Location"), "code")))).body);
    // A token that fails to verify becomes empty claims instead of an access to a missing value,
    // and the comparisons below then report it.
    auto token = verifier->Verify(tokens.value("id_token", ""), now).claims.value_or(pqserver::IdTokenClaims{});
    json info = json::parse(
        Call("GET", "/userinfo", "", {{"authorization", "Bearer " + tokens.value("access_token", "")}}).body);
    return std::make_pair(token, info);
  };
  auto [bare, bareInfo] = claimsOf("bo@example.com", true);
  EXPECT_EQ(bare.email, "bo@example.com");
  EXPECT_EQ(bare.picture, "");
  // In the token claims a missing picture reads as an empty string; the JSON must not have the key
  // at all.
  EXPECT_FALSE(bareInfo.contains("picture"));
  EXPECT_EQ(bareInfo.value("email", ""), "bo@example.com");

  std::vector<std::string> fills;
  for (const char* email : {"ann@example.com", "cy@example.com"}) {
    auto [token, info] = claimsOf(email, false);
    const std::string picture = token.picture;
    EXPECT_EQ(picture, provider->Issuer() + "/avatar/" + token.subject + ".svg");
    EXPECT_EQ(info.value("picture", ""), picture);
    // Cutting off the issuer leaves the path, "/avatar/" and the file name, which is what the
    // handler expects.
    HttpResponse avatar = Call("GET", picture.substr(provider->Issuer().size()));
    ASSERT_EQ(avatar.status, 200);
    // Plain #rrggbb colours: SVG decoders that know no hsl() draw it grey.
    EXPECT_EQ(avatar.body.find("hsl("), std::string::npos);
    // Starts at the ellipse to skip fills drawn before it. If there is no ellipse, the search
    // begins at npos, finds nothing and the next check stops the test.
    std::size_t at = avatar.body.find("fill=\"#", avatar.body.find("<ellipse"));
    ASSERT_NE(at, std::string::npos);
    // The '#' is the seventh character of the searched text, at offset 6, so seven characters from
    // there are "#rrggbb".
    fills.push_back(avatar.body.substr(at + 6, 7));
  }
  // Both entries exist here, because a failed ASSERT in the loop would have ended the test.
  EXPECT_NE(fills[0], fills[1]) << "each account its own colour";
}

}  // namespace
