// Reads a BVH file with three.js's BVHLoader and holds it against what the
// writer meant to write.
//   node bvh-check.mjs <file.bvh> <expected.json>
// expected.json: {"joints": N, "frames": F, "frameTime": T,
//   "tolerance": e, "names": [joint names in file order] (optional),
//   "rotations": {"<joint>": [[frame, x, y, z, w], ...]},
//   "positions": {"<joint>": [[frame, x, y, z], ...]}}
// Rotations agree when every component is within the tolerance of the
// expected quaternion or of its negation (the same rotation). Prints a JSON
// summary and the first mismatches; exits with 1 on any mismatch, 2 on bad
// usage.
import { readFileSync } from 'node:fs';
import { BVHLoader } from 'three/examples/jsm/loaders/BVHLoader.js';

const [bvhPath, expectedPath] = process.argv.slice(2);
if (!bvhPath || !expectedPath) {
	console.error('usage: node bvh-check.mjs <file.bvh> <expected.json>');
	process.exit(2);
}
const expected = JSON.parse(readFileSync(expectedPath, 'utf8'));
const tolerance = expected.tolerance ?? 1e-4;
const problems = [];
const problem = (text) => { if (problems.length < 20) problems.push(text); else problems.more = (problems.more ?? 0) + 1; };

// The loader reports format faults through console.error and goes on.
const loaderErrors = [];
const consoleError = console.error;
console.error = (...args) => loaderErrors.push(args.join(' '));
let result;
try {
	result = new BVHLoader().parse(readFileSync(bvhPath, 'utf8'));
} finally {
	console.error = consoleError;
}
for (const e of loaderErrors) problem(`loader: ${e}`);

const joints = result.skeleton.bones.filter((b) => b.name !== 'ENDSITE');
const tracks = new Map(result.clip.tracks.map((t) => [t.name, t]));
const rotationTrack = (name) => tracks.get(`${name}.quaternion`);
const frames = joints.length > 0 ? rotationTrack(joints[0].name).times.length : 0;
const times = joints.length > 0 ? rotationTrack(joints[0].name).times : [];
const frameTime = times.length > 1 ? times[1] - times[0] : NaN;

if (joints.length !== expected.joints) problem(`joints: ${joints.length}, expected ${expected.joints}`);
if (frames !== expected.frames) problem(`frames: ${frames}, expected ${expected.frames}`);
if (expected.frames > 1 && !(Math.abs(frameTime - expected.frameTime) <= 1e-6))
	problem(`frame time: ${frameTime}, expected ${expected.frameTime}`);
if (expected.names) {
	const names = joints.map((b) => b.name);
	if (JSON.stringify(names) !== JSON.stringify(expected.names))
		problem(`joint names: ${names.join(' ')}`);
}

let compared = 0;
let worst = 0;
for (const [name, samples] of Object.entries(expected.rotations ?? {})) {
	const track = rotationTrack(name);
	if (!track) { problem(`no rotation track for ${name}`); continue; }
	for (const [frame, x, y, z, w] of samples) {
		const v = track.values.subarray(frame * 4, frame * 4 + 4);
		const same = Math.max(Math.abs(v[0] - x), Math.abs(v[1] - y), Math.abs(v[2] - z), Math.abs(v[3] - w));
		const flipped = Math.max(Math.abs(v[0] + x), Math.abs(v[1] + y), Math.abs(v[2] + z), Math.abs(v[3] + w));
		const error = Math.min(same, flipped);
		worst = Math.max(worst, error);
		++compared;
		if (!(error <= tolerance))
			problem(`${name} frame ${frame}: (${Array.from(v).join(', ')}), expected (${x}, ${y}, ${z}, ${w})`);
	}
}
for (const [name, samples] of Object.entries(expected.positions ?? {})) {
	const track = tracks.get(`${name}.position`);
	if (!track) { problem(`no position track for ${name}`); continue; }
	for (const [frame, x, y, z] of samples) {
		const v = track.values.subarray(frame * 3, frame * 3 + 3);
		const error = Math.max(Math.abs(v[0] - x), Math.abs(v[1] - y), Math.abs(v[2] - z));
		++compared;
		if (!(error <= tolerance))
			problem(`${name} position frame ${frame}: (${Array.from(v).join(', ')}), expected (${x}, ${y}, ${z})`);
	}
}

console.log(JSON.stringify({ file: bvhPath, joints: joints.length, frames, frameTime, compared, worstRotationError: worst,
	ok: problems.length === 0, problems, more: problems.more ?? 0 }));
process.exit(problems.length === 0 ? 0 : 1);
