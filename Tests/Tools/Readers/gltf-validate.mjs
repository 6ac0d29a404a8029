// Validates glTF files with the Khronos glTF validator.
//   node gltf-validate.mjs <file.gltf or .glb>...
// Prints one JSON line per file: {"file", "errors", "warnings", "infos",
// "hints", "messages": [errors and warnings], "info": the validator's
// summary of the asset}. Exits with 1 when a file has an error or a warning
// or cannot be read, 2 on bad usage.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import validator from 'gltf-validator';

const files = process.argv.slice(2);
if (files.length === 0) {
	console.error('usage: node gltf-validate.mjs <file.gltf>...');
	process.exit(2);
}

let failed = false;
for (const file of files) {
	try {
		const bytes = new Uint8Array(await readFile(file));
		const report = await validator.validateBytes(bytes, {
			uri: path.basename(file),
			maxIssues: 0,
			externalResourceFunction: (uri) =>
				readFile(path.resolve(path.dirname(file), decodeURIComponent(uri))).then((b) => new Uint8Array(b)),
		});
		const issues = report.issues;
		const messages = issues.messages
			.filter((m) => m.severity <= 1)
			.slice(0, 50)
			.map((m) => `${m.severity === 0 ? 'error' : 'warning'} ${m.code} ${m.pointer ?? ''}: ${m.message}`);
		console.log(JSON.stringify({
			file,
			errors: issues.numErrors,
			warnings: issues.numWarnings,
			infos: issues.numInfos,
			hints: issues.numHints,
			messages,
			info: report.info,
		}));
		if (issues.numErrors > 0 || issues.numWarnings > 0) failed = true;
	} catch (error) {
		console.log(JSON.stringify({ file, errors: 1, messages: [`cannot validate: ${error}`] }));
		failed = true;
	}
}
process.exit(failed ? 1 : 0);
