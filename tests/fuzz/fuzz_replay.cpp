// Replays inputs through a fuzz target's LLVMFuzzerTestOneInput without libFuzzer, so that every
// build runs the committed seeds and every finding as an ordinary test (under the sanitizers in
// the sanitizer build). Each argument is a file or a folder of files; a target aborts on a
// fault, which fails the test.
//   fuzz_replay_<target> PATH...

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

namespace {

bool Replay(const std::filesystem::path& File) {
  std::ifstream In(File, std::ios::binary);
  if (!In) {
    std::fprintf(stderr, "cannot read %s\n", File.string().c_str());
    return false;
  }
  const std::vector<char> Bytes{std::istreambuf_iterator<char>(In),
                                std::istreambuf_iterator<char>()};
  std::printf("%s (%zu bytes)\n", File.string().c_str(), Bytes.size());
  std::fflush(stdout);
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size());
  return true;
}

} // namespace

int main(int Argc, char** Argv) {
  int Replayed = 0;
  bool Ok = true;
  for (int I = 1; I < Argc; ++I) {
    const std::filesystem::path Path(Argv[I]);
    std::error_code Err;
    if (std::filesystem::is_directory(Path, Err)) {
      for (const auto& Entry : std::filesystem::directory_iterator(Path, Err))
        if (Entry.is_regular_file()) {
          Ok = Replay(Entry.path()) && Ok;
          ++Replayed;
        }
    } else if (std::filesystem::exists(Path, Err)) {
      Ok = Replay(Path) && Ok;
      ++Replayed;
    }
  }
  if (Replayed == 0) {
    std::fprintf(stderr, "no input to replay\n");
    return 1;
  }
  return Ok ? 0 : 1;
}
