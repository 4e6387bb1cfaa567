#!/usr/bin/env python3
"""How loud things are in a recorded run.

usage: audio-levels.py RUN.wav PLAYS.json [--band HZ] [--a-weighted]
                       [--first SECONDS] [--plays FAMILY] [--window SECONDS]
                       [--bed BED.wav] [--repeat]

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
how far over the bed, and the left-right balance of that loudest 20 ms in dB
(positive: louder on the left), which shows a sound moving across the stereo
picture; where the list of plays says so, also how far from the listener the
sound was and its bearing (0 ahead, +90 right, -90 left, 180 behind).
--window SECONDS sets how long after each start is measured (default 0.25;
a breath swells for a second).

--bed BED.wav gives the same run recorded without the sounds being measured
(the same level and script with the watcher taken out, say): the mixer is
deterministic, so RUN minus BED is those sounds alone. The bed's level then
comes from BED (a run busy with one-shots has few quiet moments to measure
it in), and --plays adds each play's own loudest 20 ms over the bed and its
own balance, free of the bed's part in the mix. --repeat
looks for the recording coming round again: the correlation of its loudness
envelope (100 ms steps, above 300 Hz, less its 3 s moving average, so that
a drone's slow beat or swell does not count) with itself shifted by 5 s up
to half its length; a loop of L seconds shows as a peak near 1 at lag L.
"""
import array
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
    a = array.array("h")
    a.frombytes(raw)
    if sys.byteorder == "big":
        a.byteswap()
    chans = [array.array("d", (s / 32768.0 for s in a[c::ch])) for c in range(ch)]
    return rate, chans


def high_pass(x, rate, hz):
    # Two one-pole high-passes: -12 dB/octave below hz.
    k = math.exp(-2.0 * math.pi * hz / rate)
    for _ in range(2):
        y, px, py = array.array("d", bytes(8 * len(x))), 0.0, 0.0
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
        y, px, py = array.array("d", bytes(8 * len(x))), 0.0, 0.0
        for i, v in enumerate(x):
            py = b0 * v + b1 * px - a1 * py
            px = v
            y[i] = py
        x = y
    return array.array("d", (v / g for v in x))


def family(clip):
    return re.sub(r"\d+$", "", clip)


