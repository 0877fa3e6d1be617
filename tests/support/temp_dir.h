/*
 * Gives a running test a folder under the system's temporary directory and ties its life to one
 * object. The constructor creates it, file() fills it and the destructor removes it, so paths
 * handed out are good for as long as the object lives.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace quillon::sim {

// A folder of its own for one test, removed with everything in it afterwards.
class TempDir {
  public:
    TempDir() {
        // Null outside a running test, so a TempDir must be created inside one.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("quillon-upload-") + test->test_suite_name() + "-" +
                           test->name() + "-" + std::to_string(std::random_device{}());
        // Parameterized tests have slashes in their names, which would otherwise make nested
        // folders, and the destructor would remove just the innermost.
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // Takes the error instead of an exception, which must not leave a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name, const std::vector<unsigned char>& bytes) const {
        const std::filesystem::path where = path_ / name;
        std::ofstream out(where, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        EXPECT_TRUE(out.good()) << where;
        return where.string();
    }
    std::string path(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace quillon::sim
