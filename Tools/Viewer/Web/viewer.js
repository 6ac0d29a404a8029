// The motion viewer's page: the skinned figure of /motion.glb playing under
// an orbit camera, the face's morph weights as bars, the audio in step, a
// timeline, the inspect findings and the bones' rotation curves. Everything
// comes from the server that served this page (motion.json, motion.glb,
// speech.wav); nothing is fetched from anywhere else.
//
// One clock drives everything: `time` in seconds, 0 .. the last frame's
// time. While playing it advances by the wall clock times the speed; the
// audio follows it (and is put back in step when it drifts by more than a
// tenth of a second). Playing stops at the last frame.
//
// A profile (the JSON kelutils profile writes) chosen in the Profile panel
// maps the shown pose as the motion player would: each bone entry's source
// (a joint's service or mannequin name) gives its target the joint's local
// rotation as shown, each curve entry's source (a face curve) gives its
// target weight times multiplier plus offset; names compare ignoring case.
// The panel lists the entries the motion lacks and the joints and curves no
// entry maps.
//
// window.kelViewer is the page's handle for tests and for the console: the
// time, play and pause, a joint's world position and the bars' weights as
// shown.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';

const FPS = 30;
const $ = (id) => document.getElementById(id);

const state = {
  info: null,
  time: 0,
  playing: false,
  speed: 1,
  mixer: null,
  clip: null,
  root: null,
  faceMesh: null,
  faceNames: [],
  bars: [],
  selected: null,
  marker: null,
  profile: null,
};

function setStatus(text) {
  $('status').textContent = text;
}

// ---- scene ----------------------------------------------------------------

const canvas = $('scene');
const renderer = new THREE.WebGLRenderer({ canvas, antialias: true, preserveDrawingBuffer: true });
renderer.setPixelRatio(window.devicePixelRatio);
const scene = new THREE.Scene();
scene.background = new THREE.Color(0x2b2f36);
const camera = new THREE.PerspectiveCamera(40, 1, 0.01, 100);
camera.position.set(1.7, 1.4, 3.1);
const controls = new OrbitControls(camera, canvas);
controls.target.set(0, 0.85, 0);
controls.update();

scene.add(new THREE.HemisphereLight(0xffffff, 0x404050, 2.2));
const sun = new THREE.DirectionalLight(0xffffff, 1.6);
sun.position.set(2, 4, 3);
scene.add(sun);

// The ground: 10 m by 10 m in 0.5 m squares; the axes 1 m long.
scene.add(new THREE.GridHelper(10, 20, 0x7a808c, 0x464b55));
scene.add(new THREE.AxesHelper(1));

function label(text, color, position) {
  const c = document.createElement('canvas');
  c.width = 128;
  c.height = 48;
  const g = c.getContext('2d');
  g.font = 'bold 28px sans-serif';
  g.fillStyle = color;
  g.textAlign = 'center';
  g.textBaseline = 'middle';
  g.fillText(text, 64, 24);
  const sprite = new THREE.Sprite(new THREE.SpriteMaterial({ map: new THREE.CanvasTexture(c), depthTest: false }));
  sprite.scale.set(0.24, 0.09, 1);
  sprite.position.copy(position);
  scene.add(sprite);
}
label('x 1 m', '#ff5a5a', new THREE.Vector3(1.12, 0, 0));
label('y 1 m', '#6fdc6f', new THREE.Vector3(0, 1.08, 0));
// Beside the z axis's end and a little above the ground: that end points
// at the viewer, near the stage's bottom edge.
label('z 1 m', '#6a9cff', new THREE.Vector3(0.18, 0.06, 0.95));

function resize() {
  const w = canvas.clientWidth;
  const h = canvas.clientHeight;
  if (canvas.width !== Math.floor(w * renderer.getPixelRatio()) || canvas.height !== Math.floor(h * renderer.getPixelRatio())) {
    renderer.setSize(w, h, false);
    camera.aspect = w / Math.max(1, h);
    camera.updateProjectionMatrix();
  }
}

// ---- timeline ---------------------------------------------------------------

// The last frame's time: where the timeline ends (the motion's duration,
// as inspect gives it, is one frame longer: the last frame lasts too).
function lastTime() {
  return state.info ? state.info.lastFrameTime : 0;
}

function frameAt(t) {
  return Math.round(t * FPS);
}

function applyTime() {
  if (state.mixer) state.mixer.setTime(state.time);
  if (state.root) state.root.updateMatrixWorld(true);
  const frame = frameAt(state.time);
  const frames = state.info ? state.info.frames : 0;
  $('clock').textContent = `${state.time.toFixed(3)} s · frame ${frame} of 0–${Math.max(0, frames - 1)}`;
  $('scrub').value = String(frame);
  updateBars();
  updateMarker();
  drawCurve();
  updateProfile();
}

