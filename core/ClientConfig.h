// ClientConfig: the build settings of the game client, read from the client configuration
// file (JSON; docs/client-config.md lists every member and its default): the server's base
// addresses and time-outs, the envelope's package identifier, AES key and IV and the
// server's RSA public key, the privacy and store addresses, the sign-in client ids and issuer, the
// Facebook application id, the analytics key and the desktop's install referrer.
// Plain data, copied freely.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "net/ClientSettings.h"

namespace pq {

struct ClientConfigLoad;

struct ClientConfig {
  ClientSettings net;  // base addresses, time-outs, reply limits and the envelope's settings
  std::string privacyUrl = "https://pebblequest.example/privacy";
  std::string storeUrl = "https://pebblequest.example/store";
  std::string googleAndroidClientId;  // OAuth web client id for Google sign-in
  // The OpenID issuer of Google sign-in; its discovery document names the endpoints.
  std::string googleIssuer = "https://accounts.google.com";
  // Sent with the code at the token endpoint when set: Google gives desktop clients a "secret"
  // that is no secret (it ships with the program), and its token endpoint asks for it.
  std::string googleClientSecret;
  std::string googleIosClientId;  // kept for the iOS build; not read here
  std::string facebookAppId;
  std::string analyticsKey;     // 20 upper-case letters and digits; empty: no analytics
  std::string installReferrer;  // the referrer text this installation reports (desktop)

  // Reads `file` over the defaults. Unknown members and members of the wrong type are errors,
  // so that a misspelt setting is never silently ignored. Relative paths in the file
  // (rsaPublicKeyFile) are taken from the file's directory; "~/" is the home directory.
  static ClientConfigLoad FromFile(const std::filesystem::path& file);
  static ClientConfigLoad Parse(const std::string& text, const std::filesystem::path& baseDir);

  // The first setting that cannot work (an AES key or IV that is not 16 bytes, a base
  // address without http:// or https://, an analytics key of the wrong shape), or empty.
  static std::string Validate(const ClientConfig& config);

  // Why no request to the server can be sealed (no server public key, or one that is not an
  // RSA public key), or empty. Not an error of the file: the game starts and says so.
  static std::string SealingProblem(const ClientConfig& config);
};

struct ClientConfigLoad {
  std::optional<ClientConfig> config;
  std::string error;  // why `config` is empty
};

}  // namespace pq
