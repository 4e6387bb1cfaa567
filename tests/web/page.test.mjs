// The game's page in headless Chromium (SwiftShader WebGL 2): the menu is
// drawn, the keyboard walks the hero in Level1, and on a phone-sized touch
// screen the on-screen stick walks it and portrait asks to turn the phone.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as t from './support.mjs';

let ctx;
before(async () => {
  ctx = await t.startBrowser();
});
after(async () => {
  await ctx?.close();
});

// A phone of 390 x 844 CSS pixels at 3 device pixels each.
const phone = (landscape) => ({
  width: landscape ? 844 : 390,
  height: landscape ? 390 : 844,
  deviceScaleFactor: 3,
  isMobile: true,
  hasTouch: true,
  isLandscape: landscape,
});

async function walkedFrom(page, start, ms) {
  return t.until(async () => {
    const h = t.myHero(await t.state(page));
    return h && t.distance(h.position, start) > 1.0 && h;
  }, ms, 'the hero to walk a unit');
}

test('the main menu is drawn at the page size', async () => {
  for (const [name, query, viewport] of [
    ['menu-desktop', '', { width: 1280, height: 720 }],
    ['menu-phone', '', phone(true)],
  ]) {
    const { page, log } = await t.openGame(ctx, query, viewport);
    // A few frames after the start, so the menu's scene has drawn.
    await t.until(async () => (await t.state(page)).frames > 10, 30000, 'ten frames');
    const s = await t.state(page);
    assert.equal(s.scene, 'MainMenu', log.join('\n'));
    // The canvas follows the page size times the device pixel ratio.
    const dpr = viewport.deviceScaleFactor || 1;
    assert.deepEqual(s.screen, [viewport.width * dpr, viewport.height * dpr]);
    // Until the player types one, the relay is the WebSocket door on the
    // page's own host.
    const net = s.objects.find((o) => o.components?.NakamaNetwork)?.components.NakamaNetwork;
    assert.equal(net?.Relay, '127.0.0.1:2022');
    const { png } = await t.shot(page, name);
    const lit = t.litShare(t.readPng(png));
    assert.ok(lit > 0.05, `${name}: only ${(lit * 100).toFixed(1)}% of the picture is lit`);
    await page.close();
  }
});

test('on a phone a tap on Play starts Level1', async () => {
  const { page, log } = await t.openGame(ctx, '', phone(true));
  const s = await t.until(async () => {
    const st = await t.state(page);
    return st.frames > 10 && st;
  }, 30000, 'ten frames');
  // Play's centre: 460 x 492 reference units from the top-left of the
  // 2560 x 1440 menu, scaled to the screen.
  const [w, h] = s.screen;
  const scale = Math.sqrt((w / 2560) * (h / 1440));
  await page.touchscreen.tap((460 * scale) / 3, (492 * scale) / 3);
  await t.until(async () => (await t.state(page)).scene === 'Level1', 15000,
    'Level1 after the tap\n' + log.join('\n'));
  await page.close();
});

test('keyboard walking moves the hero in Level1', async () => {
  const { page, log } = await t.openGame(ctx, '?scene=Level1');
  const start = await t.until(async () => t.myHero(await t.state(page)), 30000, 'the hero');
  await t.sleep(500);  // it has landed
  const before = t.myHero(await t.state(page)).position;
  await page.keyboard.down('w');
  let walked;
  try {
    walked = await walkedFrom(page, before, 15000);
  } finally {
    await page.keyboard.up('w');
  }
  assert.ok(walked, log.join('\n'));
  // The level's surfaces are drawn: every lit program variant it needs
  // compiled and linked as WebGL's shading language has it.
  const { png } = await t.shot(page, 'level1-desktop');
  const failed = log.filter((l) => /Shader (compile|link) failed/.test(l));
  assert.deepEqual(failed, [], failed.join('\n'));
  const lit = t.litShare(t.readPng(png));
  assert.ok(lit > 0.05, `level1: only ${(lit * 100).toFixed(1)}% of the picture is lit`);
  // Letting go stops it: two readings a moment apart agree.
  await t.sleep(700);
  const a = t.myHero(await t.state(page)).position;
  await t.sleep(500);
  const b = t.myHero(await t.state(page)).position;
  assert.ok(t.distance(a, b) < 0.2, `still moving after the key was let go: ${a} -> ${b}`);
  assert.ok(start);
  await page.close();
});