function syncAudio(force) {
  const audio = $('audio');
  if (!state.info || !state.info.audio) return;
  const inside = state.time < (audio.duration || Infinity);
  if (force || Math.abs(audio.currentTime - state.time) > 0.1) {
    if (inside) audio.currentTime = state.time;
  }
  audio.playbackRate = state.speed;
  if (state.playing && inside && audio.paused) audio.play().catch(() => {});
  if (!state.playing && !audio.paused) audio.pause();
}

function seek(t) {
  state.time = Math.min(Math.max(0, t), lastTime());
  applyTime();
  syncAudio(true);
}

function setPlaying(playing) {
  if (playing && state.time >= lastTime()) state.time = 0;
  state.playing = playing;
  $('play').textContent = playing ? 'pause' : 'play';
  syncAudio(true);
}

function stepFrames(n) {
  setPlaying(false);
  seek((frameAt(state.time) + n) / FPS);
}

$('play').addEventListener('click', () => setPlaying(!state.playing));
$('step-back').addEventListener('click', () => stepFrames(-1));
$('step-forward').addEventListener('click', () => stepFrames(1));
$('scrub').addEventListener('input', (e) => seek(Number(e.target.value) / FPS));
$('speed').addEventListener('change', (e) => {
  state.speed = Number(e.target.value);
  syncAudio(false);
});
document.addEventListener('keydown', (e) => {
  if (e.target instanceof HTMLSelectElement || e.target instanceof HTMLInputElement) return;
  if (e.key === ' ') {
    e.preventDefault();
    setPlaying(!state.playing);
  } else if (e.key === 'ArrowLeft') stepFrames(-1);
  else if (e.key === 'ArrowRight') stepFrames(1);
});

// ---- face -------------------------------------------------------------------

function buildBars() {
  const box = $('face-bars');
  box.replaceChildren();
  state.bars = state.faceNames.map((name) => {
    const title = document.createElement('span');
    title.textContent = name;
    const bar = document.createElement('div');
    bar.className = 'bar';
    const fill = document.createElement('i');
    bar.append(fill);
    const value = document.createElement('span');
    value.className = 'weight';
    const row = { name, fill, value, bar };
    bar.dataset.curve = name;
    box.append(title, bar, value);
    return row;
  });
  $('face-note').textContent = state.faceMesh ? `(${state.faceNames.length} weights)` : '(no face document)';
}

function updateBars() {
  if (!state.faceMesh) return;
  const influences = state.faceMesh.morphTargetInfluences;
  const dictionary = state.faceMesh.morphTargetDictionary;
  for (const bar of state.bars) {
    const w = influences[dictionary[bar.name]] ?? 0;
    bar.fill.style.width = `${Math.min(1, Math.max(0, w)) * 100}%`;
    bar.bar.dataset.weight = String(w);
    bar.value.textContent = w.toFixed(2);
  }
}

// ---- findings ---------------------------------------------------------------

function buildFindings() {
  const list = $('findings');
  list.replaceChildren();
  const findings = state.info.findings;
  for (const f of findings) {
    const item = document.createElement('li');
    item.className = f.severity;
    item.textContent = `${f.document} · ${f.severity} · ${f.check}: ${f.message}`;
    if (f.frame >= 0) {
      item.dataset.frame = String(f.frame);
      item.title = `go to frame ${f.frame}`;
      item.addEventListener('click', () => {
        setPlaying(false);
        seek(f.frame / FPS);
      });
    }
    list.append(item);
  }
  $('findings-note').textContent = findings.length ? `(${findings.length})` : '(none: the documents are sound)';
}

// ---- bones ------------------------------------------------------------------

function buildBones() {
  const select = $('bones');
  select.replaceChildren();
  for (const joint of state.info.joints) {
    const option = document.createElement('option');
    option.value = joint.dm;
    option.textContent = `${joint.dm} · ${joint.ue}`;
    select.append(option);
  }
  select.addEventListener('change', () => selectBone(select.value));
  state.marker = new THREE.Mesh(
    new THREE.SphereGeometry(0.025, 12, 8),
    new THREE.MeshBasicMaterial({ color: 0xffe066, depthTest: false }),
  );
  state.marker.renderOrder = 2;
  scene.add(state.marker);
  selectBone(state.info.joints[0].dm);
}

function selectBone(name) {
  $('bones').value = name;
  state.selected = name;
  applyTime();
}

function rotationTrack(name) {
  return state.clip ? state.clip.tracks.find((t) => t.name === `${name}.quaternion`) : undefined;
}

