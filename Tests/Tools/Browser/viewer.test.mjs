// The motion viewer in a real browser: kelutils view serves the documents in
// Data/ and headless Chromium, driven by playwright-core, looks at the page.
// The page's window.kelViewer handle gives the time, the joints' world
// positions and the bars' weights as shown.
//
// Data/body.json: 61 frames; over the first second the hips move 0.3 m
// forward and turn 90 degrees to the figure's left, then hold; frame 45 has
// a rotation of length 1.5 (a finding with a frame). Data/face.json: 61
// frames of 51 percent values, (7 i + 3 j) mod 101 for curve i in frame j.
//
// Environment (set by ctest): KELUTILS, CHROMIUM, KEL_VIEWER_PACKAGES (the
// node_modules holding playwright-core), KEL_BROWSER_ARTIFACTS (where the
// screenshot goes).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const data = (name) => path.join(here, 'Data', name);
const env = process.env;
const { chromium } = await import(path.join(env.KEL_VIEWER_PACKAGES, 'playwright-core', 'index.mjs'));

const body = JSON.parse(readFileSync(data('body.json'), 'utf8'));
const face = JSON.parse(readFileSync(data('face.json'), 'utf8'));

let server;
let serverExit;
let browser;
let page;
const problems = [];

function startViewer() {
  const child = spawn(
    env.KELUTILS,
    ['view', data('body.json'), '--face', data('face.json'), '--audio', data('speech.wav'), '--no-open'],
    { stdio: ['ignore', 'pipe', 'inherit'] },
  );
  serverExit = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  let out = '';
  const url = new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const found = /Viewer at (http:\/\/127\.0\.0\.1:\d+\/)/.exec(out);
      if (found) resolve(found[1]);
    });
    child.on('exit', (code) => reject(new Error(`kelutils view exited (${code}) before serving: ${out}`)));
  });
  return { child, url, output: () => out };
}

before(async () => {
  server = startViewer();
  const url = await server.url;
  browser = await chromium.launch({
    executablePath: env.CHROMIUM,
    headless: true,
    args: [
      // Chromium's sandbox cannot start as root, and CI runs as root: there
      // the browser runs without it (the page is our own, on loopback).
      ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
      // WebGL on the CPU: no GPU in CI.
      '--use-angle=swiftshader',
      '--enable-unsafe-swiftshader',
      '--autoplay-policy=no-user-gesture-required',
    ],
  });
  page = await browser.newPage({ viewport: { width: 1100, height: 620 } });
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
  page.on('response', (r) => {
    if (r.status() >= 400) problems.push(`HTTP ${r.status()} for ${r.url()}`);
  });
  await page.goto(url);
  assert.equal(await page.evaluate(() => window.kelViewer.ready), true);
});

after(async () => {
  await browser?.close();
  if (server && server.child.exitCode === null) server.child.kill('SIGKILL');
});

test('the page loads with no console error', async () => {
  assert.deepEqual(problems, []);
  assert.match(await page.textContent('#status'), /61 frames at 30 fps \(2\.03 s\), face, audio/);
  assert.equal(await page.locator('#bones option').count(), 52);
  assert.equal(await page.locator('#bones option').first().textContent(), 'Hips · pelvis');
});

// Where the document puts LeftHand at frame j. The hips' position and
// rotation are the service's (left-handed, Y up, metres); the parsers take
// them to the engine's frame (position X = 100 z, Y = 100 x, Z = 100 y;
// rotation X = z, Y = x, Z = y, W = w) and the exports from there to the
// rig's (x = -Y / 100, y = Z / 100, z = X / 100; rotation (Y, -Z, -X, W)):
// position (-x, y, z), rotation (x, -y, -z, w) in all. Every other joint is
// at rest, so LeftHand keeps the rig's rest offset from the hips: Spine,
// Spine1, Spine2 (0, 0.34, 0), LeftShoulder (0.04, 0.11, 0), then LeftArm
// 0.13, LeftForeArm 0.28 and LeftHand 0.25 along +x.
function leftHandAt(j) {
  const p = body.Hips.pos[j];
  const r = body.curves[0].rotas[j];
  const q = { x: r.x, y: -r.y, z: -r.z, w: r.w };
  const v = [0.04 + 0.13 + 0.28 + 0.25, 0.34 + 0.11, 0];
  // v' = q v q*, expanded.
  const [vx, vy, vz] = v;
  const tx = 2 * (q.y * vz - q.z * vy);
  const ty = 2 * (q.z * vx - q.x * vz);
  const tz = 2 * (q.x * vy - q.y * vx);
  const rotated = [
    vx + q.w * tx + (q.y * tz - q.z * ty),
    vy + q.w * ty + (q.z * tx - q.x * tz),
    vz + q.w * tz + (q.x * ty - q.y * tx),
  ];
  return [-p.x + rotated[0], p.y + rotated[1], p.z + rotated[2]];
}

