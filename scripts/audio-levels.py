#!/usr/bin/env python3
"""How loud things are in a recorded run.

usage: audio-levels.py RUN.wav PLAYS.json [--band HZ] [--a-weighted]
                       [--first SECONDS] [--plays FAMILY] [--repeat]

RUN.wav is what `karvoth --headless --record-audio` wrote (16-bit PCM), and
PLAYS.json the list of sounds that run played (`--audio-log`). The script
prints the level of the bed (the looping background track, measured in the
moments when no one-shot sound is sounding) and, for each family of one-shot
clips, the level of its plays: the peak and the loudest 20 ms in the first
quarter second after each start, and how far that stands above the bed.
Everything is in dBFS; with --band the same figures follow after a high-pass
at HZ, and with --a-weighted after the A-weighting curve (the ear's lower
sensitivity to low and very high sounds), which is closer to how loud a low
drone and a bright click sound next to each other.

For each weighting it also prints the level of the whole recording (or of
its first SECONDS with --first) and, for a stereo file, the correlation of
the left and right channels (1: the same signal, mono; 0: unrelated).
--plays FAMILY lists every play of that clip family: its time, loudest 20 ms,
how far over the bed, and its left-right balance in dB (positive: louder on
the left), which shows a sound moving across the stereo picture. --repeat
looks for the recording coming round again: the correlation of its loudness
envelope (100 ms steps) with itself shifted by 5 s up to half its length;
a loop of L seconds shows as a peak near 1 at lag L.
"""
import json
import math
import re
import statistics
import sys
import wave


def db(x):
    return 20.0 * math.log10(x) if x > 1e-9 else -180.0


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            sys.exit(f"{path}: only 16-bit PCM is read")
        rate, ch, n = w.getframerate(), w.getnchannels(), w.getnframes()
        raw = w.readframes(n)
    import array

    a = array.array("h")
    a.frombytes(raw)
    if sys.byteorder == "big":
        a.byteswap()
    chans = [[s / 32768.0 for s in a[c::ch]] for c in range(ch)]
    return rate, chans


def high_pass(x, rate, hz):
    # Two one-pole high-passes: -12 dB/octave below hz.
    k = math.exp(-2.0 * math.pi * hz / rate)
    for _ in range(2):
        y, px, py = [0.0] * len(x), 0.0, 0.0
        for i, s in enumerate(x):
            py = k * (py + s - px)
            px = s
            y[i] = py
        x = y
    return x


def a_weight(x, rate):
    """The A-weighting curve (IEC 61672) by the bilinear transform of its
    poles, as six first-order sections, scaled to 0 dB at 1 kHz."""
    k = 2.0 * rate
    # Pre-warped, so the poles land where the analogue curve has them.
    w = lambda hz: k * math.tan(math.pi * hz / rate)
    # (high-pass s/(s+p) or low-pass p/(s+p), pole p)
    sections = [(True, w(20.598997)), (True, w(20.598997)), (True, w(107.65265)),
                (True, w(737.86223)), (False, w(12194.217)), (False, w(12194.217))]
    coeffs = []
    for high, p in sections:
        a0, a1 = k + p, p - k
        b0, b1 = (k, -k) if high else (p, p)
        coeffs.append((b0 / a0, b1 / a0, a1 / a0))
    # Gain at 1 kHz of the cascade, to normalise.
    z = complex(math.cos(2 * math.pi * 1000 / rate), -math.sin(2 * math.pi * 1000 / rate))
    g = 1.0
    for b0, b1, a1 in coeffs:
        g *= abs((b0 + b1 * z) / (1 + a1 * z))
    for b0, b1, a1 in coeffs:
        y, px, py = [0.0] * len(x), 0.0, 0.0
        for i, v in enumerate(x):
            py = b0 * v + b1 * px - a1 * py
            px = v
            y[i] = py
        x = y
    return [v / g for v in x]


def family(clip):
    return re.sub(r"\d+$", "", clip)


