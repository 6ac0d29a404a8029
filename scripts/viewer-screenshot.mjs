// Makes docs/viewer.png: kelutils view on the documents make demo kept
// (build/demo), in headless chromium at 1100 x 620, paused at frame 57
// (1.9 s). Needs scripts/install-browser.sh and a build:
//   node scripts/viewer-screenshot.mjs [kelutils] [documents] [picture]
// Prints the page's clock and status lines, which the README's caption
// repeats.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
const [
  kelutils = path.join(root, 'build/default/bin/kelutils'),
  dir = path.join(root, 'build/demo'),
  out = path.join(root, 'docs/viewer.png'),
] = process.argv.slice(2);
const packages = path.join(root, 'build/viewer-packages/node_modules');
const { chromium } = await import(path.join(packages, 'playwright-core', 'index.mjs'));

const child = spawn(
  kelutils,
  ['view', `${dir}/body.json`, '--face', `${dir}/face.json`, '--audio', `${dir}/speech.wav`, '--no-open'],
  { stdio: ['ignore', 'pipe', 'inherit'] },
);
const url = await new Promise((resolve, reject) => {
  let seen = '';
  child.stdout.on('data', (chunk) => {
    seen += chunk;
    const found = /Viewer at (http:\S+\/)/.exec(seen);
    if (found) resolve(found[1]);
  });
  child.on('exit', (code) => reject(new Error(`kelutils view exited (${code}): ${seen}`)));
});
let browser;
try {
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
      '--use-angle=swiftshader',
      '--enable-unsafe-swiftshader',
    ],
  });
  const page = await browser.newPage({ viewport: { width: 1100, height: 620 } });
  await page.goto(url);
  await page.waitForFunction(() => window.kelViewer);
  await page.evaluate(() => window.kelViewer.ready);
  await page.evaluate(() => window.kelViewer.seek(57 / 30));
  await page.waitForTimeout(1500);
  console.log(`${await page.textContent('#clock')} | ${await page.textContent('#status')}`);
  await page.screenshot({ path: out });
} finally {
  await browser?.close();
  child.kill('SIGINT');
}
