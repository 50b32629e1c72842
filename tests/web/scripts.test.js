// scripts/web as a player runs it: the server it starts does not keep the build folder's lock, so
// a build while it serves goes through, and a build that has to wait for another one says so.
'use strict';

const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const path = require('node:path');
const { test } = require('node:test');
const s = require('./support');

const SCRIPT = path.join(s.ROOT, 'scripts', 'web');
const LOCK = path.join(s.ROOT, 'build-web', '.build-lock');

// Runs `scripts/web args` until `done(output)` holds or `ms` pass; the process is left running.
function start(args, done, ms) {
  const child = spawn('bash', [SCRIPT, ...args], { stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  let output = '';
  const result = new Promise((resolve) => {
    const timer = setTimeout(() => resolve(output), ms);
    const take = (chunk) => {
      output += chunk;
      if (done(output)) { clearTimeout(timer); resolve(output); }
    };
    child.stdout.on('data', take);
    child.stderr.on('data', take);
    child.on('exit', () => { clearTimeout(timer); resolve(output); });
  });
  return { child, result, stop: () => { try { process.kill(-child.pid); } catch {} } };
}

test('the server holds no lock: a build while it serves goes through', async () => {
  const server = start(['--port', '0'], (out) => /Serving HTTP on 127\.0\.0\.1 port \d+/.test(out), 60000);
  try {
    assert.match(await server.result, /Serving HTTP/);
    const free = spawnSync('flock', ['-n', LOCK, 'true']);
    assert.equal(free.status, 0, 'the lock is free while the server serves');
    const build = spawnSync('bash', [SCRIPT, '--build'], { encoding: 'utf8', timeout: 60000 });
    assert.equal(build.status, 0, build.stderr);
  } finally {
    server.stop();
  }
});

test('a build that must wait for another says why', async () => {
  // The other build says when it holds the lock.
  const holder = spawn('flock', [LOCK, 'sh', '-c', 'echo held; exec sleep 60'], { stdio: ['ignore', 'pipe', 'ignore'], detached: true });
  await new Promise((resolve, reject) => {
    holder.stdout.on('data', resolve);
    holder.on('exit', () => reject(new Error('flock could not take the lock')));
  });
  const build = start(['--build'], (out) => /waiting/.test(out), 30000);
  try {
    const said = await build.result;
    assert.match(said, /another build of .*build-web is running \(it holds .*\.build-lock\); waiting for it to finish/);
    assert.equal(build.child.exitCode, null, 'it waits');
    // Once the other build is done, this one goes on.
    const exited = new Promise((resolve) => build.child.on('exit', resolve));
    process.kill(-holder.pid);
    assert.equal(await exited, 0);
  } finally {
    try { process.kill(-holder.pid); } catch {}
    build.stop();
  }
});
