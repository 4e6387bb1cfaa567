/*
 * Reads 16-bit PCM WAV data with one or two channels and converts it to mono at a chosen rate.
 * ReadWavFile loads a whole file under a size cap and passes it to ParseWav, which walks the
 * chunks up to the first data chunk; ToMono works on the result. Failures return false through
 * Fail, with text if the caller gave a place for it, and out may by then already hold the channels
 * and rate of the format chunk.
 */
#include "engine/audio/WavFile.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace karvoth {

namespace {
// Builds the little-endian value byte by byte, so neither alignment nor the host's byte order
// matters. Each byte is widened before its shift, as a high byte shifted by 24 would not fit a
// signed int. The bytes 80 BB 00 00 give 48000.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}
}  // namespace

bool ParseWav(const std::vector<uint8_t>& b, WavData& out, std::string* error,
              const std::string& what) {
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
        return Fail(error, what + " is not a RIFF/WAVE file");
    bool haveFormat = false;
    int format = 0, bits = 0;
    size_t at = 12;
    // Requires a complete 8-byte chunk header, which also keeps the subtraction b.size() - body
    // below from wrapping.
    while (at + 8 <= b.size()) {
        const std::string id(b.begin() + static_cast<std::ptrdiff_t>(at),
                             b.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const size_t size = U32(&b[at + 4]);
        const size_t body = at + 8;
        // Compares with the bytes remaining instead of adding size to body, a sum that could
        // overflow where size_t is 32 bits.
        if (size > b.size() - body) {
            // A data chunk cut short (a recording that was stopped) keeps
            // what is there; any other chunk must be whole.
            if (id != "data") return Fail(error, what + ": chunk '" + id + "' runs past the end");
        }
        const size_t len = std::min(size, b.size() - body);
        if (id == "fmt ") {
            // The last field read is the bit depth at offsets 14 and 15, so 16 bytes are enough.
            if (len < 16) return Fail(error, what + ": format chunk too short");
            format = U16(&b[body]);
            out.channels = U16(&b[body + 2]);
            out.frequency = static_cast<int>(U32(&b[body + 4]));
            bits = U16(&b[body + 14]);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) return Fail(error, what + ": data before the format chunk");
            if (format != 1 || bits != 16)
                return Fail(error, what + ": only 16-bit PCM is read (format " +
                                       std::to_string(format) + ", " + std::to_string(bits) +
                                       " bits)");
            if (out.channels < 1 || out.channels > 2)
                return Fail(error, what + ": " + std::to_string(out.channels) +
                                       " channels (1 or 2 are read)");
            if (out.frequency < 8000 || out.frequency > 192000)
                return Fail(error, what + ": sample rate " + std::to_string(out.frequency) +
                                       " Hz is outside 8000..192000");
            // Only whole frames are kept: 10 bytes of stereo make 2 frames, or 4 samples, and the
            // last 2 bytes are ignored.
            const size_t frames = len / (2u * static_cast<size_t>(out.channels));
            out.samples.resize(frames * static_cast<size_t>(out.channels));
            for (size_t i = 0; i < out.samples.size(); ++i)
                out.samples[i] = static_cast<int16_t>(U16(&b[body + 2 * i]));
            return true;
        }
        // Unknown chunks are skipped this way too. A 5-byte chunk whose body starts at 20 puts the
        // next header at 26.
        at = body + len + (len & 1);  // chunks are padded to even sizes
    }
    return Fail(error, what + " has no data chunk");
}

bool ReadWavFile(const std::string& path, WavData& out, std::string* error, size_t maxBytes) {
    // Opening at the end makes tellg report the file's size, which is checked before any memory is
    // allocated for it.
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) return Fail(error, "cannot open " + path);
    const auto size = static_cast<size_t>(f.tellg());
    if (size > maxBytes)
        return Fail(error, path + " is " + std::to_string(size >> 20) + " MB; at most " +
                               std::to_string(maxBytes >> 20) + " MB is read");
    f.seekg(0);
    std::vector<uint8_t> bytes(size);
    f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (!f) return Fail(error, "cannot read " + path);
    return ParseWav(bytes, out, error, path);
}

std::vector<int16_t> ToMono(const WavData& wav, int frequency) {
    // At least 1, so a WavData without channels does not cause a division by zero.
    const size_t ch = static_cast<size_t>(std::max(1, wav.channels));
    const size_t frames = wav.samples.size() / ch;
    std::vector<float> mono(frames);
    for (size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (size_t c = 0; c < ch; ++c) sum += wav.samples[i * ch + c];
        // The average of 16-bit values stays in the 16-bit range, so the plain copy below needs no
        // clamp.
        mono[i] = sum / static_cast<float>(ch);
    }
    // No frames must also leave here, since frames - 1 further down is unsigned and would wrap.
    if (wav.frequency == frequency || frames == 0) {
        std::vector<int16_t> out(frames);
        for (size_t i = 0; i < frames; ++i) out[i] = static_cast<int16_t>(std::lround(mono[i]));
        return out;
    }
    const double step = double(wav.frequency) / frequency;
    // Counts the output positions that fall on or before the last input frame. Going from 24000 to
    // 48000 Hz with 4 frames, step is 0.5 and n is 3 / 0.5 + 1 = 7, for positions 0 to 3.
    const auto n = static_cast<size_t>(std::floor((frames - 1) / step)) + 1;
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        const double pos = i * step;
        const auto k = static_cast<size_t>(pos);
        const double f = pos - k;
        // At the last frame there is no right neighbour, so the frame is paired with itself. In
        // between the value is linear: position 1.5 between 100 and 200 gives 150.
        const float a = mono[k], b = mono[std::min(k + 1, frames - 1)];
        out[i] = static_cast<int16_t>(std::lround(std::clamp(a + (b - a) * f, -32768.0, 32767.0)));
    }
    return out;
}

}  // namespace karvoth
