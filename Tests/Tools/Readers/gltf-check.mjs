// Loads a glTF file (JSON or binary) with three.js's GLTFLoader and holds
// its skeleton and animation against what the writer meant to write.
//   node gltf-check.mjs <file.gltf|file.glb> <expected.json>
// expected.json: {"joints": [joint names in node order], "frames": F,
//   "skin": null or the name of the skinned mesh, whose skeleton must be
//     the joints, in that order, as bones;
//   "tolerance": e,
//   "rotations": {"<joint>": [[frame, x, y, z, w], ...]},
//   "positions": {"<joint>": [[frame, x, y, z], ...]},
//   "face": null or {"mesh": "<node name>", "targetNames": [...],
//     "frames": M, "weights": [[frame, target, weight], ...]}}
// Rotations agree when every component is within the tolerance of the
// expected quaternion or of its negation. Prints a JSON summary; exits with
// 1 on any mismatch, 2 on bad usage.
import { readFileSync } from 'node:fs';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';

// The loader reports progress with the browser's ProgressEvent.
globalThis.ProgressEvent ??= class extends Event {
	constructor(type, init = {}) { super(type); Object.assign(this, init); }
};

const [gltfPath, expectedPath] = process.argv.slice(2);
if (!gltfPath || !expectedPath) {
	console.error('usage: node gltf-check.mjs <file.gltf> <expected.json>');
	process.exit(2);
}
const expected = JSON.parse(readFileSync(expectedPath, 'utf8'));
const tolerance = expected.tolerance ?? 1e-4;
const problems = [];
const problem = (text) => { if (problems.length < 20) problems.push(text); };

const bytes = readFileSync(gltfPath);
const gltf = await new Promise((resolve, reject) =>
	new GLTFLoader().parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength), '', resolve, reject));

const names = [];
gltf.scene.traverse((o) => { if (o.name && !o.isMesh) names.push(o.name); });
for (const joint of expected.joints)
	if (!names.includes(joint)) problem(`no node ${joint}`);

if (expected.skin) {
	const skinned = gltf.scene.getObjectByName(expected.skin);
	if (!skinned?.isSkinnedMesh) problem(`no skinned mesh ${expected.skin}`);
	else {
		const bones = skinned.skeleton.bones;
		if (!bones.every((b) => b.isBone)) problem('skeleton joints that are not bones');
		const boneNames = bones.map((b) => b.name);
		if (JSON.stringify(boneNames) !== JSON.stringify(expected.joints))
			problem(`skeleton: ${boneNames.length} bones (${boneNames.slice(0, 4).join(' ')} ...)`);
	}
}

const clip = gltf.animations[0];
const tracks = new Map((clip?.tracks ?? []).map((t) => [t.name, t]));
let compared = 0;
const check = (name, frames, samples, size, compare) => {
	const track = tracks.get(name);
	if (!track) { problem(`no track ${name}`); return; }
	if (track.times.length !== frames) problem(`${name}: ${track.times.length} keys, expected ${frames}`);
	for (const sample of samples) {
		const [frame, ...want] = sample;
		const got = track.values.subarray(frame * size, frame * size + size);
		++compared;
		if (Math.abs(track.times[frame] - frame / 30) > 1e-5) problem(`${name} frame ${frame} at ${track.times[frame]} s`);
		if (!compare(got, want)) problem(`${name} frame ${frame}: (${Array.from(got).join(', ')}), expected (${want.join(', ')})`);
	}
};
const near = (got, want) => want.every((w, i) => Math.abs(got[i] - w) <= tolerance);
const nearRotation = (got, want) => near(got, want) || near(got, want.map((w) => -w));

for (const [joint, samples] of Object.entries(expected.rotations ?? {}))
	check(`${joint}.quaternion`, expected.frames, samples, 4, nearRotation);
for (const [joint, samples] of Object.entries(expected.positions ?? {}))
	check(`${joint}.position`, expected.frames, samples, 3, near);
if (expected.face) {
	const mesh = gltf.scene.getObjectByName(expected.face.mesh);
	if (!mesh?.isMesh) problem(`no mesh ${expected.face.mesh}`);
	else {
		const dictionary = mesh.morphTargetDictionary ?? {};
		const targetNames = Object.keys(dictionary).sort((a, b) => dictionary[a] - dictionary[b]);
		if (JSON.stringify(targetNames) !== JSON.stringify(expected.face.targetNames))
			problem(`morph targets: ${targetNames.join(' ')}`);
		const count = expected.face.targetNames.length;
		const track = tracks.get(`${expected.face.mesh}.morphTargetInfluences`);
		if (!track) problem('no morph weight track');
		else {
			if (track.times.length !== expected.face.frames)
				problem(`morph weights: ${track.times.length} keys, expected ${expected.face.frames}`);
			for (const [frame, target, weight] of expected.face.weights) {
				const got = track.values[frame * count + target];
				++compared;
				if (!(Math.abs(got - weight) <= tolerance)) problem(`weight ${target} frame ${frame}: ${got}, expected ${weight}`);
			}
		}
	}
}

console.log(JSON.stringify({ file: gltfPath, nodes: names.length, tracks: tracks.size, compared,
	ok: problems.length === 0, problems }));
process.exit(problems.length === 0 ? 0 : 1);
