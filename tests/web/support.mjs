// Shared pieces of the browser tests: the page server, headless Chromium
// (SwiftShader), the page's state hook, PNG reading, and the native relay
// and desktop client the room test plays against.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import net from 'node:net';
import { spawn, execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { startServer } from '../../scripts/web-serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
export const webDir = process.env.KARVOTH_WEB_DIR || path.join(root, 'build/web/apps/karvoth-web');
export const nativeDir = process.env.KARVOTH_NATIVE_DIR || path.join(root, 'build/release');
// Pictures the tests take, to look at: KARVOTH_WEB_SHOTS, else build/web/shots.
export const shotsDir = process.env.KARVOTH_WEB_SHOTS || path.join(root, 'build/web/shots');

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch {}
  }
  throw new Error('no chromium on PATH (set CHROMIUM to its path)');
}

// One server and one browser for a test file; each test opens its pages.
export async function startBrowser() {
  if (!fs.existsSync(path.join(webDir, 'karvoth.html')))
    throw new Error(`${webDir}/karvoth.html is missing: run bash scripts/web.sh --build`);
  const server = await startServer(webDir);
  const args = [
    '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--disable-features=Translate',
    // Pages in background tabs still draw: two players share one browser.
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--disable-backgrounding-occluded-windows',
  ];
  // Chromium refuses to start as root with its sandbox on.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args });
  const base = `http://127.0.0.1:${server.address().port}/karvoth.html`;
  return {
    browser,
    base,
    async close() {
      await browser.close();
      await new Promise((r) => server.close(r));
    },
  };
}

// Opens the game at `query` with the given viewport and waits until its
// first scene runs. The page's console goes to `log` (kept for failures).
export async function openGame(ctx, query = '', viewport = { width: 1280, height: 720 }) {
  const page = await ctx.browser.newPage();
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push('pageerror: ' + e.message));
  await page.setViewport(viewport);
  await page.goto(ctx.base + query);
  try {
    await page.waitForFunction('window.karvoth && (window.karvoth.ready || window.karvoth.error)',
      { timeout: 90000 });
  } catch (e) {
    throw new Error(`the game did not start: ${e.message}\n${log.join('\n')}`);
  }
  const error = await page.evaluate(() => window.karvoth.error);
  if (error) throw new Error(`the game stopped: ${error}\n${log.join('\n')}`);
  return { page, log };
}

export async function state(page) {
  return page.evaluate(() => window.karvoth.state());
}

export async function run(page, line) {
  const why = await page.evaluate((l) => window.karvoth.do(l), line);
  if (why) throw new Error(`${line}: ${why}`);
}

// Polls `fn` (async, truthy ends) every 200 ms for `ms`.
export async function until(fn, ms, what) {
  const end = Date.now() + ms;
  let last;
  while (Date.now() < end) {
    last = await fn();
    if (last) return last;
    await sleep(200);
  }
  throw new Error(`timed out after ${ms} ms waiting for ${what}`);
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The heroes of a snapshot: { id, mine, position } each.
export function heroes(snapshot) {
  return (snapshot?.objects || [])
    .filter((o) => o.components && o.components.HeroScr)
    .map((o) => ({
      id: o.components.HeroScr.PlayerID,
      mine: !o.components.HeroScr.IsClient,
      position: o.components.HeroScr.Position,
      active: o.active,
    }));
}
export function myHero(snapshot) {
  return heroes(snapshot).find((h) => h.mine && h.active);
}
export function distance(a, b) {
  return Math.hypot(a[0] - b[0], a[2] - b[2]);
}

export async function shot(page, name) {
  fs.mkdirSync(shotsDir, { recursive: true });
  const file = path.join(shotsDir, name + '.png');
  const png = await page.screenshot({ path: file });
  return { file, png: Buffer.from(png) };
}

// Decodes an 8-bit RGB or RGBA PNG (what Chromium's screenshots are) to
// { width, height, channels, pixels }.
export function readPng(buf) {
  if (buf.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let off = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (off < buf.length) {
    const len = buf.readUInt32BE(off);
    const kind = buf.toString('ascii', off + 4, off + 8);
    const body = buf.subarray(off + 8, off + 8 + len);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('only 8-bit non-interlaced PNGs');
      type = body[9];
    } else if (kind === 'IDAT') {
      idat.push(body);
    } else if (kind === 'IEND') {
      break;
    }
    off += 12 + len;
  }
  const channels = { 2: 3, 6: 4 }[type];
  if (!channels) throw new Error(`PNG colour type ${type} not read here`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = v & 0xff;
    }
  }
  return { width, height, channels, pixels };
}

// Share of pixels brighter than `level` (0..255, the brightest channel).
export function litShare(img, level = 40) {
  let lit = 0;
  const n = img.width * img.height;
  for (let i = 0; i < n; ++i) {
    const p = i * img.channels;
    if (Math.max(img.pixels[p], img.pixels[p + 1], img.pixels[p + 2]) > level) ++lit;
  }
  return lit / n;
}

// ---------------------------------------------------------------- native side

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// A child process whose output is kept; stop() ends it by its pid.
export function startProcess(file, args, name) {
  const child = spawn(file, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  const out = [];
  child.stdout.on('data', (d) => out.push(d.toString()));
  child.stderr.on('data', (d) => out.push(d.toString()));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    name,
    output: () => out.join(''),
    exited,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    },
  };
}

export function nativeProgram(rel) {
  const file = path.join(nativeDir, rel);
  if (!fs.existsSync(file)) throw new Error(`${file} is missing: run bash scripts/build.sh`);
  return file;
}
