// Two pages (a desktop-sized one and a phone) and one headless desktop
// client share a room through the relay's WebSocket door, and each sees
// the other two heroes in Level1. The relay and the desktop client are the
// native programs of this tree; the pages reach the relay over WebSocket,
// the desktop client over TCP.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import * as t from './support.mjs';

const relayBin = () => t.nativeProgram('apps/karvoth-relay/karvoth-relay');
const gameBin = () => t.nativeProgram('apps/karvoth/karvoth');

function relayHasDoor() {
  return execFileSync(relayBin(), ['--help'], { encoding: 'utf8' }).includes('--ws-listen');
}

// A browser each: a page in a background tab gets no animation frames, so
// two players in one window would take turns.
const browsers = [];
const stops = [];
after(async () => {
  for (const stop of stops.reverse()) await stop();
  for (const b of browsers) await b.close();
});

// When the desktop host takes the room to Level1 (seconds of its game
// time, which keeps to the wall clock): the pages join well before.
const kLevelAt = 30;
const kHostSeconds = kLevelAt + 25;

test('two pages and a desktop client play in one room through the WebSocket door',
  { skip: !relayHasDoor() && 'this relay has no --ws-listen door yet' }, async () => {
    const tcp = await t.freePort();
    const ws = await t.freePort();
    const relay = t.startProcess(relayBin(),
      ['--listen', `127.0.0.1:${tcp}`, '--ws-listen', `127.0.0.1:${ws}`, '--threads', '1'], 'relay');
    stops.push(() => relay.stop());
    await t.until(async () => /listen/i.test(relay.output()) || relay.child.exitCode !== null, 10000,
      'the relay to listen');
    assert.equal(relay.child.exitCode, null, relay.output());

    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'karvoth-room-'));
    const snapshot = path.join(dir, 'desktop.json');
    const host = t.startProcess(gameBin(), [
      '--headless', '--realtime', '--in-memory-settings',
      '--seconds', String(kHostSeconds), '--snapshot', snapshot,
      '--do', `0.5 Connect 127.0.0.1:${tcp}`,
      '--do', '2 CreateRoom private 4 webroom',
      '--do', `${kLevelAt} GoToScene Level1`,
    ], 'desktop');
    stops.push(() => host.stop());

    const players = [];
    for (const [name, viewport] of [
      ['page', { width: 1280, height: 720 }],
      ['phone', { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true }],
    ]) {
      const ctx = await t.startBrowser();
      browsers.push(ctx);
      const { page, log } = await t.openGame(ctx, '?quality=2', viewport);
      await t.run(page, `Connect 127.0.0.1:${ws}`);
      // The room is there once the host has made it: ask until let in.
      let asked = 0;
      await t.until(async () => {
        if ((await t.state(page)).scene === 'LobbyLevel') return true;
        if (Date.now() - asked > 2000) {
          asked = Date.now();
          await page.evaluate(() => window.karvoth.do('JoinRoom webroom'));
        }
        return false;
      }, 20000, `${name} to join the room\n${log.join('\n')}\n${relay.output()}`);
      players.push({ name, page, log });
    }

    // The host takes everybody to Level1; each page sees two other heroes.
    for (const p of players) {
      const seen = await t.until(async () => {
        const s = await t.state(p.page);
        if (s.scene !== 'Level1') return false;
        const others = t.heroes(s).filter((h) => !h.mine && h.active);
        return others.length === 2 && t.myHero(s) && others;
      }, (kLevelAt + 15) * 1000, `${p.name} to see the two other heroes in Level1\n${p.log.join('\n')}`);
      assert.equal(new Set(seen.map((h) => h.id)).size, 2, JSON.stringify(seen));
    }
    await t.shot(players[0].page, 'room-page');
    await t.shot(players[1].page, 'room-phone');

    // The desktop client's own view at the end of its run: the two pages' heroes.
    const { code } = await host.exited;
    assert.equal(code, 0, host.output());
    const desktop = JSON.parse(fs.readFileSync(snapshot, 'utf8'));
    assert.equal(desktop.scene, 'Level1');
    const others = t.heroes(desktop).filter((h) => !h.mine && h.active);
    assert.equal(others.length, 2, JSON.stringify(t.heroes(desktop)) + '\n' + host.output());
    for (const p of players) await p.page.close();
  });