function updateMarker() {
  const node = state.selected && state.root ? state.root.getObjectByName(state.selected) : null;
  if (!state.marker) return;
  state.marker.visible = !!node;
  if (node) node.getWorldPosition(state.marker.position);
}

function drawCurve() {
  const c = $('curve');
  const g = c.getContext('2d');
  g.clearRect(0, 0, c.width, c.height);
  const track = state.selected ? rotationTrack(state.selected) : undefined;
  const node = state.selected && state.root ? state.root.getObjectByName(state.selected) : null;
  if (node) {
    const q = node.quaternion;
    $('bone-value').textContent =
      `${state.selected}: local rotation (x ${q.x.toFixed(3)}, y ${q.y.toFixed(3)}, z ${q.z.toFixed(3)}, w ${q.w.toFixed(3)})`;
  }
  const span = Math.max(lastTime(), 1 / FPS);
  const x = (t) => 4 + (t / span) * (c.width - 8);
  const y = (v) => c.height / 2 - v * (c.height / 2 - 6);
  g.strokeStyle = '#3a3f49';
  g.beginPath();
  g.moveTo(0, y(0));
  g.lineTo(c.width, y(0));
  g.stroke();
  if (track) {
    const colors = ['#ff5a5a', '#6fdc6f', '#6a9cff', '#e0e0e0'];
    for (let k = 0; k < 4; ++k) {
      g.strokeStyle = colors[k];
      g.beginPath();
      for (let i = 0; i < track.times.length; ++i) {
        const px = x(track.times[i]);
        const py = y(track.values[i * 4 + k]);
        if (i === 0) g.moveTo(px, py);
        else g.lineTo(px, py);
      }
      g.stroke();
    }
    g.fillStyle = '#a9b0bd';
    g.font = '10px sans-serif';
    g.fillText('x y z w of the local rotation, -1 .. 1', 6, 11);
  }
  g.strokeStyle = '#ffe066';
  g.beginPath();
  g.moveTo(x(state.time), 0);
  g.lineTo(x(state.time), c.height);
  g.stroke();
}

// ---- profile ----------------------------------------------------------------

const same = (a, b) => a.toLowerCase() === b.toLowerCase();

// The profile's entries against the shown motion: which entries meet a
// joint or a face curve, which do not, and what nothing maps.
function bindProfile(profile) {
  const joints = state.info.joints;
  const bones = [];
  const missingBones = [];
  for (const entry of profile.bones ?? []) {
    const joint = joints.find((j) => same(j.dm, entry.source) || same(j.ue, entry.source));
    if (joint) bones.push({ target: entry.target, source: entry.source, joint: joint.dm });
    else missingBones.push(entry.source);
  }
  const curves = [];
  const missingCurves = [];
  for (const entry of profile.curves ?? []) {
    const curve = state.faceNames.find((n) => same(n, entry.source));
    if (curve !== undefined)
      curves.push({ target: entry.target, source: entry.source, curve,
        multiplier: entry.multiplier ?? 1, offset: entry.offset ?? 0 });
    else missingCurves.push(entry.source);
  }
  const unmappedBones = joints.map((j) => j.dm).filter((n) => !bones.some((b) => b.joint === n));
  const unmappedCurves = state.faceNames.filter((n) => !curves.some((c) => c.curve === n));
  return { name: profile.name ?? '', bones, curves, missingBones, missingCurves, unmappedBones, unmappedCurves };
}

// The mapped pose at the shown time, by the profile's target names.
function mappedPose() {
  const p = state.profile;
  if (!p) return null;
  const influences = state.faceMesh ? state.faceMesh.morphTargetInfluences : [];
  const dictionary = state.faceMesh ? state.faceMesh.morphTargetDictionary : {};
  return {
    name: p.name,
    bones: p.bones.map((b) => {
      const q = state.root.getObjectByName(b.joint).quaternion;
      return [b.target, b.source, [q.x, q.y, q.z, q.w]];
    }),
    curves: p.curves.map((c) => [c.target, c.source, (influences[dictionary[c.curve]] ?? 0) * c.multiplier + c.offset]),
    missingBones: p.missingBones,
    missingCurves: p.missingCurves,
    unmappedBones: p.unmappedBones,
    unmappedCurves: p.unmappedCurves,
  };
}

