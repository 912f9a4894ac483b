#pragma once
// Small fixtures shared by the tests: a temporary folder that removes itself and generated
// input files with a known seed.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

// A fresh folder below the build's test folder (or the system's), removed with everything in it.
class TempDir {
public:
  TempDir() {
    const char* base = std::getenv("TOVRAST_TEST_TMP");
    fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    std::string tmpl = (root / "t-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
      throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    openUp(path_);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  // The path of NAME inside the folder, as the program's text form.
  std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
  // Gives the owner full rights on DIR and every folder below it, so that folders a test closed
  // (mode 0 or without search rights) can be emptied even by a process without the capabilities
  // that would let root ignore modes. Links are not followed.
  static void openUp(const fs::path& dir) {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec))
        openUp(it->path());
  }

  fs::path path_;
};

// Bytes 0..size-1 of a pseudo-random stream with the given seed.
inline std::vector<unsigned char> makeBytes(std::size_t size, std::uint32_t seed = 1) {
  std::vector<unsigned char> bytes(size);
  std::mt19937 gen(seed);
  for (auto& b : bytes)
    b = static_cast<unsigned char>(gen() & 0xFF);
  return bytes;
}

inline void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

inline void writeFile(const std::string& path, const std::string& text) {
  writeFile(path, std::vector<unsigned char>(text.begin(), text.end()));
}

inline std::vector<unsigned char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets (or with nullopt removes) an environment variable and puts the old value back afterwards.
class EnvVar {
public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name))
      old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

private:
  std::string name_;
  std::optional<std::string> old_;
};

} // namespace testsupport