function assertClose(actual, expected, tolerance, what) {
  for (let k = 0; k < expected.length; ++k)
    assert.ok(Math.abs(actual[k] - expected[k]) <= tolerance, `${what}: ${actual} is not ${expected}`);
}

test('after a second of play a joint has moved as the motion says', async () => {
  await page.evaluate(() => window.kelViewer.seek(0));
  const start = await page.evaluate(() => window.kelViewer.jointWorldPosition('LeftHand'));
  await page.click('#play');
  await page.waitForTimeout(1000);
  // A slow machine may draw fewer frames; wait for the page's own clock.
  await page.waitForFunction(() => window.kelViewer.time() >= 1);
  // The audio plays along, in step with the page's clock.
  const audio = await page.evaluate(() => {
    const a = document.getElementById('audio');
    return { paused: a.paused, lag: Math.abs(a.currentTime - window.kelViewer.time()) };
  });
  await page.click('#play');
  assert.equal(audio.paused, false);
  assert.ok(audio.lag < 0.25, `audio ${audio.lag} s out of step`);
  const state = await page.evaluate(() => ({
    time: window.kelViewer.time(),
    playing: window.kelViewer.playing(),
    hand: window.kelViewer.jointWorldPosition('LeftHand'),
  }));
  assert.equal(state.playing, false);
  // The motion holds from 1 s to its end at 2 s.
  assert.ok(state.time >= 1 && state.time < 2, `time ${state.time}`);
  assertClose(start, leftHandAt(0), 1e-4, 'LeftHand at 0 s');
  const moved = state.hand.map((c, k) => c - start[k]);
  const expected = leftHandAt(30).map((c, k) => c - leftHandAt(0)[k]);
  assertClose(moved, expected, 1e-4, 'LeftHand after 1 s');
  // Not a standing figure: the hand swung 0.7 m across and 0.4 m back.
  assert.ok(Math.hypot(...moved) > 0.5);
});

test('the face bars follow the face document', async () => {
  const cases = [
    { time: 0.5, expected: (i) => face[15][i] / 100 },
    { time: 1.2, expected: (i) => face[36][i] / 100 },
    // Half-way between frames 15 and 16: the weights blend linearly.
    { time: 0.5 + 1 / 60, expected: (i) => (face[15][i] + face[16][i]) / 200 },
  ];
  for (const c of cases) {
    const weights = await page.evaluate((t) => {
      window.kelViewer.seek(t);
      return window.kelViewer.faceWeights();
    }, c.time);
    assert.equal(weights.length, 51);
    weights.forEach(([name, w], i) =>
      assert.ok(Math.abs(w - c.expected(i)) < 1e-4, `${name} at ${c.time} s: ${w}, not ${c.expected(i)}`),
    );
  }
  // The bar itself, as drawn: curve 0 at the last time asked.
  const bar = page.locator('#face-bars .bar').first();
  const expected = cases.at(-1).expected(0);
  assert.ok(Math.abs(Number(await bar.getAttribute('data-weight')) - expected) < 1e-4);
  assert.equal(await bar.locator('i').evaluate((e) => e.style.width), `${expected * 100}%`);
});

test("clicking a finding shows the finding's frame", async () => {
  await page.evaluate(() => window.kelViewer.seek(0));
  const finding = page.locator('#findings li[data-frame="45"]');
  assert.match(await finding.textContent(), /quaternion-length: .*Spine, frame 45/);
  await finding.click();
  assert.equal(await page.evaluate(() => window.kelViewer.frame()), 45);
  assert.equal(await page.inputValue('#scrub'), '45');
  assert.match(await page.textContent('#clock'), /^1\.500 s · frame 45 of 0–60$/);
  assertClose(await page.evaluate(() => window.kelViewer.jointWorldPosition('LeftHand')), leftHandAt(45), 1e-4,
    'LeftHand at frame 45');
  // The bone chosen shows its local rotation there: Spine's rotation of
  // length 1.5 read as the identity; the hips turned 90 degrees about +y,
  // (0, sin 45, 0, cos 45).
  await page.selectOption('#bones', 'Spine');
  assert.equal(await page.textContent('#bone-value'),
    'Spine: local rotation (x 0.000, y 0.000, z 0.000, w 1.000)');
  await page.selectOption('#bones', 'Hips');
  assert.equal(await page.textContent('#bone-value'),
    'Hips: local rotation (x 0.000, y 0.707, z 0.000, w 0.707)');
  // Findings that name no frame do not move the clock.
  await page.locator('#findings li:not([data-frame])').first().click();
  assert.equal(await page.evaluate(() => window.kelViewer.frame()), 45);
});

