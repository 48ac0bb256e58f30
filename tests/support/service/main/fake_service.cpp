// The fake web service as a program, for black-box tests of lumo:
//   fake_service [--root DIR] [--log FILE] [--session VALUE] [--login USER PASSWORD]
// DIR holds shader records (*.json, one record object each) and media files in DIR/media/.
// Prints the port it listens on (127.0.0.1) as one line, then serves until SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/service/fake_service.hpp"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  // Blocked before the server's threads start, so that only sigwait takes them.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  fs::path root, log;
  std::string session;
  std::string user, password;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "fake_service: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--root") root = next();
    else if (a == "--log") log = next();
    else if (a == "--session") session = next();
    else if (a == "--login") {
      user = next();
      password = next();
    } else {
      std::fprintf(stderr, "fake_service: unknown argument %s\n", a.c_str());
      return 2;
    }
  }

  lum::test::FakeService service;
  if (!log.empty()) service.set_log_file(log);
  if (!session.empty()) service.set_session(session);
  if (!user.empty()) service.set_login(user, password);
  if (!root.empty()) {
    service.add_shader_folder(root);
    std::error_code ec;
    if (fs::is_directory(root / "media", ec)) {
      for (const auto& e : fs::directory_iterator(root / "media")) {
        std::ifstream f(e.path(), std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        service.add_media(e.path().filename().string(), s.str());
      }
    }
  }
  std::printf("%d\n", service.port());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  return 0;
}