function setProfile(text) {
  const profile = JSON.parse(text);
  if (typeof profile !== 'object' || profile === null || !Array.isArray(profile.bones ?? []) ||
      !Array.isArray(profile.curves ?? []))
    throw new Error('not a profile: bones and curves are arrays');
  state.profile = bindProfile(profile);
  const p = state.profile;
  $('profile-note').textContent =
    `(${p.name}: ${p.bones.length} bones and ${p.curves.length} curves mapped)`;
  const list = (title, names) => (names.length ? `${title} (${names.length}): ${names.join(', ')}` : '');
  const box = $('profile-unmapped');
  box.replaceChildren();
  for (const [title, names, kind] of [
    ['the motion lacks these bones', p.missingBones, 'missing-bones'],
    ['the motion lacks these curves', p.missingCurves, 'missing-curves'],
    ['bones nothing maps', p.unmappedBones, 'unmapped-bones'],
    ['curves nothing maps', p.unmappedCurves, 'unmapped-curves'],
  ]) {
    const text = list(title, names);
    if (!text) continue;
    const line = document.createElement('p');
    line.dataset.kind = kind;
    line.textContent = text;
    box.append(line);
  }
  updateProfile();
}

function updateProfile() {
  const pose = mappedPose();
  const table = $('profile-pose');
  if (!pose) return;
  const rows = [
    ...pose.bones.map(([target, source, q]) => [target, source, q.map((v) => v.toFixed(3)).join(' ')]),
    ...pose.curves.map(([target, source, v]) => [target, source, v.toFixed(3)]),
  ];
  table.replaceChildren();
  for (const cells of rows) {
    const row = document.createElement('tr');
    for (const text of cells) {
      const cell = document.createElement('td');
      cell.textContent = text;
      row.append(cell);
    }
    table.append(row);
  }
}

$('profile-file').addEventListener('change', async (e) => {
  const file = e.target.files[0];
  if (!file) return;
  try {
    setProfile(await file.text());
  } catch (error) {
    state.profile = null;
    $('profile-pose').replaceChildren();
    $('profile-unmapped').replaceChildren();
    $('profile-note').textContent = `(${file.name} is not a profile: ${error.message})`;
  }
});

// ---- loading ----------------------------------------------------------------

async function load() {
  const response = await fetch('/motion.json');
  if (!response.ok) throw new Error(`motion.json: HTTP ${response.status}`);
  state.info = await response.json();
  const gltf = await new GLTFLoader().loadAsync('/motion.glb');
  state.root = gltf.scene;
  scene.add(gltf.scene);
  state.clip = gltf.animations[0] ?? null;
  state.mixer = new THREE.AnimationMixer(gltf.scene);
  if (state.clip) {
    // A little past the last key, so that the last frame's time does not
    // wrap round to the first.
    state.clip.duration = lastTime() + 0.001;
    state.mixer.clipAction(state.clip).play();
  }
  gltf.scene.traverse((o) => {
    if (o.isMesh && o.morphTargetDictionary && !state.faceMesh) state.faceMesh = o;
  });
  if (state.faceMesh) {
    const d = state.faceMesh.morphTargetDictionary;
    state.faceNames = Object.keys(d).sort((a, b) => d[a] - d[b]);
  }
  if (state.info.audio) $('audio').src = '/speech.wav';
  $('scrub').max = String(Math.max(0, state.info.frames - 1));
  buildBars();
  buildFindings();
  buildBones();
  seek(0);
  setStatus(`${state.info.frames} frames at ${FPS} fps (${state.info.duration.toFixed(2)} s)` +
    `${state.info.face ? ', face' : ''}${state.info.audio ? ', audio' : ''}`);
}

let previous = performance.now();
function frame(now) {
  const dt = (now - previous) / 1000;
  previous = now;
  if (state.playing) {
    state.time += dt * state.speed;
    if (state.time >= lastTime()) {
      state.time = lastTime();
      setPlaying(false);
    }
    applyTime();
    syncAudio(false);
  }
  resize();
  controls.update();
  renderer.render(scene, camera);
  requestAnimationFrame(frame);
}

const ready = load().then(
  () => true,
  (error) => {
    setStatus(`the motion could not be shown: ${error.message}`);
    console.error(error);
    return false;
  },
);
requestAnimationFrame(frame);

window.kelViewer = {
  ready,
  time: () => state.time,
  frame: () => frameAt(state.time),
  playing: () => state.playing,
  play: () => setPlaying(true),
  pause: () => setPlaying(false),
  seek,
  // World position [x, y, z] of the joint of that (service) name, metres.
  jointWorldPosition(name) {
    const node = state.root.getObjectByName(name);
    if (!node) return null;
    node.updateWorldMatrix(true, false);
    const p = node.getWorldPosition(new THREE.Vector3());
    return [p.x, p.y, p.z];
  },
  // The weights the bars show, [name, weight] in the curves' order.
  faceWeights() {
    return state.bars.map((b) => [b.name, Number(b.bar.dataset.weight)]);
  },
  // Chooses a profile from its JSON text, as the Profile panel does.
  setProfile,
  // The shown pose through the chosen profile (null before one): bones
  // [target, source, [x, y, z, w]], curves [target, source, value], and the
  // missing and unmapped names.
  mappedPose,
};