// A profile chosen in the panel maps the shown pose: bones by service or
// mannequin name (any case) to the profile's targets with the joints' local
// rotations, curves scaled and offset; what does not meet is listed.
test("a profile maps the shown pose and lists what it does not map", async () => {
  const profile = {
    name: 'test',
    missing: 'skip',
    bones: [
      { source: 'hips', target: 'Root_M' },
      { source: 'spine_01', target: 'Spine1_M' },
      { source: 'Tail', target: 'tail_01' },
    ],
    curves: [
      { source: 'EyeBlinkLeft', target: 'blink_l', multiplier: 2, offset: 0.1 },
      { source: 'NoSuchCurve', target: 'nothing', multiplier: 1, offset: 0 },
    ],
  };
  await page.evaluate(() => window.kelViewer.seek(1.5));
  assert.equal(await page.evaluate(() => window.kelViewer.mappedPose()), null);
  await page.setInputFiles('#profile-file',
    { name: 'test.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(profile)) });
  await page.waitForFunction(() => window.kelViewer.mappedPose() !== null);
  const pose = await page.evaluate(() => window.kelViewer.mappedPose());
  assert.deepEqual(pose.bones.map(([t, s]) => [t, s]), [['Root_M', 'hips'], ['Spine1_M', 'spine_01']]);
  // At frame 45 the hips have turned 90 degrees about +y.
  assertClose(pose.bones[0][2], [0, Math.SQRT1_2, 0, Math.SQRT1_2], 1e-4, 'Root_M');
  const weights = await page.evaluate(() => window.kelViewer.faceWeights());
  const blink = weights.find(([n]) => n === 'EyeBlinkLeft');
  assert.ok(blink, 'the face has EyeBlinkLeft');
  assert.deepEqual(pose.curves.map(([t, s]) => [t, s]), [['blink_l', 'EyeBlinkLeft']]);
  assert.ok(Math.abs(pose.curves[0][2] - (blink[1] * 2 + 0.1)) < 1e-6);
  assert.deepEqual(pose.missingBones, ['Tail']);
  assert.deepEqual(pose.missingCurves, ['NoSuchCurve']);
  assert.equal(pose.unmappedBones.length, 50);
  assert.ok(!pose.unmappedBones.includes('Hips') && pose.unmappedBones.includes('LeftHand'));
  assert.equal(pose.unmappedCurves.length, 50);
  // The panel shows the same: one row per mapped name, the lists beneath.
  assert.equal(await page.locator('#profile-pose tr').count(), 3);
  assert.match(await page.textContent('#profile-pose tr:first-child'), /^Root_Mhips-?0\.000 0\.707 -?0\.000 0\.707$/);
  assert.match(await page.textContent('#profile-unmapped [data-kind="missing-bones"]'), /\(1\): Tail$/);
  assert.match(await page.textContent('#profile-note'), /test: 2 bones and 1 curves mapped/);
  // The mapping follows the clock.
  await page.evaluate(() => window.kelViewer.seek(0));
  const start = await page.evaluate(() => window.kelViewer.mappedPose());
  assertClose(start.bones[0][2], [0, 0, 0, 1], 1e-4, 'Root_M at 0 s');
  // A file that is not a profile says so and maps nothing.
  await page.setInputFiles('#profile-file', { name: 'bad.json', mimeType: 'application/json', buffer: Buffer.from('[1') });
  await page.waitForFunction(() => window.kelViewer.mappedPose() === null);
  assert.match(await page.textContent('#profile-note'), /bad\.json is not a profile/);
});

test('a screenshot of the page is saved and is not blank', async () => {
  mkdirSync(env.KEL_BROWSER_ARTIFACTS, { recursive: true });
  await page.evaluate(() => {
    window.kelViewer.seek(0.6);
    document.querySelector('aside').scrollTop = 0;
  });
  await page.waitForTimeout(100);
  const file = path.join(env.KEL_BROWSER_ARTIFACTS, 'viewer.png');
  await page.screenshot({ path: file });
  assert.deepEqual([...readFileSync(file).subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10]);
  // The 3D view itself: many colours, and no colour covering nearly all of it.
  const view = await page.evaluate(() => {
    const source = document.getElementById('scene');
    const copy = document.createElement('canvas');
    copy.width = source.width;
    copy.height = source.height;
    const g = copy.getContext('2d');
    g.drawImage(source, 0, 0);
    const pixels = g.getImageData(0, 0, copy.width, copy.height).data;
    const counts = new Map();
    for (let i = 0; i < pixels.length; i += 4) {
      const key = (pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2];
      counts.set(key, (counts.get(key) ?? 0) + 1);
    }
    return { colours: counts.size, largest: Math.max(...counts.values()) / (pixels.length / 4) };
  });
  assert.ok(view.colours > 100, `only ${view.colours} colours`);
  assert.ok(view.largest < 0.99, `one colour covers ${view.largest} of the view`);
});

test('the viewer stops on Ctrl-C', async () => {
  assert.deepEqual(problems, []);
  server.child.kill('SIGINT');
  assert.deepEqual(await serverExit, { code: 0, signal: null });
  assert.match(server.output(), /Viewer stopped\./);
});
