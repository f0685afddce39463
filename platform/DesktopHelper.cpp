#include "platform/DesktopHelper.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/Log.h"

extern char** environ;

namespace pq {

namespace {

constexpr const char* kIdentityFile = "device-id";
// How long OpenUrl waits to hear whether xdg-open handed the page to a browser.
constexpr int kBrowserCheckMs = 1500;
constexpr std::size_t kIdentityHexChars = 32;  // 128 bits

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool IsIdentity(const std::string& text) {
  if (text.size() != kIdentityHexChars) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string NewIdentity() {
  std::array<unsigned char, kIdentityHexChars / 2> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("no random bytes for the device identity: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  static const char* kHex = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

std::optional<std::string> ReadIdentity(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string text;
  std::getline(in, text);
  if (!IsIdentity(text)) return std::nullopt;
  return text;
}

}  // namespace

DesktopHelper& DesktopHelper::Instance() {
  static DesktopHelper instance;
  return instance;
}

DesktopHelper::~DesktopHelper() { JoinThreads(); }

void DesktopHelper::Configure(DesktopHelperSettings settings) {
  JoinThreads();
  std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
  // A fresh library: nothing of an earlier configuration is kept.
  referrerCallback_ = nullptr;
  memoryIdentity_.clear();
  initialised_ = false;
  debug_ = false;
  statisticsKey_.clear();
  statisticsToken_.reset();
  stats_ = {};
  urlsAsked_.clear();
}

// ---------------------------------------------------------------- main helper

void DesktopHelper::Init(bool isDebug, std::optional<std::int32_t>) {
  initialised_ = true;
  debug_ = isDebug;
}

void DesktopHelper::InitStatistics(const std::string& key) { statisticsKey_ = key; }
void DesktopHelper::SetToken(const std::string& token) { statisticsToken_ = token; }
std::string DesktopHelper::GetToken() const { return statisticsToken_.value_or(""); }
bool DesktopHelper::GetHasToken() const { return statisticsToken_.has_value() && !statisticsToken_->empty(); }
void DesktopHelper::UpdateLevel(std::int32_t level) { stats_.lastLevel = level; }
void DesktopHelper::UpdateLuckWheel() { ++stats_.luckWheel; }
void DesktopHelper::WatchAdVideo() { ++stats_.adVideos; }

// ---------------------------------------------------------------- install referrer

void DesktopHelper::SetReferrerCallback(std::function<void(const std::string&)> callback) {
  std::lock_guard lock(mutex_);
  referrerCallback_ = std::move(callback);
}

void DesktopHelper::StartReferrer() {
  std::string referrer = settings_.installReferrer;
  if (referrer.empty()) return;  // nothing to hand over: the query stays unanswered, as on a phone without one
  RunOnThread([this, referrer] {
    std::function<void(const std::string&)> callback;
    {
      std::lock_guard lock(mutex_);
      callback = referrerCallback_;
    }
    if (callback) callback(referrer);
  });
}

// ---------------------------------------------------------------- device identity

std::string DesktopHelper::DeviceIdentity() {
  std::string id;
  if (settings_.dataDir.empty()) {
    if (memoryIdentity_.empty()) memoryIdentity_ = NewIdentity();
    id = memoryIdentity_;
  } else {
    std::filesystem::path file = settings_.dataDir / kIdentityFile;
    if (auto stored = ReadIdentity(file)) {
      id = *stored;
    } else {
      std::error_code ec;
      std::filesystem::create_directories(settings_.dataDir, ec);
      // Written aside and linked into place, so two starts racing on one data directory
      // agree on the first identity and nobody ever reads half a file.
      std::string fresh = NewIdentity();
      std::filesystem::path temp = file;
      temp += ".tmp-" + std::to_string(::getpid());
      {
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) throw std::runtime_error("cannot write " + temp.string() + ": " + std::strerror(errno));
        std::string line = fresh + "\n";
        bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
        if (!written) {
          std::filesystem::remove(temp, ec);
          throw std::runtime_error("cannot write " + temp.string());
        }
      }
      bool placed = ::link(temp.c_str(), file.c_str()) == 0;
      int error = placed ? 0 : errno;
      // A file that is there but holds no identity (damaged) is replaced; one that another
      // start has just written is kept.
      if (!placed && error == EEXIST && !ReadIdentity(file)) {
        placed = ::rename(temp.c_str(), file.c_str()) == 0;
        error = placed ? 0 : errno;
      }
      std::filesystem::remove(temp, ec);
      if (!placed && error != EEXIST)
        throw std::runtime_error("cannot keep the device identity in " + file.string() + ": " + std::strerror(error));
      auto kept = ReadIdentity(file);
      if (!kept) throw std::runtime_error(file.string() + " does not hold a device identity");
      id = *kept;
    }
  }
  return "\"" + id + "\"";
}

// ---------------------------------------------------------------- device language

std::optional<std::string> DesktopHelper::Env(const char* name) const {
  if (settings_.environment) return settings_.environment(name);
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> DesktopHelper::DeviceLanguage() const {
  // The POSIX order: LC_ALL overrides LC_MESSAGES, which overrides LANG.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = Env(name);
    if (value && !value->empty()) return LanguageOfLocale(*value);
  }
  return std::nullopt;
}

std::optional<std::string> DesktopHelper::LanguageOfLocale(const std::string& locale) {
  // language[_territory][.codeset][@modifier]
  std::string name = locale.substr(0, locale.find_first_of(".@"));
  std::string language = Lower(name.substr(0, name.find_first_of("_-")));
  if (language.empty() || language == "c" || language == "posix") return std::nullopt;
  for (char c : language)
    if (!std::isalpha(static_cast<unsigned char>(c))) return std::nullopt;
  if (language != "zh") return language;
  std::size_t sep = name.find_first_of("_-");
  std::string territory = sep == std::string::npos ? "" : Upper(name.substr(sep + 1));
  if (territory == "TW" || territory == "HK" || territory == "MO" || territory == "HANT") return "tc";
  return "zh";
}

// ---------------------------------------------------------------- login and pictures

void DesktopHelper::Login(std::int32_t type, std::function<void(std::int32_t)> fail) {
  RunOnThread([type, fail] {
    if (fail) fail(type);
  });
}

void DesktopHelper::OpenGallery(std::function<void()> cancel) {
  RunOnThread([cancel] {
    if (cancel) cancel();
  });
}

// ---------------------------------------------------------------- browser

bool DesktopHelper::OpenUrl(const std::string& url) {
  urlsAsked_.push_back(url);
  if (!settings_.openUrls) return false;
  std::string lower = Lower(url.substr(0, 8));
  if (lower.rfind("https://", 0) != 0 && lower.rfind("http://", 0) != 0) return false;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The browser's chatter must not reach standard output, which may be the automation channel.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    engine::Log::Warning("no browser opened: xdg-open could not be started");
    return false;
  }
  // xdg-open ends at once when it has handed the page over, and fails at once when no browser
  // on this machine would start (a bare X display, a browser that refuses to run as root): then
  // the caller hears so now, rather than waiting for a page that never shows. One that is still
  // running after a moment is the browser itself, kept in the foreground as its first window.
  int status = 0;
  for (int waited = 0; waited < kBrowserCheckMs; waited += 20) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
      engine::Log::Warning("no browser opened: xdg-open found none that would start (exit " +
                           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
      return false;
    }
    if (done < 0 && errno != EINTR) return true;
    ::usleep(20 * 1000);
  }
  RunOnThread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  });
  return true;
}

// ---------------------------------------------------------------- threads

void DesktopHelper::RunOnThread(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  threads_.emplace_back(std::move(work));
}

void DesktopHelper::JoinThreads() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& t : threads)
    if (t.joinable()) t.join();
}

}  // namespace pq
