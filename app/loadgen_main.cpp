// pebblequest-loadgen: plays many simulated players against a game server and prints
// requests per second, p50/p99 latency and every error. Bounded in players and time.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/loadgen/LoadGenerator.h"

// Turns the command line into one LoadOptions, replaces the key file's path with the file's text
// and hands the whole to RunLoad, whose report FormatReport puts on standard output. A script can
// tell the outcome from the exit status: 0 for a run without errors, 1 when the report counts
// some, 2 when the key file cannot be opened.
int main(int argc, char** argv) {
  pqload::LoadOptions o;
  std::string keyFile;
  CLI::App app{"Pebble Quest load generator"};
  app.add_option("--server", o.servers,
                 "server base address; several (repeated, or separated by commas) share the players out")
      ->delimiter(',')
      ->capture_default_str();
  // Kept in a local, since LoadOptions takes the key's text and not its path.
  app.add_option("--public-key", keyFile, "the server's rsa_public.b64 (written by keygen)")->required();
  app.add_option("--players", o.players, "simulated players, 1 to 4096")->capture_default_str();
  app.add_option("--seconds", o.seconds, "how long to play, at most 600")->capture_default_str();
  app.add_option("--max-requests", o.maxRequestsPerPlayer, "requests per player at most")->capture_default_str();
  app.add_option("--think-ms", o.thinkMs, "each player's pause after every answer, 0 to 60000 ms")
      ->check(CLI::Range(0, 60000))
      ->capture_default_str();
  app.add_option("--ramp-seconds", o.rampSeconds, "players arrive one after another over this long")
      ->check(CLI::Range(0.0, 600.0))
      ->capture_default_str();
  app.add_option("--package", o.packageIdentifier, "package identifier")->capture_default_str();
  app.add_option("--run-id", o.runId,
                 "names the players' devices: runs with the same id play the same players (default: a new id)");
  // On --help or a bad option this returns from main with CLI11's own status, so no load is sent.
  CLI11_PARSE(app, argc, argv);
  std::ifstream in(keyFile);
  if (!in) {
    std::cerr << "cannot read the public key file " << keyFile << "\n";
    return 2;
  }
  std::stringstream ss;
  // Copies the file unaltered, line breaks included.
  ss << in.rdbuf();
  o.publicKey = ss.str();
  pqload::LoadReport report = pqload::RunLoad(o);
  std::cout << pqload::FormatReport(report);
  return report.errors == 0 ? 0 : 1;
}
