// Writes the benchmarks' figures into the README (scripts/readme-figures.sh
// runs the programs first):
//   node scripts/readme-figures.mjs <folder of outputs> <README.md>
// Each block "<!-- figures:NAME -->" ... "<!-- /figures:NAME -->" is
// replaced by what NAME's entry below makes of the outputs: the machine's
// heading, or a text code block of the programs' summary lines. A block
// the README has and no entry makes, an entry without its block, or an
// output without its lines is an error: the README is then left as it was.
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const [folder, readmePath] = process.argv.slice(2);
const output = (name) => readFileSync(path.join(folder, `${name}.txt`), 'utf8');
const lines = (name, pattern) => {
  const found = output(name)
    .split('\n')
    .filter((l) => pattern.test(l));
  if (found.length === 0) throw new Error(`${name}: no line matches ${pattern}`);
  return found;
};
const code = (text) => '```text\n' + text.join('\n') + '\n```';
const summaries = (name) => code(lines(name, /^summary /));

const machine = Object.fromEntries(
  output('machine')
    .trim()
    .split('\n')
    .map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]),
);

const blocks = {
  machine: () =>
    `Measured by \`make figures\` on ${machine.date} at commit ${machine.commit}: ${machine.cpu}, ` +
    `${machine.cores} cores (load average ${machine.load} at the start, the machine shared), ` +
    `${machine.system}, ${machine.compiler}, ${machine.build} build.`,
  // The demo is the default preset's build, as make demo runs it.
  demo: () =>
    code([
      ...lines('demo', /^\d+\. ParseJsonTo/),
      '...',
      ...lines('demo', /^Longest game-thread stall/),
    ]) + `\n\n(\`make figures\` on ${machine.date}: the \`default\` preset, a ${machine['demo-build']} build.)`,
  sha1: () => summaries('sha1'),
  bytearray: () =>
    code(lines('bytearray', /^BM_/).map((l) => l.replace(/\s+/g, ' ').replace(/ bytes_per_second=\S+/, ''))),
  http: () => summaries('http'),
  'motion-parse': () => code(lines('motion-parse', /^summary body-(whole|frames):|^summary face-(whole|frames):/)),
  'motion-spellings': () => code(lines('motion-parse', /^summary (body|face)-whole\//)),
  peak: () => code([...lines('peak-fstring', /^peak-memory /), ...lines('peak-utf8', /^peak-memory /)]),
  'no-hitch': () => summaries('no-hitch'),
  'motion-node': () => summaries('motion-node'),
  'motion-player': () => summaries('motion-player'),
  session: () => summaries('session'),
  soak: () => summaries('soak'),
};

let readme = readFileSync(readmePath, 'utf8');
const seen = new Set();
readme = readme.replace(/<!-- figures:([\w-]+) -->\n[\s\S]*?<!-- \/figures:\1 -->/g, (_, name) => {
  if (!blocks[name]) throw new Error(`README block figures:${name} has no maker here`);
  seen.add(name);
  return `<!-- figures:${name} -->\n${blocks[name]()}\n<!-- /figures:${name} -->`;
});
const missing = Object.keys(blocks).filter((name) => !seen.has(name));
if (missing.length > 0) throw new Error(`README has no block for: ${missing.join(', ')}`);
writeFileSync(readmePath, readme);
