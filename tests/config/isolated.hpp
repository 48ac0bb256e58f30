/*
 * Gives each test a fresh temporary folder and restores the process state afterwards. SetUp
 * records the working folder and the old values of HOME, XDG_DATA_HOME and LUM_LOG. It then moves
 * into dir_/work, points the variables into dir_, reinitialises logging and sends log records into
 * log_. TearDown reverses these steps, so each test starts with an empty log_ and an empty data
 * folder.
 */
#pragma once
// A test that runs in a fresh working folder with its own HOME and XDG data folder,
// and captures the log records.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "src/util/log.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum::test {

class Isolated : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::create_directories(dir_ / "work");
    std::filesystem::current_path(dir_ / "work");
    for (const char* name : {"HOME", "XDG_DATA_HOME", "LUM_LOG"}) {
      const char* v = std::getenv(name);
      // An unset variable is stored as nullopt, so TearDown unsets it again instead of setting it
      // to an empty string.
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    setenv("HOME", (dir_ / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ / "xdg").c_str(), 1);
    setenv("LUM_LOG", "info", 1);
    log::init_logging();
    log::set_capture(&log_);
  }
  void TearDown() override {
    // Capture is detached before anything else in TearDown, so no record reaches log_ once the
    // test body has finished.
    log::set_capture(nullptr);
    std::filesystem::current_path(old_cwd_);
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    log::init_logging();
  }
  // Built from the same XDG_DATA_HOME set in SetUp, so tests can check where code writes its data
  // without reading the environment.
  std::filesystem::path data_dir() const { return dir_ / "xdg" / "Lumatrope" / "data"; }

  TempDir dir_;
  std::string log_;

 private:
  std::filesystem::path old_cwd_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace lum::test
