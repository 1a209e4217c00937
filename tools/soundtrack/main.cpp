// Renders the built-in soundtrack from its score and writes it as an MP3 file.
// Usage: soundtrack_synth OUTPUT.mp3
#include <cstdio>
#include <string>
#include <vector>

#include "tools/soundtrack/effects.h"
#include "tools/soundtrack/encode.h"
#include "tools/soundtrack/master.h"
#include "tools/soundtrack/mix.h"
#include "tools/soundtrack/score.h"
#include "tools/soundtrack/timing.h"

using namespace soundtrack;

namespace {

// Written beside the target and renamed, so a failed run never leaves half a file.
bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::string part = path + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = std::rename(part.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(part.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.mp3\n", argv[0]);
    return 2;
  }
  std::vector<unsigned char> mp3;
  {
    Mix mix(kMusicFrames);
    writeScore(mix);
    applyEcho(mix);
    applyReverb(mix);
    applyDucking(mix);
    Master master = masterMix(mix, -14.0, 0.7f, masterLevel);
    std::fprintf(stderr, "soundtrack: %.2f LUFS, peak %.3f\n", master.loudness_lufs,
                 static_cast<double>(master.peak));
    std::string error;
    // The encoder delays its input, so it is fed from that many samples into the music.
    if (!encodeMp3(master.left.data() + kCodecDelay, master.right.data() + kCodecDelay,
                   kInputFrames, mp3, error)) {
      std::fprintf(stderr, "soundtrack: %s\n", error.c_str());
      return 1;
    }
  }
  if (!writeFile(argv[1], mp3)) {
    std::fprintf(stderr, "soundtrack: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
