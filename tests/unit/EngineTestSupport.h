// Helpers shared by the engine tests: an Engine per test with a quiet console.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"

namespace pqtest {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::SetConsoleEnabled(false);
    // Keeps only error lines, so a test can check that a failure was reported while the console
    // stays quiet.
    logSink_ = engine::Log::AddSink([this](engine::LogLevel level, std::string_view line) {
      if (level == engine::LogLevel::Error) errors.emplace_back(line);
    });
    engine::EngineOptions options;
    options.seed = 42;
    engine_ = std::make_unique<engine::Engine>(options);
  }
  void TearDown() override {
    // The engine is destroyed while the sink is still attached, so errors logged during its
    // teardown are collected too. The sink captures this fixture and must be removed before the
    // fixture goes.
    engine_.reset();
    engine::Log::RemoveSink(logSink_);
    engine::Log::SetConsoleEnabled(true);
  }
  engine::Engine& E() { return *engine_; }
  // Each frame advances by exactly one fixed step, so results do not depend on real time.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_->Step(engine_->fixedStep());
  }

  std::vector<std::string> errors;
  std::unique_ptr<engine::Engine> engine_;
  int logSink_ = 0;
};

}  // namespace pqtest
