// Frame time of Level1 in the browser build (headless Chromium, SwiftShader)
// against the native game on the same machine (Mesa's llvmpipe through SDL's
// offscreen driver), one after the other in one run:
//   node bench/web/frame-time.mjs [SECONDS] [WIDTHxHEIGHT] [QUALITY]
// Needs bash scripts/web.sh --build and bash scripts/build.sh first.
// Prints, for each, frames a second and the mean milliseconds a frame over
// the measured stretch (after a few seconds of warm-up), and the load average.
import os from 'node:os';
import * as t from '../../tests/web/support.mjs';

const seconds = Number(process.argv[2] || 10);
const [width, height] = (process.argv[3] || '1280x720').split('x').map(Number);
const quality = process.argv[4] || '1';
const warmup = 3;

async function browserRun() {
  const ctx = await t.startBrowser();
  try {
    const { page } = await t.openGame(ctx, `?scene=Level1&quality=${quality}&seed=7`, { width, height });
    await t.sleep(warmup * 1000);
    await t.state(page);  // resets the page's own frame timings
    // Animation frames the page got, counted in the page itself.
    const frames = await page.evaluate((ms) => new Promise((resolve) => {
      let n = 0;
      const end = performance.now() + ms;
      const tick = () => { ++n; if (performance.now() < end) requestAnimationFrame(tick); else resolve(n); };
      requestAnimationFrame(tick);
    }), seconds * 1000);
    const s = await t.state(page);
    return { fps: frames / seconds, msPerFrame: (seconds * 1000) / frames, gameFrameMs: s.frameMsMean };
  } finally {
    await ctx.close();
  }
}

async function nativeRun() {
  const game = t.nativeProgram('apps/karvoth/karvoth');
  const p = t.startProcess(game, ['--scene', 'Level1', '--width', String(width), '--height', String(height),
    '--quality', quality, '--seed', '7', '--in-memory-settings', '--seconds', String(warmup + seconds + 6)], 'native');
  await p.exited;
  const lines = p.output().split('\n').filter((l) => /fps, draw/.test(l));
  if (!lines.length) throw new Error('the native run printed no frame times:\n' + p.output());
  // The first line holds the warm-up; take the others.
  const used = lines.length > 1 ? lines.slice(1) : lines;
  const fps = used.map((l) => Number(l.match(/([\d.]+) fps/)[1]));
  const draw = used.map((l) => Number(l.match(/draw ([\d.]+) ms mean/)[1]));
  const mean = (a) => a.reduce((x, y) => x + y, 0) / a.length;
  return { fps: mean(fps), msPerFrame: 1000 / mean(fps), drawMs: mean(draw) };
}

process.env.SDL_VIDEODRIVER = 'offscreen';
process.env.KARVOTH_FRAME_TIMES = '1';
process.env.KARVOTH_NO_VSYNC = '1';
const load = () => os.loadavg().map((x) => x.toFixed(2)).join(' ');
console.log(`Level1 at ${width}x${height}, quality ${quality}, ${seconds} s measured; load ${load()}`);
const web = await browserRun();
console.log(`browser (SwiftShader): ${web.fps.toFixed(1)} fps, ${web.msPerFrame.toFixed(1)} ms a frame` +
  ` (the game's own work ${web.gameFrameMs.toFixed(1)} ms of it); load ${load()}`);
const native = await nativeRun();
console.log(`native (llvmpipe):     ${native.fps.toFixed(1)} fps, ${native.msPerFrame.toFixed(1)} ms a frame` +
  ` (drawing ${native.drawMs.toFixed(1)} ms of it); load ${load()}`);
