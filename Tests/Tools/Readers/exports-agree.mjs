// Loads the BVH and the glTF export of one motion with three.js's loaders
// and compares, frame by frame, the world position of every joint the two
// share by name.
//   node exports-agree.mjs <file.bvh> <file.gltf|file.glb> [tolerance, m]
// Each frame poses both skeletons with their own keys of that frame (one key
// per frame in both files). Prints a JSON summary (joints, frames, the
// largest distance and where); exits with 1 when a distance exceeds the
// tolerance (default 0.001 m), the frame counts differ or a joint of the
// BVH has no node in the glTF, 2 on bad usage.
import { readFileSync } from 'node:fs';
import { Vector3 } from 'three';
import { BVHLoader } from 'three/examples/jsm/loaders/BVHLoader.js';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';

globalThis.ProgressEvent ??= class extends Event {
	constructor(type, init = {}) { super(type); Object.assign(this, init); }
};

const [bvhPath, gltfPath, toleranceText] = process.argv.slice(2);
if (!bvhPath || !gltfPath) {
	console.error('usage: node exports-agree.mjs <file.bvh> <file.gltf|file.glb> [tolerance]');
	process.exit(2);
}
const tolerance = toleranceText ? Number(toleranceText) : 1e-3;
const problems = [];
const problem = (text) => { if (problems.length < 20) problems.push(text); };

const bvh = new BVHLoader().parse(readFileSync(bvhPath, 'utf8'));
const bytes = readFileSync(gltfPath);
const gltf = await new Promise((resolve, reject) =>
	new GLTFLoader().parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength), '', resolve, reject));

// Tracks bound to their objects: [object, property, values, size].
const bind = (clip, find) => (clip?.tracks ?? []).map((t) => {
	const dot = t.name.lastIndexOf('.');
	const object = find(t.name.slice(0, dot));
	const property = t.name.slice(dot + 1);
	if (!object) problem(`${t.name}: no such object`);
	return { object, property, track: t };
});
const bvhBones = new Map(bvh.skeleton.bones.map((b) => [b.name, b]));
const bvhTracks = bind(bvh.clip, (name) => bvhBones.get(name));
const gltfTracks = bind(gltf.animations[0], (name) => gltf.scene.getObjectByName(name))
	.filter((b) => b.property === 'quaternion' || b.property === 'position');
const keys = (bound) => (bound.length > 0 ? bound[0].track.times.length : 0);
const frames = keys(bvhTracks);
if (keys(gltfTracks) !== frames) problem(`frames: BVH ${frames}, glTF ${keys(gltfTracks)}`);

const pose = (bound, frame) => {
	for (const { object, property, track } of bound) {
		if (!object) continue;
		const size = property === 'quaternion' ? 4 : 3;
		object[property].fromArray(track.values, frame * size);
	}
};
const joints = bvh.skeleton.bones.filter((b) => b.name !== 'ENDSITE');
const pairs = [];
for (const bone of joints) {
	const node = gltf.scene.getObjectByName(bone.name);
	if (!node) problem(`joint ${bone.name}: no node in the glTF`);
	else pairs.push([bone, node]);
}

let worst = 0;
let where = '';
const a = new Vector3();
const b = new Vector3();
for (let frame = 0; frame < frames && problems.length === 0; ++frame) {
	pose(bvhTracks, frame);
	pose(gltfTracks, frame);
	bvh.skeleton.bones[0].updateMatrixWorld(true);
	gltf.scene.updateMatrixWorld(true);
	for (const [bone, node] of pairs) {
		const d = bone.getWorldPosition(a).distanceTo(node.getWorldPosition(b));
		if (d > worst) {
			worst = d;
			where = `${bone.name} frame ${frame}: BVH (${a.toArray().join(', ')}), glTF (${b.toArray().join(', ')})`;
		}
	}
}
if (worst > tolerance) problem(`${worst} m apart at ${where}`);

console.log(JSON.stringify({ bvh: bvhPath, gltf: gltfPath, joints: pairs.length, frames, worstDistance: worst,
	where, ok: problems.length === 0, problems }));
process.exit(problems.length === 0 ? 0 : 1);