def window_stats(chans, a, b, win):
    """Peak and the loudest RMS over windows of `win` frames within [a, b)."""
    peak, best = 0.0, 0.0
    for c in chans:
        seg = c[a:b]
        if seg:
            peak = max(peak, max(abs(s) for s in seg))
    for s in range(a, max(a + 1, b - win + 1), max(1, win // 2)):
        ms = sum(sum(v * v for v in c[s:s + win]) for c in chans) / (win * len(chans))
        best = max(best, ms)
    return peak, math.sqrt(best)


def level_and_correlation(chans, rate, first):
    n = len(chans[0]) if not first else min(len(chans[0]), int(first * rate))
    ms = sum(sum(v * v for v in c[:n]) for c in chans) / max(1, n * len(chans))
    line = f"level{'' if not first else f' (first {first:g} s)'}: RMS {db(math.sqrt(ms)):.1f} dBFS"
    if len(chans) == 2:
        l, r = chans[0][:n], chans[1][:n]
        ml, mr = sum(l) / n, sum(r) / n
        sl = sum((a - ml) ** 2 for a in l)
        sr = sum((b - mr) ** 2 for b in r)
        cov = sum((a - ml) * (b - mr) for a, b in zip(l, r))
        corr = cov / math.sqrt(sl * sr) if sl > 0 and sr > 0 else 1.0
        line += f", left/right correlation {corr:.3f}"
    print(line)


def repetition(chans, rate):
    step = int(0.1 * rate)
    env = []
    for s in range(0, len(chans[0]) - step, step):
        env.append(math.log10(1e-9 + sum(sum(v * v for v in c[s:s + step]) for c in chans)))
    n = len(env)
    if n < 120:
        print("repeat: the recording is too short to look for repeats (under 12 s)")
        return
    best, best_lag = -1.0, 0
    for lag in range(50, n // 2 + 1):
        a, b = env[:n - lag], env[lag:]
        ma, mb = sum(a) / len(a), sum(b) / len(b)
        sa = sum((x - ma) ** 2 for x in a)
        sb = sum((y - mb) ** 2 for y in b)
        if sa <= 0 or sb <= 0:
            continue
        c = sum((x - ma) * (y - mb) for x, y in zip(a, b)) / math.sqrt(sa * sb)
        if c > best:
            best, best_lag = c, lag
    print(f"repeat: strongest self-similarity {best:.3f} at a lag of {best_lag / 10:.1f} s "
          f"(lags 5 s to {n / 20:.0f} s)")


def list_plays(chans, rate, plays, fam, bed):
    print(f"plays of {fam}: time, loudest 20 ms, over bed, left-right balance")
    win = int(0.02 * rate)
    for p in plays:
        if family(p["clip"]) != fam:
            continue
        a = int(p["t"] * rate)
        b = min(len(chans[0]), a + int(0.25 * rate))
        if a >= b:
            continue
        _, rms = window_stats(chans, a, b, win)
        bal = ""
        if len(chans) == 2:
            el = sum(v * v for v in chans[0][a:b])
            er = sum(v * v for v in chans[1][a:b])
            bal = f"{10 * math.log10((el + 1e-12) / (er + 1e-12)):+.1f} dB"
        print(f"  {p['t']:8.2f} s {db(rms):8.1f} dBFS {db(rms) - db(bed):+7.1f} dB  {bal}")


def report(title, chans, rate, plays, default_len, first=None, listed=None):
    n = len(chans[0])
    # The first moments hold the start of the track (and a filter's settling).
    busy = [i < int(0.2 * rate) for i in range(n)]
    for p in plays:
        if p.get("loop"):
            continue
        a = int(p["t"] * rate)
        b = int((p["t"] + p.get("length", default_len) + 0.05) * rate)
        for i in range(max(0, a), min(n, b)):
            busy[i] = True
    bed_sq, bed_n, bed_peak = 0.0, 0, 0.0
    for i in range(n):
        if not busy[i]:
            for c in chans:
                bed_sq += c[i] * c[i]
                bed_peak = max(bed_peak, abs(c[i]))
            bed_n += len(chans)
    print(f"== {title}")
    if bed_n:
        bed = math.sqrt(bed_sq / bed_n)
        print(f"bed (background alone, {bed_n / len(chans) / rate:.1f} s): "
              f"RMS {db(bed):.1f} dBFS, peak {db(bed_peak):.1f} dBFS")
    else:
        bed = 0.0
        print("bed: no moment without a one-shot sound")
    fams = {}
    for p in plays:
        if p.get("loop"):
            continue
        a = int(p["t"] * rate)
        b = min(n, a + int(0.25 * rate))
        if a >= n:
            continue
        fams.setdefault(family(p["clip"]), []).append(window_stats(chans, a, b, int(0.02 * rate)))
    print(f"{'clips':<18}{'plays':>6}{'peak':>9}{'loudest 20ms':>14}{'over bed':>10}")
    for f in sorted(fams):
        peaks = [db(x[0]) for x in fams[f]]
        rms = [db(x[1]) for x in fams[f]]
        over = statistics.median(rms) - db(bed) if bed else float("nan")
        print(f"{f:<18}{len(peaks):>6}{statistics.median(peaks):>9.1f}"
              f"{statistics.median(rms):>14.1f}{over:>+10.1f}")
    level_and_correlation(chans, rate, first)
    if listed:
        list_plays(chans, rate, plays, listed, bed)


def main():
    args = sys.argv[1:]
    band = None
    weighted = "--a-weighted" in args
    if weighted:
        args.remove("--a-weighted")
    first = listed = None
    repeat = "--repeat" in args
    if repeat:
        args.remove("--repeat")
    if "--first" in args:
        i = args.index("--first")
        first = float(args[i + 1])
        del args[i:i + 2]
    if "--plays" in args:
        i = args.index("--plays")
        listed = args[i + 1]
        del args[i:i + 2]
    if "--band" in args:
        i = args.index("--band")
        band = float(args[i + 1])
        del args[i:i + 2]
    if len(args) != 2:
        sys.exit(__doc__)
    rate, chans = read_wav(args[0])
    with open(args[1]) as f:
        plays = json.load(f)
    print(f"{args[0]}: {len(chans[0]) / rate:.2f} s, {len(chans)} channels, {rate} Hz; "
          f"{len(plays)} plays (medians over each family's plays)")
    report("full band", chans, rate, plays, 1.0, first, listed)
    if band:
        report(f"above {band:g} Hz", [high_pass(c, rate, band) for c in chans], rate, plays, 1.0,
               first, listed)
    if weighted:
        report("A-weighted", [a_weight(c, rate) for c in chans], rate, plays, 1.0, first, listed)
    if repeat:
        repetition(chans, rate)


if __name__ == "__main__":
    main()
