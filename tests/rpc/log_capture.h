// Test helper: sends liblog's lines to a fresh temporary folder for the life of the
// object and reads them back.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rpc/log.h"

class LogCapture {
 public:
  // Every level, file output only, one file per day.
  LogCapture() {
    char pattern[] = "/tmp/rpc_log_capture_XXXXXX";
    if (mkdtemp(pattern) != nullptr) dir_ = pattern;
    liblog_SetDirectory(dir_.c_str());
    liblog_SetFilePrefix("capture");
    liblog_SetFlags(LIBLOG_TRACE | LIBLOG_OPT_FILE | LIBLOG_OPT_PER_DAY | LIBLOG_OPT_TIME_SEC |
                    LIBLOG_OPT_NO_CLEANUP);
    liblog_SetLevel(LIBLOG_DEBUG);
  }
  ~LogCapture() {
    liblog_Flush();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Everything written so far, all files of the folder in name order.
  std::string text() const {
    liblog_Flush();
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, ec)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::string all;
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::ostringstream out;
      out << in.rdbuf();
      all += out.str();
    }
    return all;
  }

  bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }

  // Forgets what was written so far.
  void clear() {
    liblog_Flush();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, ec)) {
      std::filesystem::remove(entry.path(), ec);
    }
  }

 private:
  std::string dir_;
};
