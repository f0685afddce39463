// pebblequest-oidc: the development identity provider. "serve" signs players in for the
// client ids named, on loopback, until SIGTERM or SIGINT; its address (the tokens' issuer)
// is the first line on standard output, "listening on http://127.0.0.1:PORT".
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include <pthread.h>
#include <csignal>
#include <iostream>

#include "tools/oidc/OidcProvider.h"

int main(int argc, char** argv) {
  CLI::App app{"Pebble Quest development sign-in"};
  app.require_subcommand(1);
  pqoidc::OidcSettings settings;
  std::string logLevel = "info";
  auto* serve = app.add_subcommand("serve", "sign players in on loopback until SIGTERM or SIGINT");
  serve->add_option("--data-dir", settings.dataDir, "where the signing key is kept (made on the first start)")
      ->required();
  serve->add_option("--listen", settings.listen, "HOST:PORT on loopback (port 0: any free port)");
  serve->add_option("--client-id", settings.clientIds, "a client id to sign in for (repeatable)")->required();
  serve->add_option("--client-secret", settings.clientSecret, "a client secret the token endpoint asks for");
  serve->add_option("--code-seconds", settings.codeLifetimeSeconds, "life of an authorization code");
  serve->add_option("--token-seconds", settings.tokenLifetimeSeconds, "life of identity and access tokens");
  serve->add_option("--log-level", logLevel, "trace, debug, info, warn, error");
  CLI11_PARSE(app, argc, argv);

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  // Logs go to standard error; standard output carries only the address.
  spdlog::set_default_logger(spdlog::stderr_color_mt("pebblequest-oidc"));
  spdlog::set_level(spdlog::level::from_str(logLevel));
  std::string error;
  auto provider = pqoidc::OidcProvider::Start(settings, error);
  if (!provider) {
    std::cerr << "pebblequest-oidc: " << error << "\n";
    return 1;
  }
  std::cout << "listening on " << provider->Issuer() << std::endl;
  int signal = 0;
  sigwait(&stopSignals, &signal);
  provider->Stop();
  provider.reset();
  return 0;
}