def window_stats(chans, a, b, win):
    """Peak, the loudest RMS over windows of `win` frames within [a, b), and
    where that window starts."""
    peak, best, at = 0.0, 0.0, a
    for c in chans:
        seg = c[a:b]
        if seg:
            peak = max(peak, max(abs(s) for s in seg))
    for s in range(a, max(a + 1, b - win + 1), max(1, win // 2)):
        ms = sum(sum(v * v for v in c[s:s + win]) for c in chans) / (win * len(chans))
        if ms > best:
            best, at = ms, s
    return peak, math.sqrt(best), at


def balance(chans, a, b):
    """Left over right in dB over [a, b) of a stereo pair ("" for mono)."""
    if len(chans) != 2:
        return ""
    el = sum(v * v for v in chans[0][a:b])
    er = sum(v * v for v in chans[1][a:b])
    d = 10 * math.log10((el + 1e-12) / (er + 1e-12))
    # Past 40 dB one side is silent for any ear: say which.
    return "left only" if d > 40 else "right only" if d < -40 else f"{d:+.1f} dB"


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
    # What is heard coming round is what stands out: events, textures. So the
    # envelope is taken above 300 Hz (a drone's slow beat is not a repeat)
    # and less its 3 s moving average (nor is a slow swell).
    step = int(0.1 * rate)
    high = [high_pass(c, rate, 300.0) for c in chans]
    env = []
    for s in range(0, len(high[0]) - step, step):
        env.append(math.log10(1e-12 + sum(sum(v * v for v in c[s:s + step]) for c in high)))
    k = 30
    run = [0.0]
    for v in env:
        run.append(run[-1] + v)
    env = [env[i] - (run[i + k // 2] - run[i - k // 2]) / k for i in range(k // 2, len(env) - k // 2)]
    n = len(env)
    if n < 120:
        print("repeat: the recording is too short to look for repeats (under 15 s)")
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
          f"(lags 5 s to {n / 20:.0f} s; envelope above 300 Hz, less its 3 s average)")


def list_plays(chans, rate, plays, fam, bed, window, own=None):
    """Each play of `fam`. `own` is the run minus its bed recording: the
    measured sounds alone."""
    where = any("distance" in p for p in plays if family(p["clip"]) == fam)
    head = f"plays of {fam}: time,{' distance, bearing,' if where else ''} loudest 20 ms, " \
           "over bed, left-right balance"
    if own:
        head += "; alone: over bed, left-right balance"
    print(head)
    win = int(0.02 * rate)
    for p in plays:
        if family(p["clip"]) != fam:
            continue
        a = int(p["t"] * rate)
        b = min(len(chans[0]), a + int(window * rate))
        if a >= b:
            continue
        _, rms, at = window_stats(chans, a, b, win)
        line = f"  {p['t']:8.2f} s"
        if where:
            line += f" {p.get('distance', float('nan')):6.1f} u {p.get('bearing', float('nan')):+7.1f}°"
        line += f" {db(rms):8.1f} dBFS {db(rms) - db(bed):+7.1f} dB  {balance(chans, at, at + win):>8}"
        if own:
            _, orms, oat = window_stats(own, a, b, win)
            line += f"   {db(orms) - db(bed):+7.1f} dB  {balance(own, oat, oat + win):>8}"
        print(line)


def report(title, chans, rate, plays, default_len, first=None, listed=None, window=0.25,
           bed_chans=None):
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
    if bed_chans:  # a recording of the bed alone: all of it (after the start)
        busy = [i < int(0.2 * rate) for i in range(min(n, len(bed_chans[0])))]
    source = bed_chans or chans
    for i in range(len(busy)):
        if not busy[i]:
            for c in source:
                bed_sq += c[i] * c[i]
                bed_peak = max(bed_peak, abs(c[i]))
            bed_n += len(source)
    print(f"== {title}")
    if bed_n:
        bed = math.sqrt(bed_sq / bed_n)
        print(f"bed ({'its own recording' if bed_chans else 'background alone'}, "
              f"{bed_n / len(source) / rate:.1f} s): "
              f"RMS {db(bed):.1f} dBFS, peak {db(bed_peak):.1f} dBFS")
    else:
        bed = 0.0
        print("bed: no moment without a one-shot sound")
    fams = {}
    for p in plays:
        if p.get("loop"):
            continue
        a = int(p["t"] * rate)
        b = min(n, a + int(window * rate))
        if a >= n:
            continue
        fams.setdefault(family(p["clip"]), []).append(
            window_stats(chans, a, b, int(0.02 * rate))[:2])
    print(f"{'clips':<18}{'plays':>6}{'peak':>9}{'loudest 20ms':>14}{'over bed':>10}")
    for f in sorted(fams):
        peaks = [db(x[0]) for x in fams[f]]
        rms = [db(x[1]) for x in fams[f]]
        over = statistics.median(rms) - db(bed) if bed else float("nan")
        print(f"{f:<18}{len(peaks):>6}{statistics.median(peaks):>9.1f}"
              f"{statistics.median(rms):>14.1f}{over:>+10.1f}")
    level_and_correlation(chans, rate, first)
    if listed:
        own = None
        if bed_chans:
            m = min(n, len(bed_chans[0]))
            own = [array.array("d", (x - y for x, y in zip(c[:m], bc[:m])))
                   for c, bc in zip(chans, bed_chans)]
        list_plays(chans, rate, plays, listed, bed, window, own)


def main():
    args = sys.argv[1:]

    def flag(name):
        if name in args:
            args.remove(name)
            return True
        return False

    def option(name, kind):
        if name not in args:
            return None
        i = args.index(name)
        if i + 1 >= len(args):
            sys.exit(f"{name} needs a value\n{__doc__}")
        try:
            value = kind(args[i + 1])
        except ValueError:
            sys.exit(f"{name}: '{args[i + 1]}' is not a valid value")
        del args[i:i + 2]
        return value

    weighted = flag("--a-weighted")
    repeat = flag("--repeat")
    first = option("--first", float)
    listed = option("--plays", str)
    band = option("--band", float)
    window = option("--window", float) or 0.25
    bed_path = option("--bed", str)
    if len(args) != 2:
        sys.exit(__doc__)
    rate, chans = read_wav(args[0])
    bed = None
    if bed_path:
        bed_rate, bed = read_wav(bed_path)
        if bed_rate != rate or len(bed) != len(chans):
            sys.exit(f"{bed_path}: not of the same rate and channels as {args[0]}")
    with open(args[1]) as f:
        plays = json.load(f)
    print(f"{args[0]}: {len(chans[0]) / rate:.2f} s, {len(chans)} channels, {rate} Hz; "
          f"{len(plays)} plays (medians over each family's plays)")
    report("full band", chans, rate, plays, 1.0, first, listed, window, bed)
    if band:
        hp = lambda cs: cs and [high_pass(c, rate, band) for c in cs]
        report(f"above {band:g} Hz", hp(chans), rate, plays, 1.0, first, listed, window, hp(bed))
    if weighted:
        aw = lambda cs: cs and [a_weight(c, rate) for c in cs]
        report("A-weighted", aw(chans), rate, plays, 1.0, first, listed, window, aw(bed))
    if repeat:
        repetition(chans, rate)


if __name__ == "__main__":
    main()