test('a click locks the pointer and the mouse turns the hero', async () => {
  const { page, log } = await t.openGame(ctx, '?scene=Level1');
  const yaw = async () => {
    const s = await t.state(page);
    const o = s.objects.find((x) => x.components?.HeroScr && !x.components.HeroScr.IsClient);
    return o && o.components.HeroScr.Yaw;
  };
  await t.until(yaw, 30000, 'the hero');
  const locked = () => page.evaluate(() => document.pointerLockElement?.id || null);
  assert.equal(await locked(), null);
  await page.mouse.click(640, 360);
  await t.until(async () => (await locked()) === 'canvas', 5000, 'the pointer lock');
  const before = await yaw();
  for (let i = 1; i <= 20; ++i) await page.mouse.move(640 + 10 * i, 360);
  const turned = await t.until(async () => {
    const now = await yaw();
    return Math.abs(((now - before + 540) % 360) - 180) > 10 && now;
  }, 5000, 'the hero to turn');
  assert.ok(turned !== undefined, log.join('\n'));
  await page.close();
});

test('on a phone the touch stick walks the hero, and portrait asks to turn it', async () => {
  const { page, log } = await t.openGame(ctx, '?scene=Level1', phone(false));
  const overlay = () => page.evaluate(() => getComputedStyle(document.getElementById('turn')).display);
  assert.equal(await overlay(), 'flex', 'portrait shows "turn your phone"');
  await t.shot(page, 'level1-phone-portrait');
  // Turned: the overlay goes and the game fills the wider screen.
  await page.setViewport(phone(true));
  await t.until(async () => (await overlay()) === 'none', 5000, 'the overlay to go');
  const s = await t.until(async () => {
    const st = await t.state(page);
    return st.screen[0] === 844 * 3 && t.myHero(st) && st;
  }, 10000, 'the canvas to follow the turn');
  assert.ok(s.mobileControls, 'touch controls are on');
  await t.sleep(500);
  const before = t.myHero(await t.state(page)).position;
  // The stick's centre: 260 x 600 reference units from the bottom-left of
  // the 2560 x 1440 interface, scaled to the screen.
  const [w, h] = s.screen;
  const scale = Math.sqrt((w / 2560) * (h / 1440));
  const cx = (260 * scale) / 3, cy = (h - 600 * scale) / 3;
  await page.touchscreen.touchStart(cx, cy);
  for (let i = 1; i <= 5; ++i) await page.touchscreen.touchMove(cx, cy - 8 * i);
  let walked;
  try {
    walked = await walkedFrom(page, before, 15000);
  } finally {
    await page.touchscreen.touchEnd();
  }
  assert.ok(walked, log.join('\n'));
  await t.shot(page, 'level1-phone');
  await page.close();
});

test('settings are kept in the browser storage across a reload', async () => {
  const { page, log } = await t.openGame(ctx);
  // A new player's name is drawn at random on the first run and stored:
  // after a reload the same name comes back only from the browser storage.
  const nickname = (s) => JSON.stringify(s).match(/"Nickname":"([^"]*)"/)?.[1];
  const first = await t.until(async () => nickname(await t.state(page)), 20000, 'the name');
  // The store's file reaches IndexedDB a moment after its save.
  await t.sleep(1000);
  await page.reload();
  await page.waitForFunction('window.karvoth && window.karvoth.ready', { timeout: 60000 });
  const again = await t.until(async () => nickname(await t.state(page)), 20000, 'the name again');
  assert.equal(again, first, log.join('\n'));
  // A new browser profile is a new player.
  const other = await t.startBrowser();
  try {
    const fresh = await t.openGame(other);
    const name = await t.until(async () => nickname(await t.state(fresh.page)), 20000, 'a new name');
    assert.notEqual(name, first);
  } finally {
    await other.close();
  }
  await page.close();
});
